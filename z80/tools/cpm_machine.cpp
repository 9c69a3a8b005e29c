#include "cpm_machine.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t CPM_LOAD_ADDRESS = 0x0100;
constexpr uint16_t CPM_BDOS = 0x0005;
constexpr uint16_t CPM_TOP_OF_MEMORY = 0xFE00;  // the exercisers take their stack from (6)
constexpr uint8_t OPCODE_RET = 0xC9;

void put(cpm_machine *m, char ch)
{
    m->output += ch;
    if (m->echo) {
        fputc(ch, stdout);
        if (ch == '\n')
            fflush(stdout);
    }
}

// BDOS 2 prints E, BDOS 9 prints the '$'-terminated string at DE.
void bdos(cpm_machine *m)
{
    z80_cpu &c = m->cpu;
    if (c.c == 2) {
        put(m, char(c.e));
    } else if (c.c == 9) {
        for (uint16_t a = uint16_t(c.d << 8 | c.e); m->memory[a] != '$'; a = uint16_t(a + 1))
            put(m, char(m->memory[a]));
    }
}

// Only the lowest page reads through here, so that the traps cost nothing
// elsewhere. An opcode fetch is told from a data read by PC, already past it.
uint8_t read_memory(void *context, uint16_t address)
{
    auto *m = static_cast<cpm_machine *>(context);
    if (m->cpu.pc == uint16_t(address + 1)) {
        if (address == CPM_BDOS) {
            bdos(m);  // the RET there returns to the caller
        } else if (address == 0) {
            m->ended = true;
            m->tstates = m->cpu.step_cyc;  // the program's time ends before this fetch
            z80_end_run(&m->cpu);
        }
    }
    return m->memory[address];
}
void write_memory(void *context, uint16_t address, uint8_t value)
{
    static_cast<cpm_machine *>(context)->memory[address] = value;
}
uint8_t read_port(z80_cpu *, uint8_t) { return 0xFF; }
void write_port(z80_cpu *, uint8_t, uint8_t) {}

}  // namespace

bool cpm_load(cpm_machine *m, const char *path)
{
    memset(m->memory, 0, sizeof m->memory);
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "error: cannot open %s\n", path);
        return false;
    }
    size_t n = fread(m->memory + CPM_LOAD_ADDRESS, 1, sizeof m->memory - CPM_LOAD_ADDRESS, f);
    fclose(f);
    if (n == 0) {
        fprintf(stderr, "error: %s is empty\n", path);
        return false;
    }
    // The trap returns through a RET at 5; the word after it is the top of memory.
    m->memory[CPM_BDOS] = OPCODE_RET;
    m->memory[CPM_BDOS + 1] = uint8_t(CPM_TOP_OF_MEMORY & 0xFF);
    m->memory[CPM_BDOS + 2] = uint8_t(CPM_TOP_OF_MEMORY >> 8);
    z80_reset(&m->cpu);
    m->cpu.read_memory = read_memory;
    m->cpu.write_memory = write_memory;
    m->cpu.read_port = read_port;
    m->cpu.write_port = write_port;
    m->cpu.context = m;
    // Flat memory: every page is direct but the reads of the lowest, which holds the traps.
    for (unsigned page = 0; page < Z80_PAGE_COUNT; page++) {
        m->cpu.read_pages[page] = page == 0 ? nullptr : m->memory + page * Z80_PAGE_SIZE;
        m->cpu.write_pages[page] = m->memory + page * Z80_PAGE_SIZE;
    }
    m->cpu.pc = CPM_LOAD_ADDRESS;
    m->cpu.sp = CPM_TOP_OF_MEMORY;
    m->output.clear();
    m->ended = false;
    m->tstates = 0;
    return true;
}

bool cpm_run(cpm_machine *m, uint64_t max_tstates)
{
    while (!m->ended && m->cpu.cyc < max_tstates)
        z80_run(&m->cpu, max_tstates);
    if (!m->ended)
        m->tstates = m->cpu.cyc;
    return m->ended;
}
