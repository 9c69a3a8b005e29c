/*
 * Sets up the global bus state for one test over ROM vectors the machine owns, so the machine must
 * stay alive while the bus is used.
 */
#include "bus/tests/machine.h"

#include <cstring>

namespace {

void fill(std::vector<uint8_t>& image, uint32_t seed)
{
    uint32_t x = seed;
    for (uint8_t& b : image) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
}

}  // namespace

test_machine::test_machine(uint64_t program_size, void (*adjust)(bus_config*))
    : program(program_size), system(0x20000)
{
    fill(program, 1);
    fill(system, 2);
    memset(work_ram, 0, sizeof work_ram);
    memset(backup_ram, 0, sizeof backup_ram);
    fakes_clear();
    // A test stopped by a failed ASSERT can leave logging on; it ends here, before the map is
    // rebuilt.
    if (bus_log_active) {
        const bus_access* records;
        bus_log_end(&records);
    }
    config.program_rom = program.data();
    config.program_rom_size = program_size;
    config.system_rom = system.data();
    config.backup_ram_present = 1;
    if (adjust)
        adjust(&config);
    memory_map_init(&config);
}
