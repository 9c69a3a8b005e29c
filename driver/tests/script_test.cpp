/*
 * Checks how a text script becomes input events and how those events are applied to a frame. Most
 * tests pass text to the fixture's read, which writes a temporary file, parses it and keeps the
 * error output, then inspect script_events or the exact message. Others call apply_script_events
 * for chosen frames and compare the input bytes. The event list is global, so the fixture releases
 * it before each test.
 */
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_internal.h"
#include "driver/tests/romset.h"

namespace {

class Script : public testing::Test {
protected:
    std::string path;
    std::string err;

    void SetUp() override
    {
        release_script_events();
        // mkstemp writes the unique name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal. The descriptor is closed because write_file works from the
        // path.
        char pattern[] = "/tmp/kelvane-script-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override { unlink(path.c_str()); }

    int read(const std::string& text)
    {
        write_file(path, text);
        testing::internal::CaptureStderr();
        int result = read_input_script(path.c_str());
        err = testing::internal::GetCapturedStderr();
        return result;
    }
};

TEST_F(Script, FormsAndRanges)
{
    ASSERT_EQ(read("100 start\n"
                   "100-200 a+b\n"
                   "  7 up down   # only the first word counts\n"
                   "200-100 c\n"
                   "-5 coin\n"
                   "+++\n"           // no leading number: skipped
                   "3 +++\n"         // only pluses: an empty event
                   "\n# comment\nsome text\n"),
              0);
    EXPECT_EQ(err, "");
    // The six are the four positive-numbered lines with buttons, the -5 line and the "3 +++" line.
    // Blank lines, comments and lines without a leading number add no event and no error.
    ASSERT_EQ(script_event_count, 6);
    const script_event* e = script_events;
    EXPECT_EQ(e[0].first_frame, 100);
    // A line with a single frame number covers six frames: 100 gives 100 to 105, and -5 gives -5
    // to 0.
    EXPECT_EQ(e[0].last_frame, 105);
    EXPECT_EQ(e[0].input.bytes[INPUT_P1_START], 1);
    EXPECT_EQ(e[1].first_frame, 100);
    EXPECT_EQ(e[1].last_frame, 200);
    EXPECT_EQ(e[1].input.bytes[INPUT_P1], INPUT_A | INPUT_B);
    EXPECT_EQ(e[2].input.bytes[INPUT_P1], INPUT_UP);
    // A reversed range is stored as written; no frame can satisfy both bounds, so it never
    // applies.
    EXPECT_EQ(e[3].first_frame, 200);
    EXPECT_EQ(e[3].last_frame, 100);
    EXPECT_EQ(e[4].first_frame, -5);
    EXPECT_EQ(e[4].last_frame, 0);
    for (uint8_t byte : e[5].input.bytes)
        EXPECT_EQ(byte, 0);
}

TEST_F(Script, EveryButtonSetsItsByte)
{
    struct row { const char* name; int byte; uint8_t value; };
    const row table[] = {
        {"up", 0, 0x01},   {"down", 0, 0x02},   {"left", 0, 0x04},    {"right", 0, 0x08},
        {"a", 0, 0x10},    {"b", 0, 0x20},      {"c", 0, 0x40},       {"d", 0, 0x80},
        {"p2up", 1, 0x01}, {"p2down", 1, 0x02}, {"p2left", 1, 0x04},  {"p2right", 1, 0x08},
        {"p2a", 1, 0x10},  {"p2b", 1, 0x20},    {"p2c", 1, 0x40},     {"p2d", 1, 0x80},
        {"start", 2, 1},   {"start2", 3, 1},    {"select", 4, 1},     {"coin", 6, 1},
        {"coin2", 7, 1},   {"service", 8, 1},   {"test", 9, 1},
    };
    std::string text;
    for (const row& r : table)
        text += std::string("0 ") + r.name + "\n";
    ASSERT_EQ(read(text), 0);
    ASSERT_EQ(script_event_count, 23);
    // Each line yields one event in file order, so event i belongs to table row i. Checking the
    // other bytes for zero catches a button that also sets a bit elsewhere.
    for (int i = 0; i < 23; i++)
        for (int k = 0; k < INPUT_BYTES; k++)
            EXPECT_EQ(script_events[i].input.bytes[k], k == table[i].byte ? table[i].value : 0)
                << table[i].name;
}

TEST_F(Script, UnknownButtonsNameFileAndLine)
{
    const std::string forty(40, 'q');
    // The byte-order mark is a separate literal because a hex escape would otherwise take the
    // following 9 as another digit. In the last case 39 q's and the escape character make up the
    // 40 characters: the limit counts characters before escaping, although \x1B prints as four.
    const struct { std::string text, piece; int line; } cases[] = {
        {"100-200\n", "-200", 1},          // read as frame 100 with the word -200
        {"1 a\n\n5 START\n", "START", 3},  // names are lower case
        {"1 a+x+b\n", "x", 1},
        {"1 p2select\n", "p2select", 1},   // player 2 select has no name
        {"\xEF\xBB\xBF" "9 jump\n", "jump", 1},  // a UTF-8 byte-order mark before the first line
        // A long name is shown by its first 40 characters, as they are escaped.
        {"1 a+" + forty + "q\n", forty + "...", 1},
        {"1 " + forty.substr(1) + "\x1B" + std::string(1 << 20, 'z') + "\n", forty.substr(1) + "\\x1B...", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), 1) << c.text;
        EXPECT_EQ(err, path + ":" + std::to_string(c.line) + ": unknown button '" + c.piece + "'\n");
    }
}

TEST_F(Script, LinesAndWordsOfAnyLengthAreReadWhole)
{
    // A comment of 300 characters whose tail looks like an event, then a long word.
    std::string word;
    for (int i = 0; i < 150; i++)
        word += "a+";
    // The "# " and 253 x's fill 255 characters, so a reader that took lines in pieces of that size
    // would see "40 coin" as a line of its own and add a second event.
    ASSERT_EQ(read("# " + std::string(253, 'x') + "40 coin\n"
                   "7 " + word + "coin" + std::string(100000, ' ') + "# end\n"),
              0) << err;
    ASSERT_EQ(script_event_count, 1);
    EXPECT_EQ(script_events[0].first_frame, 7);
    EXPECT_EQ(script_events[0].input.bytes[INPUT_P1], INPUT_A);
    EXPECT_EQ(script_events[0].input.bytes[INPUT_COIN1], 1);
}

TEST_F(Script, FrameNumbersBeyondSixtyFourBitsAreErrors)
{
    const std::string range = ": frame number out of range (the largest is 9223372036854775807)\n";
    // Some values would look valid if they wrapped at 64 bits: 18446744073709551616 would become 0
    // and 18446744073709551617 would become 1. Both ends of a range are checked, and the error
    // carries the line of the bad number, not of the first event.
    const struct { const char* text; int line; } cases[] = {
        {"9223372036854775808 a\n", 1},
        {"1 a\n-9223372036854775809 a\n", 2},
        {"5-18446744073709551616 a\n", 1},
        {"18446744073709551617-5 a\n", 1},
        {"99999999999999999999999999999999999999 a\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text), 1) << c.text;
        EXPECT_EQ(err, path + ":" + std::to_string(c.line) + range) << c.text;
    }
    ASSERT_EQ(read("-9223372036854775808-9223372036854775807 a\n"), 0) << err;
    // Indexing from the end keeps this check independent of any events the earlier reads left in
    // the list.
    EXPECT_EQ(script_events[script_event_count - 1].first_frame, INT64_MIN);
    EXPECT_EQ(script_events[script_event_count - 1].last_frame, INT64_MAX);
}

TEST_F(Script, FrameNearTheLargestLongSaturates)
{
    // Adding the default five frames to either number would pass INT64_MAX, so the last frame is
    // held there instead of wrapping to a negative one.
    ASSERT_EQ(read("9223372036854775805 a\n9223372036854775807 b\n"), 0);
    ASSERT_EQ(script_event_count, 2);
    EXPECT_EQ(script_events[0].last_frame, INT64_MAX);
    EXPECT_EQ(script_events[1].last_frame, INT64_MAX);
    input_state in = {};
    apply_script_events(INT64_MAX, &in);
    EXPECT_EQ(in.bytes[INPUT_P1], INPUT_A | INPUT_B);
}

TEST_F(Script, OverlappingEventsAddTheirBits)
{
    ASSERT_EQ(read("10 a\n12-20 b+coin\n"), 0);
    // The first event covers 10 to 15 and the second 12 to 20, so both apply from 12 to 15 and
    // only B remains at 16.
    const struct { int64_t frame; uint8_t p1; uint8_t coin; } cases[] = {
        {9, 0, 0}, {10, INPUT_A, 0}, {12, INPUT_A | INPUT_B, 1}, {15, INPUT_A | INPUT_B, 1},
        {16, INPUT_B, 1}, {20, INPUT_B, 1}, {21, 0, 0},
    };
    for (const auto& c : cases) {
        input_state in = {};
        in.bytes[INPUT_P1] = INPUT_D;  // what the host filled in stays
        apply_script_events(c.frame, &in);
        EXPECT_EQ(in.bytes[INPUT_P1], c.p1 | INPUT_D) << c.frame;
        EXPECT_EQ(in.bytes[INPUT_COIN1], c.coin) << c.frame;
    }
}

// Each frame gets exactly the events that cover it, as a look at every event would
// give, however the lines are ordered and the frames visited: in steps, in jumps, and
// back to an earlier frame.
TEST_F(Script, EachFrameGetsTheEventsThatCoverIt)
{
    const char* names[] = {"up", "b", "p2c", "start", "coin2", "test"};
    std::string text;
    uint32_t seed = 12345;
    // The fixed seed makes every run use the same script. The shift drops the low bits, which
    // repeat with short periods in this kind of generator.
    auto next = [&](uint32_t range) { return ((seed = seed * 1103515245 + 12345) >> 8) % range; };
    for (int i = 0; i < 400; i++) {
        // The cast comes before the subtraction so that the result can be negative; unsigned
        // arithmetic would wrap. First frames run from -20 to 219 and spans from -5 to 34, so the
        // latest explicit end is 253, inside the walk from -30 to 259.
        int64_t first = int64_t(next(240)) - 20;
        int64_t span = int64_t(next(40)) - 5;  // some ranges end before they start
        text += next(4) == 0 ? std::to_string(first) + " " : std::to_string(first) + "-" + std::to_string(first + span) + " ";
        text += std::string(names[next(6)]) + "+" + names[next(6)] + "\n";
    }
    ASSERT_EQ(read(text), 0) << err;
    std::vector<int64_t> frames;
    for (int64_t f = -30; f < 260; f++)
        frames.push_back(f);
    const int64_t jumps[] = {100, 100, 101, 40, 41, 250, 7, -40, 0, 0, 230, 231, INT64_MAX};
    frames.insert(frames.end(), std::begin(jumps), std::end(jumps));
    for (int64_t frame : frames) {
        input_state walked = {}, every = {};
        apply_script_events(frame, &walked);
        // The expected bytes come from the parsed events, so this compares only the lookup with a
        // full scan, not the parsing.
        for (int i = 0; i < script_event_count; i++)
            if (script_events[i].first_frame <= frame && frame <= script_events[i].last_frame)
                for (int k = 0; k < INPUT_BYTES; k++)
                    every.bytes[k] |= script_events[i].input.bytes[k];
        for (int k = 0; k < INPUT_BYTES; k++)
            EXPECT_EQ(walked.bytes[k], every.bytes[k]) << "frame " << frame << ", byte " << k;
    }
}

TEST_F(Script, OnlyRegularFilesAreRead)
{
    // /dev/zero would never end and a FIFO would wait for a writer: both are refused at once.
    std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct { std::string path, line; } cases[] = {
        {"/nonexistent/script.txt", "error: cannot open /nonexistent/script.txt: No such file or directory\n"},
        {"/tmp", "error: /tmp is not a regular file\n"},
        {"/dev/zero", "error: /dev/zero is not a regular file\n"},
        {fifo, "error: " + fifo + " is not a regular file\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_input_script(c.path.c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    // TearDown removes only the script file, so the FIFO has to be removed here.
    unlink(fifo.c_str());
}

TEST_F(Script, ControlCharactersInAnUnknownNameAreEscaped)
{
    // An escape sequence that would set the terminal's title, and a backslash.
    EXPECT_EQ(read("1 a+\x1b]0;owned\x07\\x\x7f\n"), 1);
    // The backslash is escaped too, as \x5C, so a literal backslash in a name cannot be mistaken
    // for the start of an escape.
    EXPECT_EQ(err, path + ":1: unknown button '\\x1B]0;owned\\x07\\x5Cx\\x7F'\n");
}

}  // namespace
