// The uncovered-entry list reader that the program and the translator share.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"

namespace {

// Runs entry_list_read on real files and checks its result, the values it leaves in the list and
// the exact text it prints to stderr. Each test gets its own new folder, which is removed when the
// test ends. A test writes a file there byte for byte, then reads it through a helper that
// captures stderr around the call and frees the list. The cases cover lists that are accepted,
// lines that refuse a whole file, paths that are no regular file, and a huge file refused at its
// start.
class EntryList : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array, copied to
        // dir only once the folder exists.
        char pattern[] = "/tmp/kelvane-entry-list-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void write(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // ASSERT_NE leaves only this helper when it fails: the calling test goes on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // The result, the values read and the message.
    int read(const std::string& path, std::vector<uint32_t>* values, std::string* err, int flags = 0)
    {
        // All zero is a valid empty list: the first append reallocs a null pointer.
        address_list list = {};
        testing::internal::CaptureStderr();
        int result = entry_list_read(path.c_str(), &list, flags);
        *err = testing::internal::GetCapturedStderr();
        values->assign(list.values, list.values + list.count);
        // A refused file also needs this: only count is set back, and the buffer grown for earlier
        // good lines stays.
        std::free(list.values);
        return result;
    }
};

TEST_F(EntryList, SixHexDigitsALineAndEmptyLines)
{
    const struct { std::string text; std::vector<uint32_t> values; } cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"000346\n", {0x346}},
        {"00abCD\n\nFFFFFE", {0xABCD, 0xFFFFFE}},  // either case; the last newline may be missing
        {"C00400\n000346\nC00400\n", {0xC00400, 0x346, 0xC00400}},  // as written; repeats are the user's
    };
    std::string path = dir + "/list.txt";
    for (const auto& c : cases) {
        write(path, c.text);
        std::vector<uint32_t> values;
        std::string err;
        EXPECT_EQ(read(path, &values, &err), 0) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(err, "");
    }
}

// Any other line makes the file something else: nothing is taken from it, and the
// message names the first such line.
TEST_F(EntryList, AnyOtherLineRefusesTheFile)
{
    // The 69-character line is bad from its first space, and reading stops at character 41, one
    // past SHOWN_MAX, which is what adds the dots. The last case gives its length because the NUL
    // inside would end a plain literal.
    const struct { std::string text, line; } cases[] = {
        {"# kelvane\n000346\n", "1 is '# kelvane'"},
        {"000346\nadd\n", "2 is 'add'"},
        {"000346\n\ncafe\n", "3 is 'cafe'"},
        {"100000346\n", "1 is '100000346'"},  // never cut to 32 bits
        {"0x000346\n", "1 is '0x000346'"},
        {" 000346\n", "1 is ' 000346'"},
        {"000346 # the loop\n", "1 is '000346 # the loop'"},
        {"000346\r\n", "1 is '000346\\x0D'"},
        {"00034\n", "1 is '00034'"},
        {"000346\n00034", "2 is '00034'"},
        {std::string(63, ' ') + "000346\n", "1 is '" + std::string(40, ' ') + "...'"},  // never split
        {std::string("\x01\xFF\0ab\\\n", 7), "1 is '\\x01\\xFF\\x00ab\\x5C'"},
    };
    std::string path = dir + "/notes.md";
    for (const auto& c : cases) {
        write(path, c.text);
        std::vector<uint32_t> values;
        std::string err;
        EXPECT_EQ(read(path, &values, &err), -1) << c.line;
        EXPECT_EQ(values, std::vector<uint32_t>{}) << c.line;
        EXPECT_EQ(err, "error: " + path + " is not an uncovered-entry list: line " + c.line +
                           ", not a six-digit hexadecimal address\n");
    }
}

TEST_F(EntryList, OnlyARegularFileIsRead)
{
    mkfifo((dir + "/fifo").c_str(), 0644);  // must not wait for a writer
    // The flag excuses only ENOENT, so a folder is still an error with it set.
    const struct { std::string path; int flags, result; std::string err; } cases[] = {
        {dir + "/none", 0, -1, "error: cannot read " + dir + "/none: No such file or directory\n"},
        {dir + "/none", ENTRY_LIST_MISSING_IS_EMPTY, 0, ""},
        {dir, ENTRY_LIST_MISSING_IS_EMPTY, -1, "error: cannot read " + dir + ": not a regular file\n"},
        {dir + "/fifo", 0, -1, "error: cannot read " + dir + "/fifo: not a regular file\n"},
        {"/dev/zero", 0, -1, "error: cannot read /dev/zero: not a regular file\n"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> values;
        std::string err;
        EXPECT_EQ(read(c.path, &values, &err, c.flags), c.result) << c.path;
        EXPECT_EQ(err, c.err);
    }
}

// A huge file that is no list is refused after its first bytes: nothing else is read.
TEST_F(EntryList, HugeFileIsRefusedAtItsStart)
{
    std::string path = dir + "/huge";
    // truncate needs a file that exists.
    write(path, "");
    if (truncate(path.c_str(), 1LL << 40) != 0)
        GTEST_SKIP() << "no sparse file of 1 TB here";
    std::string zeros;
    // The unwritten bytes read as NULs, and the message shows SHOWN_MAX of them, each as four
    // characters.
    for (int i = 0; i < 40; i++)
        zeros += "\\x00";
    std::vector<uint32_t> values;
    std::string err;
    EXPECT_EQ(read(path, &values, &err), -1);
    EXPECT_EQ(err, "error: " + path + " is not an uncovered-entry list: line 1 is '" + zeros +
                       "...', not a six-digit hexadecimal address\n");
}

}  // namespace
