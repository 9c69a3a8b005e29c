// The ROM guard's checksums: which bytes belong to which region.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "files/files.h"

namespace {

// Flips one bit in each listed byte and compares every region's checksum before and after, so a
// region that misses one of its bytes fails, and so does one that takes in a neighbour's.
TEST(CodeRegionChecksum, EachRegionCoversItsOwnBytes)
{
    // The array holds ten bytes with its terminating NUL, so the length of 9 keeps the NUL out.
    // The starting value and the final inversion are left to the caller.
    const uint8_t check[] = "123456789";
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, check, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);  // the standard check value

    std::vector<uint8_t> program(0x300000), system(0x20000);
    // i * 13 alone would repeat every 256 bytes; the shifted term changes every 512, so the blocks
    // are not all alike.
    for (size_t i = 0; i < program.size(); i++)
        program[i] = uint8_t(i * 13 + (i >> 9));
    for (size_t i = 0; i < system.size(); i++)
        system[i] = uint8_t(i * 5 + 1);
    const struct {
        bool in_system;
        uint32_t offset;   // of the byte changed
        uint64_t program_size;
        int region;        // whose checksum changes; -1 none
    } cases[] = {
        {false, 0x000000, 0x300000, CODE_REGION_P1},     {false, 0x0FFFFF, 0x300000, CODE_REGION_P1},
        {false, 0x100000, 0x300000, CODE_REGION_WINDOW}, {false, 0x1FFFFF, 0x300000, CODE_REGION_WINDOW},
        {false, 0x200000, 0x300000, -1},                 {false, 0x2FFFFF, 0x300000, -1},  // bank 1
        {true, 0x00000, 0x300000, CODE_REGION_SYSTEM},   {true, 0x1FFFF, 0x300000, CODE_REGION_SYSTEM},
        {false, 0x17FFFF, 0x180000, CODE_REGION_WINDOW}, {false, 0x180000, 0x180000, -1},  // past the image
    };
    for (const auto& c : cases) {
        uint32_t before[CODE_REGION_COUNT], after[CODE_REGION_COUNT];
        for (int r = 0; r < CODE_REGION_COUNT; r++)
            before[r] = code_region_checksum(program.data(), c.program_size, system.data(), r);
        uint8_t& byte = c.in_system ? system[c.offset] : program[c.offset];
        byte ^= 0x40;
        for (int r = 0; r < CODE_REGION_COUNT; r++)
            after[r] = code_region_checksum(program.data(), c.program_size, system.data(), r);
        // Flipping the same bit again restores the image, so each case starts from the same bytes.
        byte ^= 0x40;
        // No r equals -1, so those cases require every checksum to stay as it was.
        for (int r = 0; r < CODE_REGION_COUNT; r++)
            EXPECT_EQ(before[r] != after[r], r == c.region) << std::hex << c.offset << " region " << r;
    }
    // A window with no bytes behind it, and no system ROM, checksum as empty.
    EXPECT_EQ(code_region_checksum(program.data(), 0x80000, system.data(), CODE_REGION_WINDOW), 0u);
    EXPECT_EQ(code_region_checksum(program.data(), 0x300000, nullptr, CODE_REGION_SYSTEM), 0u);
}

}  // namespace
