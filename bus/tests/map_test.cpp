// Page layout after memory_map_init, bank switching, vector page and backup RAM.
#include <gtest/gtest.h>

#include <iterator>

#include "bus/tests/machine.h"

namespace {

enum source { PROGRAM, SYSTEM, ALL_ONES };

struct layout_case {
    uint32_t address;
    source from;
    uint32_t offset;
};

uint16_t expected_word(const test_machine& m, const layout_case& c)
{
    switch (c.from) {
    case PROGRAM: return m.program_word(c.offset);
    case SYSTEM: return m.system_word(c.offset);
    default: return 0xFFFF;
    }
}

TEST(BusMap, LayoutAfterInitWithThreeMegabyteImage)
{
    test_machine m(3 * MB);
    // The first MB of the image sits at 0, and the second ROM starts at image offset 0x100000,
    // seen through the window at 0x200000. System ROM addresses wrap at 0x20000: 0xC30002 gives
    // 0x30002 - 0x20000 = 0x10002.
    const layout_case cases[] = {
        {0x000000, SYSTEM, 0x000000},   // reset vectors from the system ROM
        {0x00007E, SYSTEM, 0x00007E},
        {0x000080, PROGRAM, 0x000080},  // rest of the vector page is the cartridge's
        {0x00FFFE, PROGRAM, 0x00FFFE},
        {0x010000, PROGRAM, 0x010000},
        {0x0FFFFE, PROGRAM, 0x0FFFFE},
        {0x200000, PROGRAM, 0x100000},  // bank 0 of p2
        {0x2FFFFE, PROGRAM, 0x1FFFFE},
        {0xC00000, SYSTEM, 0x000000},
        {0xC10000, SYSTEM, 0x010000},
        {0xC20000, SYSTEM, 0x000000},   // 128 KB mirrored
        {0xC30002, SYSTEM, 0x010002},
        {0xCFFFFE, SYSTEM, 0x01FFFE},
        {0x800000, ALL_ONES, 0},
        {0xBFFFFE, ALL_ONES, 0},
        {0xE00000, ALL_ONES, 0},
        {0xFFFFFE, ALL_ONES, 0},
    };
    for (const layout_case& c : cases) {
        EXPECT_EQ(bus_read16(c.address), expected_word(m, c)) << std::hex << c.address;
        EXPECT_EQ(bus_read8(c.address + 1), expected_word(m, c) & 0xFF) << std::hex << c.address;
    }

    // Write pages exist only for work RAM; read pages are null exactly over the devices.
    for (int k = 0; k < BUS_PAGE_COUNT; k++) {
        // Page k covers the 64 KB at k << 16. Backup RAM has no write pages here because it starts
        // locked.
        bool ram = k >= 0x10 && k <= 0x1F;
        // A null read page sends the access to the slow path, which serves the devices and open
        // bus.
        bool device_or_open = (k >= 0x30 && k <= 0xBF) || k >= 0xE0;
        EXPECT_EQ(page_table[k] != nullptr, ram) << "write page " << std::hex << k;
        EXPECT_EQ(page_table[BUS_READ_PAGES + k] == nullptr, device_or_open) << "read page " << std::hex << k;
    }
}

TEST(BusMap, WorkRamMirrorsAndWritesToRomAreDropped)
{
    test_machine m(3 * MB);
    // The 64 KB of work RAM repeats up to 0x1FFFFF, so only the low 16 address bits count:
    // 0x1F0010 and 0x100010 are one word.
    bus_write16(0x100010, 0xBEEF);
    EXPECT_EQ(bus_read16(0x1F0010), 0xBEEF);
    EXPECT_EQ(bus_read8(0x150011), 0xEF);
    bus_write32(0x10FFFC, 0x12345678);
    EXPECT_EQ(bus_read32(0x1AFFFC), 0x12345678u);

    uint16_t vector = bus_read16(0x000000);
    bus_write16(0x000000, 0x1111);
    bus_write8(0x050000, 0x22);
    bus_write16(0xC00000, 0x3333);
    EXPECT_EQ(bus_read16(0x000000), vector);
    EXPECT_EQ(bus_read16(0x050000), m.program_word(0x050000));
    EXPECT_EQ(bus_read16(0xC00000), m.system_word(0));
}

TEST(BusMap, SmallImageRepeatsAndIgnoresBankSwitch)
{
    test_machine m(0x80000);  // 512 KB, no second program ROM
    // 512 KB repeats within the first MB: 0xF0002 - 0x80000 = 0x70002.
    EXPECT_EQ(bus_read16(0x080000), m.program_word(0));
    EXPECT_EQ(bus_read16(0x0F0002), m.program_word(0x70002));
    EXPECT_EQ(bus_read16(0x200000), m.program_word(0));  // window shows p1 from its start
    EXPECT_EQ(bus_read16(0x000000), m.system_word(0));   // while page 0 is the vector page
    bus_write8(0x2FFFF0, 0x01);
    EXPECT_EQ(bank_offset, 0u);
    EXPECT_EQ(bus_read16(0x200000), m.program_word(0));
}

struct switch_case {
    int size;            // 1 byte write, 2 word write
    uint32_t address;
    uint32_t value;
    uint32_t bank;       // bank_offset afterwards
};

// Runs the rows on one machine without a reset, so each starts from the bank the row before left,
// and a write that must be ignored is expected to keep that value. Reads at both ends of the
// window check that its first and last page both moved.
void run_switch_cases(const test_machine& m, const switch_case* cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const switch_case& c = cases[i];
        if (c.size == 1)
            bus_write8(c.address, c.value);
        else
            bus_write16(c.address, c.value);
        EXPECT_EQ(bank_offset, c.bank) << "case " << i;
        // bank_offset is kept unwrapped and only the read wraps at the second ROM's size: with 2
        // MB of it, bank 0x200000 reads from its start again.
        uint64_t p2 = m.program.size() - MB;
        EXPECT_EQ(bus_read16(0x200000), m.program_word(MB + c.bank % p2)) << "case " << i;
        EXPECT_EQ(bus_read16(0x2F0000), m.program_word(MB + (c.bank + 0xF0000) % p2)) << "case " << i;
    }
}

TEST(BusMap, DefaultBankSwitch)
{
    test_machine m(3 * MB);
    // The low three bits of the value times 0x100000 give the offset: 0x09 & 7 = 1 gives 0x100000.
    const switch_case cases[] = {
        {1, 0x2FFFF0, 0x01, 0x100000},
        {1, 0x2FFFF0, 0x02, 0x200000},  // 2 MB wraps to the first p2 bank
        {1, 0x2FFFEF, 0x00, 0x200000},  // below the register range: ignored
        {1, 0x2FFFFF, 0x00, 0x000000},
        {1, 0x2FFFF5, 0x09, 0x100000},  // only bits 0-2 count
        {2, 0x2FFFF0, 0x0100, 0x000000},  // word: low byte decides
        {2, 0x2FFFFE, 0x0001, 0x100000},
        {1, 0x200000, 0x00, 0x100000},  // elsewhere in the window: ignored
    };
    run_switch_cases(m, cases, std::size(cases));
}

TEST(BusMap, BankRegisterAddress)
{
    // Naming a register replaces the default range: both bytes of the word at 0x2FFFC0 switch
    // banks, while 0x2FFFF0 no longer does.
    test_machine m(3 * MB, [](bus_config* c) { c->bank_register = 0x2FFFC0; });
    const switch_case cases[] = {
        {1, 0x2FFFC0, 0x01, 0x100000},
        {1, 0x2FFFC1, 0x00, 0x000000},
        {1, 0x2FFFC2, 0x01, 0x000000},
        {1, 0x2FFFF0, 0x01, 0x000000},
    };
    run_switch_cases(m, cases, std::size(cases));
}

TEST(BusMap, DescriptorBankSwitch)
{
    static const uint32_t values[] = {0x000000, 0x100000, 0x010000};
    // The listed bits of the written word form the index, highest first: 0x8100 has bits 15 and 8
    // set, so the index is 32 + 1 = 33.
    static const bank_descriptor descriptor = {values, 3, {15, 14, 13, 12, 9, 8}};
    // The lambda must convert to a plain function pointer, so it cannot capture; descriptor is
    // static to be reachable anyway.
    test_machine m(3 * MB, [](bus_config* c) { c->bank_descriptor = &descriptor; });
    const switch_case cases[] = {
        {2, 0x2FFFF0, 0x0100, 0x100000},  // bit 8 -> index 1
        {2, 0x2FFFF0, 0x0200, 0x010000},  // bit 9 -> index 2
        {1, 0x2FFFF1, 0x01, 0x000000},    // a byte cannot reach bit 8: index 0
        {2, 0x2FFFF0, 0x0300, 0x000000},  // index 3 is past count
        {2, 0x2FFFF0, 0x8100, 0x000000},  // index 33 is past count
    };
    run_switch_cases(m, cases, std::size(cases));
}

TEST(BusMap, VectorTableSelect)
{
    test_machine m(3 * MB);
    select_vector_table(0);
    EXPECT_EQ(bus_read16(0x000000), m.program_word(0));
    EXPECT_EQ(bus_read16(0x000004), m.program_word(4));
    select_vector_table(1);
    EXPECT_EQ(bus_read16(0x000004), m.system_word(4));
    // Only the first 0x80 bytes change with the selection; from there on page 0 is program ROM
    // either way.
    EXPECT_EQ(bus_read16(0x000080), m.program_word(0x80));
}

TEST(BusMap, BackupRamLockAndMirror)
{
    test_machine m(3 * MB);
    backup_ram[0] = 0x5A;
    bus_write8(0xD00000, 0x77);  // locked after reset
    EXPECT_EQ(bus_read8(0xD00000), 0x5A);
    backup_ram_lock(0);
    bus_write8(0xD00000, 0x77);
    EXPECT_EQ(bus_read8(0xD10000), 0x77);
    backup_ram_lock(1);
    bus_write8(0xD00000, 0x11);
    EXPECT_EQ(bus_read8(0xDF0000), 0x77);
}

TEST(BusMap, NoBackupRamReadsAllOnesAndStaysUnwritable)
{
    test_machine m(3 * MB, [](bus_config* c) { c->backup_ram_present = 0; });
    // Unlocking must not map RAM that is absent. The machine zeroed backup_ram, so the 0 at the
    // end shows that the write did not land there.
    backup_ram_lock(0);
    bus_write16(0xD00000, 0x1234);
    EXPECT_EQ(bus_read16(0xD00000), 0xFFFF);
    EXPECT_EQ(bus_read8(0xD00001), 0xFF);
    EXPECT_EQ(backup_ram[0], 0);
}

TEST(BusMap, ResetRestoresBankedStateAndKeepsRam)
{
    test_machine m(3 * MB);
    bus_write16(0x100000, 0xCAFE);
    backup_ram_lock(0);
    bus_write16(0xD00000, 0xF00D);
    bus_write8(0x2FFFF0, 0x01);
    select_vector_table(0);

    // Reset puts back the bank, the vector page and the lock, all three changed above, and leaves
    // both RAMs alone.
    bus_reset();
    EXPECT_EQ(bank_offset, 0u);
    EXPECT_EQ(bus_read16(0x200000), m.program_word(MB));
    EXPECT_EQ(bus_read16(0x000000), m.system_word(0));
    EXPECT_EQ(bus_read16(0x100000), 0xCAFE);
    EXPECT_EQ(bus_read16(0xD00000), 0xF00D);
    bus_write16(0xD00000, 0x0000);  // locked again
    EXPECT_EQ(bus_read16(0xD00000), 0xF00D);
}

TEST(BusMap, MapChangesWhileLoggingGoToSavedTable)
{
    test_machine m(3 * MB);
    // Logging saves the page table and nulls the live one, so that accesses take the slow path and
    // are recorded.
    bus_log_begin();
    for (int k = 0; k < 2 * BUS_PAGE_COUNT; k++)
        ASSERT_EQ(page_table[k], nullptr) << k;

    bus_write8(0x2FFFF0, 0x01);
    select_vector_table(0);
    backup_ram_lock(0);
    // A page put into the live table now would let accesses bypass the log.
    for (int k = 0; k < 2 * BUS_PAGE_COUNT; k++)
        ASSERT_EQ(page_table[k], nullptr) << k;
    EXPECT_EQ(bus_read16(0x200000), m.program_word(2 * MB));  // served through the saved table
    EXPECT_EQ(bus_read16(0x000000), m.program_word(0));

    const bus_access* records;
    // Ending the log restores the saved table with the changes made meanwhile, so write page 0xD5
    // is now unlocked backup RAM.
    bus_log_end(&records);
    EXPECT_EQ(bus_read16(0x200000), m.program_word(2 * MB));
    EXPECT_EQ(bus_read16(0x2F0000), m.program_word(2 * MB + 0xF0000));
    EXPECT_EQ(bus_read16(0x000000), m.program_word(0));
    EXPECT_EQ(page_table[0xD5], backup_ram);
}

}  // namespace
