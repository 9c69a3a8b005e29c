#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "driver/tests/romset.h"

namespace {

struct loaded {
    int result;
    rom_set roms;
    std::string err;
};

loaded load(const std::string& dir)
{
    loaded l = {};
    testing::internal::CaptureStderr();
    l.result = load_rom_set(dir.c_str(), dir.c_str(), "sp-s2.sp1", &gossduel_record, &l.roms);
    l.err = testing::internal::GetCapturedStderr();
    return l;
}

void release(rom_set& r)
{
    for (uint8_t* p : {r.program_rom, r.system_rom, r.system_fix, r.system_sound, r.zoom_rom,
                       r.sprite_rom, r.s_rom, r.m1_rom})
        std::free(p);
    for (int i = 0; i < r.v_count; i++)
        std::free(r.v_roms[i]);
}

const char* const missing_line = "error: missing ROM files; see docs/running.md for the expected set\n";

TEST(Swap, WordsOddTailAndShortCounts)
{
    uint8_t b[5] = {1, 2, 3, 4, 5};
    swap_bytes16(b, 5);
    EXPECT_EQ(std::memcmp(b, "\2\1\4\3\5", 5), 0);
    swap_bytes16(b, 1);
    swap_bytes16(b, 0);
    EXPECT_EQ(b[0], 2);
}

TEST(LoadFile, WholeFileEmptyFileAndFailures)
{
    std::string dir = make_romset(romset_variant::empty_dir);
    write_file(dir + "/f", "abc");
    write_file(dir + "/empty", "");
    mkdir((dir + "/sub").c_str(), 0755);
    mkfifo((dir + "/fifo").c_str(), 0644);

    uint64_t size = 99;
    uint8_t* data = load_file(dir.c_str(), "f", 3, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
    std::free(data);
    data = load_file(dir.c_str(), "empty", 3, &size);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(data);
    // An absolute name is taken as it is, whatever the directory.
    data = load_file("/nonexistent", (dir + "/f").c_str(), 3, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    std::free(data);

    const struct { const char* name; std::string line; } failures[] = {
        {"none", "error: cannot open " + dir + "/none: No such file or directory\n"},
        {"f/x", "error: cannot open " + dir + "/f/x: Not a directory\n"},
        {"sub", "error: " + dir + "/sub is not a regular file\n"},
        {"fifo", "error: " + dir + "/fifo is not a regular file\n"},  // must not block
    };
    for (const auto& f : failures) {
        size = 77;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_file(dir.c_str(), f.name, 3, &size), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.line);
        EXPECT_EQ(size, 77u);  // untouched on failure
    }
    // Larger than the limit: refused, nothing read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_file(dir.c_str(), "f", 2, &size), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: " + dir + "/f holds 3 bytes, more than the 2 the machine can use\n");
    EXPECT_EQ(size, 77u);
    remove_romset(dir);
}

TEST(ProgramRom, LayoutChecksAndSwaps)
{
    std::string dir = make_romset(romset_variant::empty_dir);
    write_file(dir + "/a", std::string("\x12\x34\x56\x78\x9A", 5));
    game_record game = {};
    game.program_size = 8;
    game.program_layout[0] = {"a", 1, 2, 4, 1};      // 34 56 78 9A -> 56 34 9A 78
    game.program_layout[1] = {nullptr, 0, 0, 0, 0};
    game.program_layout[2] = {"never", 0, 0, 1, 0};  // after the terminator
    uint8_t* image = load_program_rom(dir.c_str(), &game);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::memcmp(image, "\0\0\x56\x34\x9A\x78\0\0", 8), 0);
    std::free(image);

    const struct { rom_load_entry entry; const char* line; } too_big[] = {
        {{"a", 2, 0, 4, 0}, "error: a is smaller than the layout expects (5 bytes; it needs 6)\n"},
        {{"a", 0, 5, 4, 0}, "error: a is smaller than the layout expects\n"},  // past the image's end
        // offsets that would wrap in 32 bits
        {{"a", 0xFFFFFFFF, 0, 2, 0}, "error: a is smaller than the layout expects (5 bytes; it needs 4294967297)\n"},
        {{"a", 0, 0xFFFFFFFE, 4, 0}, "error: a is smaller than the layout expects\n"},
    };
    for (const auto& c : too_big) {
        game.program_layout[0] = c.entry;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_program_rom(dir.c_str(), &game), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    game.program_layout[0] = {nullptr, 0, 0, 0, 0};  // no entries: an image of zeros
    image = load_program_rom(dir.c_str(), &game);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::memcmp(image, "\0\0\0\0\0\0\0\0", 8), 0);
    std::free(image);
    remove_romset(dir);
}

TEST(SpriteRoms, PairsAreInterleavedInOrder)
{
    std::string dir = make_romset(romset_variant::empty_dir);
    write_file(dir + "/1", "ab");
    write_file(dir + "/2", "AB");
    write_file(dir + "/3", "x");
    write_file(dir + "/4", "Y");
    write_file(dir + "/5", "long");
    game_record game = {};
    game.sprite_size = 8;
    game.sprite_pairs[0][0] = "1"; game.sprite_pairs[0][1] = "2";
    game.sprite_pairs[1][0] = "3"; game.sprite_pairs[1][1] = "4";
    uint8_t* image = load_sprite_roms(dir.c_str(), &game);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::memcmp(image, "aAbBxY\0\0", 8), 0);
    std::free(image);

    game.sprite_pairs[1][1] = "5";  // uneven pair
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_sprite_roms(dir.c_str(), &game), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: 3 holds 1 bytes but 5 holds 4; the two files of a sprite pair must be the same size\n");
    game.sprite_pairs[1][0] = "5";  // too large for the image
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_sprite_roms(dir.c_str(), &game), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: 5 and 5 hold 4 bytes each; the sprite ROM has room for 2 each\n");
    remove_romset(dir);
}

TEST(RomSet, CompleteSetLoadsInTheMachineOrder)
{
    std::string dir = make_romset(romset_variant::complete);
    loaded l = load(dir);
    ASSERT_EQ(l.result, 0) << l.err;
    EXPECT_EQ(l.err, "");
    for (uint32_t at : {0u, 1u, 0x7FFFEu, 0xFFFFFu, 0x100000u, 0x1ABCDEu, 0x2FFFFFu})
        EXPECT_EQ(l.roms.program_rom[at], program_byte(at)) << at;
    // The system ROM is in 68000 order: the reset vectors read as big-endian longs.
    const uint8_t* s = l.roms.system_rom;
    EXPECT_EQ(uint32_t(s[4]) << 24 | s[5] << 16 | s[6] << 8 | s[7], SYNTH_RESET_PC);
    EXPECT_EQ(s[0x402], 0x60);
    EXPECT_EQ(l.roms.system_rom_size, 0x20000u);
    EXPECT_EQ(l.roms.v_count, 2);
    EXPECT_EQ(l.roms.v_sizes[1], 0x400000u);
    EXPECT_EQ(l.roms.m1_size, 0x20000u);
    EXPECT_EQ(l.roms.zoom_size, 0x10000u);  // only the part the machine reads
    release(l.roms);

    // A directory with a trailing slash works; only the path holds a doubled slash.
    l = load(dir + "/");
    EXPECT_EQ(l.result, 0);
    release(l.roms);
    remove_romset(dir);
}

TEST(RomSet, EmptyDirectoryListsEveryMissingFileInOrder)
{
    std::string d = make_romset(romset_variant::empty_dir);
    loaded l = load(d);
    EXPECT_EQ(l.result, 1);
    const char* order[] = {"913-p1.p1", "913-p2.sp2", "sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo",
                           "913-c1.c1", "913-c2.c2", "913-c3.c3", "913-c4.c4", "913-c5.c5", "913-c6.c6",
                           "913-s1.s1", "913-m1.m1", "913-v1.v1", "913-v2.v2"};
    std::string expected;
    for (const char* name : order)
        expected += "error: cannot open " + d + "/" + name + ": No such file or directory\n";
    EXPECT_EQ(l.err, expected + missing_line);
    release(l.roms);
    remove_romset(d);
}

// Every refusal names its files, and the sizes found and needed where a size is wrong.
TEST(RomSet, EachBrokenSetGivesItsLines)
{
    const std::string missing = missing_line;
    const std::string too_long(5000, 'x');  // longer than any path the system can open
    const struct { romset_variant variant; std::string rom_dir, bios_dir, lines; } cases[] = {
        {romset_variant::missing_sprite_c3, "", "",
         "error: cannot open DIR/913-c3.c3: No such file or directory\n" + missing},
        {romset_variant::sprite_pair_uneven, "", "",
         "error: 913-c1.c1 holds 4194304 bytes but 913-c2.c2 holds 4194303; the two files of a sprite "
         "pair must be the same size\n" + missing},
        {romset_variant::sprite_c3_cut, "", "",
         "error: 913-c3.c3 holds 4000000 bytes but 913-c4.c4 holds 4194304; the two files of a sprite "
         "pair must be the same size\n" + missing},
        {romset_variant::sprite_pair_too_large, "", "",
         "error: 913-c5.c5 and 913-c6.c6 hold 8388608 bytes each; the sprite ROM has room for 4194304 each\n" +
             missing},
        {romset_variant::program_p2_too_small, "", "",
         "error: 913-p2.sp2 is smaller than the layout expects (2097150 bytes; it needs 2097152)\n" + missing},
        {romset_variant::system_rom_131071, "", "",
         "error: sp-s2.sp1 is not a 128 KB system ROM (131071 bytes; it needs 131072)\n" + missing},
        {romset_variant::missing_v2, "", "",
         "error: cannot open DIR/913-v2.v2: No such file or directory\n" + missing},
        // A folder that is not there is one line, not one per file.
        {romset_variant::complete, "DIR/none", "",
         "error: cannot open ROM directory DIR/none: No such file or directory\n"},
        {romset_variant::complete, "", "DIR/none",
         "error: cannot open system ROM directory DIR/none: No such file or directory\n"},
        {romset_variant::complete, "DIR/913-m1.m1", "DIR",
         "error: cannot open ROM directory DIR/913-m1.m1: Not a directory\n"
         "[kelvane] a ROM set is a folder of unpacked files\n"},
        {romset_variant::complete, "DIR/" + too_long, "DIR",
         "error: cannot open ROM directory DIR/" + too_long + ": File name too long\n"},
    };
    for (const auto& c : cases) {
        std::string dir = make_romset(c.variant);
        auto in_dir = [&](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;)
                text.replace(at, 3, dir);
            return text;
        };
        std::string rom_dir = c.rom_dir.empty() ? dir : in_dir(c.rom_dir);
        std::string bios_dir = c.bios_dir.empty() ? rom_dir : in_dir(c.bios_dir);
        loaded l = {};
        testing::internal::CaptureStderr();
        l.result = load_rom_set(rom_dir.c_str(), bios_dir.c_str(), "sp-s2.sp1", &gossduel_record, &l.roms);
        l.err = testing::internal::GetCapturedStderr();
        std::string expected = in_dir(c.lines);
        EXPECT_EQ(l.result, 1) << expected;
        EXPECT_EQ(l.err, expected);
        release(l.roms);
        remove_romset(dir);
    }
}

// One run names every file that is missing or wrong, in the set's order, whatever
// failed before it: a file of each kind after a bad one of the same kind.
TEST(RomSet, EveryBadFileIsNamedInOneRun)
{
    std::string dir = make_romset(romset_variant::complete);
    for (const char* name : {"913-p1.p1", "913-c3.c3", "913-c6.c6", "913-v2.v2"})
        unlink((dir + "/" + name).c_str());
    ASSERT_EQ(truncate((dir + "/913-p2.sp2").c_str(), 0x1FFFFE), 0);
    ASSERT_EQ(truncate((dir + "/sp-s2.sp1").c_str(), 0x1FFFF), 0);
    ASSERT_EQ(truncate((dir + "/913-v1.v1").c_str(), 0x1000001), 0);
    loaded l = load(dir);
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.err, "error: cannot open " + dir + "/913-p1.p1: No such file or directory\n"
                     "error: 913-p2.sp2 is smaller than the layout expects (2097150 bytes; it needs 2097152)\n"
                     "error: sp-s2.sp1 is not a 128 KB system ROM (131071 bytes; it needs 131072)\n"
                     "error: cannot open " + dir + "/913-c3.c3: No such file or directory\n"
                     "error: cannot open " + dir + "/913-c6.c6: No such file or directory\n"
                     "error: " + dir + "/913-v1.v1 holds 16777217 bytes, more than the 16777216 the machine can use\n"
                     "error: cannot open " + dir + "/913-v2.v2: No such file or directory\n" + missing_line);
    release(l.roms);
    remove_romset(dir);
}

TEST(RomSet, LongPathsAreNeverCutShort)
{
    // A folder path of over a thousand characters: every file name stays whole.
    std::string set = make_romset(romset_variant::complete);
    std::string dir = set;
    for (int i = 0; i < 5; i++) {
        dir += "/" + std::string(200, char('a' + i));
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    for (const char* name : {"913-p1.p1", "913-p2.sp2", "913-c1.c1", "913-c2.c2", "913-c3.c3", "913-c4.c4",
                             "913-c5.c5", "913-c6.c6", "913-s1.s1", "913-m1.m1", "913-v1.v1", "913-v2.v2",
                             "sp-s2.sp1", "sfix.sfix", "sm1.sm1", "000-lo.lo"})
        ASSERT_EQ(symlink((set + "/" + name).c_str(), (dir + "/" + name).c_str()), 0);
    ASSERT_GT(dir.size() + std::strlen("/913-p2.sp2"), 1024u);
    loaded l = load(dir);
    EXPECT_EQ(l.result, 0) << l.err;
    EXPECT_EQ(l.err, "");
    release(l.roms);
    remove_romset(set);
}

TEST(RomSet, HugeFilesAreReadOnlyAsFarAsTheMachineUsesThem)
{
    // 5 GB behind the program ROM's first megabyte: only that megabyte is read.
    std::string dir = make_romset(romset_variant::huge_program_p1);
    loaded l = load(dir);
    EXPECT_EQ(l.result, 0) << l.err;
    EXPECT_EQ(l.roms.program_rom[0xFFFFF], program_byte(0xFFFFF));
    release(l.roms);
    remove_romset(dir);
}

TEST(RomSet, ShortSystemImagesAreZeroPaddedWithAWarning)
{
    std::string dir = make_romset(romset_variant::short_system_fix);
    write_file(dir + "/sm1.sm1", "\x11\x22");
    write_file(dir + "/000-lo.lo", "");
    write_file(dir + "/913-m1.m1", "");
    loaded l = load(dir);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.err,
              "warning: sfix.sfix holds 65536 bytes, less than the 131072 the machine reads; the rest reads as zeros\n"
              "warning: sm1.sm1 holds 2 bytes, less than the 131072 the machine reads; the rest reads as zeros\n"
              "warning: 000-lo.lo holds 0 bytes, less than the 65536 the machine reads; the rest reads as zeros\n"
              "warning: 913-m1.m1 holds 0 bytes, less than the 65536 the machine reads; the rest reads as zeros\n");
    EXPECT_EQ(l.roms.system_fix_size, 0x20000u);
    EXPECT_EQ(l.roms.system_sound_size, 0x20000u);
    EXPECT_EQ(l.roms.zoom_size, 0x10000u);
    EXPECT_EQ(l.roms.m1_size, 0x10000u);
    EXPECT_EQ(l.roms.system_sound[0], 0x11);
    EXPECT_EQ(l.roms.system_sound[0x1FFFF], 0);  // readable up to the size the Z80 sees
    EXPECT_EQ(l.roms.zoom_rom[0xFFFF], 0);
    release(l.roms);
    remove_romset(dir);
}

// An empty S or V ROM is taken, as an empty M1 is, and warned of as that is.
TEST(RomSet, EmptyFixAndSampleRomsAreWarnedOf)
{
    const std::string zeros = " holds 0 bytes; the machine reads zeros in its place\n";
    const struct { std::vector<const char*> empty; std::string lines; } cases[] = {
        {{"913-s1.s1"}, "warning: 913-s1.s1" + zeros},
        {{"913-v1.v1"}, "warning: 913-v1.v1" + zeros},
        {{"913-v2.v2"}, "warning: 913-v2.v2" + zeros},
        {{"913-v2.v2", "913-s1.s1", "913-v1.v1"},
         "warning: 913-s1.s1" + zeros + "warning: 913-v1.v1" + zeros + "warning: 913-v2.v2" + zeros},
    };
    for (const auto& c : cases) {
        std::string dir = make_romset(romset_variant::complete);
        for (const char* name : c.empty)
            write_file(dir + "/" + name, "");
        loaded l = load(dir);
        EXPECT_EQ(l.result, 0) << c.lines;
        EXPECT_EQ(l.err, c.lines);
        EXPECT_EQ(l.roms.v_count, 2);
        release(l.roms);
        remove_romset(dir);
    }
}

TEST(RomSet, LargerSystemRomIsReadOnlyToItsFirst128K)
{
    std::string dir = make_romset(romset_variant::complete);
    std::string rom = read_text(dir + "/sp-s2.sp1") + "\x01\x02\x03";
    write_file(dir + "/sp-s2.sp1", rom);
    loaded l = load(dir);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.roms.system_rom_size, 0x20000u);
    const uint8_t* s = l.roms.system_rom;
    EXPECT_EQ(uint32_t(s[4]) << 24 | s[5] << 16 | s[6] << 8 | s[7], SYNTH_RESET_PC);
    release(l.roms);
    remove_romset(dir);
}

// A file whose size says more than a read gives names both numbers: a sysfs attribute
// claims a page but reads shorter, a regular file that reads short.
TEST(RomSet, FilesThatReadShortSaySo)
{
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/kernel/profiling", "/sys/power/state"};
    const char* source = nullptr;
    struct stat st = {};
    for (const char* c : candidates) {
        if (stat(c, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && access(c, R_OK) == 0) {
            source = c;
            break;
        }
    }
    if (!source)
        GTEST_SKIP() << "no file here reports more bytes than it holds";
    const std::string gives = std::to_string(read_text(source).size()), claims = std::to_string(st.st_size);
    ASSERT_LT(std::stoll(gives), st.st_size);
    // A V ROM is read whole, a system image and a program ROM as far as the machine reads them.
    for (const char* name : {"913-v2.v2", "sfix.sfix", "913-p1.p1"}) {
        std::string dir = make_romset(romset_variant::complete);
        unlink((dir + "/" + name).c_str());
        ASSERT_EQ(symlink(source, (dir + "/" + name).c_str()), 0);
        loaded l = load(dir);
        EXPECT_EQ(l.result, 1);
        std::string line = "error: cannot read " + dir + "/" + name + ": the read ended after " + gives +
                           " of " + claims + " bytes\n";
        EXPECT_EQ(l.err, line + missing_line);
        release(l.roms);
        remove_romset(dir);
    }
}

TEST(RomSet, DirectoryInPlaceOfAFileFailsCleanly)
{
    std::string dir = make_romset(romset_variant::complete);
    unlink((dir + "/913-v1.v1").c_str());
    mkdir((dir + "/913-v1.v1").c_str(), 0755);
    unlink((dir + "/sfix.sfix").c_str());
    mkdir((dir + "/sfix.sfix").c_str(), 0755);
    loaded l = load(dir);
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.err, "error: " + dir + "/sfix.sfix is not a regular file\n"
                     "error: " + dir + "/913-v1.v1 is not a regular file\n" + missing_line);
    release(l.roms);
    remove_romset(dir);
}

// A folder that is almost the set gets one line after the others: a set whose names
// are in capitals, a set one folder down, a set given as the file it came in.
TEST(RomSet, AlmostRightFoldersGetAHint)
{
    const std::string missing = missing_line, not_a_folder = ": Not a directory\n";
    // What is done to the complete set in DIR: "upper NAME OTHER" renames a file, "copy
    // NAME OTHER" links one under a second name, "down NAME" moves the whole set into
    // the subfolder NAME, "file PATH" and "folder PATH" make one in DIR.
    const struct { const char* layout; std::string rom_path, bios_path, ends; const char* bios_file = "sp-s2.sp1"; } cases[] = {
        // Names in capitals: the first in the set's order is named.
        {"upper 913-c1.c1 913-C1.C1 upper 913-p1.p1 913-P1.P1", "DIR", "",
         missing + "[kelvane] ROM file names are lower case: found 913-P1.P1\n"},
        {"upper sfix.sfix SFIX.sfix", "DIR", "", missing + "[kelvane] ROM file names are lower case: found SFIX.sfix\n"},
        // A system file read from another folder is not this folder's.
        {"upper sfix.sfix SFIX.sfix", "DIR", "DIR/.", missing},
        // A --bios name in capitals is the user's, not the set's.
        {"", "DIR", "", missing, "SP-S2.SP1"},
        // A name in the right case beside one in capitals: the capitals are not the cause.
        {"copy 913-c1.c1 913-C1.C1 upper 913-v2.v2 v2", "DIR", "", missing},
        {"down set", "DIR", "", missing + "[kelvane] did you mean DIR/set?\n"},
        {"down set", "DIR//", "", missing + "[kelvane] did you mean DIR/set?\n"},
        // The first subfolder by name that holds the first program ROM; other files are no matter.
        {"down set2 folder zz file zz/913-p1.p1 folder set1 file set1/913-p1.p1 folder empty file notes.txt",
         "DIR", "", missing + "[kelvane] did you mean DIR/set1?\n"},
        // A folder that holds a file of the set is the set, however broken.
        {"down set file 913-m1.m1", "DIR", "", missing},
        {"file set.zip", "DIR/set.zip", "", "DIR/set.zip" + not_a_folder + "[kelvane] a ROM set is a folder of unpacked files\n"},
        {"file bios.zip", "DIR", "DIR/bios.zip", "DIR/bios.zip" + not_a_folder + "[kelvane] a ROM set is a folder of unpacked files\n"},
    };
    for (const auto& c : cases) {
        std::string dir = make_romset(romset_variant::complete);
        std::istringstream words(c.layout);
        std::string what, name, other;
        while (words >> what >> name) {
            const std::string path = dir + "/" + name;
            if (what == "upper" && words >> other) {
                ASSERT_EQ(rename(path.c_str(), (dir + "/" + other).c_str()), 0);
            } else if (what == "copy" && words >> other) {
                ASSERT_EQ(link(path.c_str(), (dir + "/" + other).c_str()), 0);
            } else if (what == "down") {
                ASSERT_EQ(rename(dir.c_str(), (dir + ".moved").c_str()), 0);
                ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
                ASSERT_EQ(rename((dir + ".moved").c_str(), path.c_str()), 0);
            } else if (what == "file") {
                write_file(path, "PK");
            } else {
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            }
        }
        auto in_dir = [&](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;)
                text.replace(at, 3, dir);
            return text;
        };
        const std::string rom_dir = in_dir(c.rom_path), bios_dir = c.bios_path.empty() ? rom_dir : in_dir(c.bios_path);
        loaded l = {};
        testing::internal::CaptureStderr();
        l.result = load_rom_set(rom_dir.c_str(), bios_dir.c_str(), c.bios_file, &gossduel_record, &l.roms);
        l.err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(l.result, 1) << c.layout;
        // The lines the set gets without a hint stay as they are, the hint after them.
        const std::string ends = in_dir(c.ends);
        EXPECT_EQ(l.err.substr(l.err.size() - std::min(l.err.size(), ends.size())), ends) << c.layout << "\n" << l.err;
        release(l.roms);
        remove_romset(dir);
    }
}

// Without --rom-path and with no ./roms, one line says how to name a folder, and names
// the build's sets that are there: the one the program was translated from, and the
// demo set where the build made it. The build makes the demo set's folder at once and
// fills it only when it builds the demo set; an empty one is not named.
TEST(RomSet, MissingDefaultFolderNamesTheBuildsSets)
{
    const std::string base = make_romset(romset_variant::empty_dir);
    for (const char* folder : {"own", "demo", "empty"})
        ASSERT_EQ(mkdir((base + "/" + folder).c_str(), 0755), 0);
    write_file(base + "/own/913-p1.p1", "");
    write_file(base + "/demo/913-p1.p1", "");
    const std::string own = base + "/own", demo = base + "/demo", empty = base + "/empty", none = base + "/none";
    const std::string hint = "[kelvane] name the ROM set's folder with --rom-path DIR";
    const struct { std::string translated, demo, line; } cases[] = {
        {demo, demo, hint + "; the demo set this build made is " + demo + "\n"},  // the default build
        {own, empty, hint + "; this program was translated from the set in " + own + "\n"},
        {own, demo, hint + "; this program was translated from the set in " + own + ", and the demo set this "
                    "build made is " + demo + "\n"},
        {demo + "/.", demo, hint + "; the demo set this build made is " + demo + "\n"},  // one folder, two names
        {none, empty, hint + "\n"},  // the set translated from is gone
    };
    for (const auto& c : cases) {
        const build_rom_sets sets = {c.translated.c_str(), c.demo.c_str()};
        testing::internal::CaptureStderr();
        suggest_rom_path((base + "/roms").c_str(), &gossduel_record, &sets);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.translated;
    }
    testing::internal::CaptureStderr();
    suggest_rom_path((base + "/roms").c_str(), &gossduel_record, nullptr);
    suggest_rom_path(own.c_str(), &gossduel_record, nullptr);  // a folder that is there gets no hint
    EXPECT_EQ(testing::internal::GetCapturedStderr(), hint + "\n");
    remove_romset(base);
}

}  // namespace
