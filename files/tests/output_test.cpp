// Whole-or-nothing output against signals: a handler that removes every open output
// and ends the program, as the run's does, leaves nothing behind wherever it lands.
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "files/files.h"

namespace {

extern "C" void discard_and_end(int)
{
    output_discard_all_now();
    _exit(0);
}

// The names in folder, "." and ".." aside, removed: how many there were.
int remove_entries(const std::string& folder)
{
    int count = 0;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            unlink((folder + "/" + name).c_str());
            count++;
        }
    }
    if (dir)
        closedir(dir);
    return count;
}

// A child opens and discards one output without end; the signal lands at a different
// moment each time, among them between the temporary file's creation and the record
// of its name, where a file would be left that the handler cannot know.
TEST(output_open, a_signal_at_any_moment_leaves_no_temporary_file)
{
    char folder[] = "/tmp/kelvane-output-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/out.wav";
    int left = 0, runs = 0;
    // Held until the child's handler is in place.
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old_mask);
    for (; runs < 300 && !left; runs++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGTERM, discard_and_end);
            sigprocmask(SIG_SETMASK, &old_mask, nullptr);
            for (;;) {
                output_file out;
                if (output_open(&out, path.c_str()) == 0)
                    output_discard(&out);
            }
        }
        usleep(useconds_t(100 + runs * 37 % 900));
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        left = remove_entries(folder);
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    rmdir(folder);
    EXPECT_EQ(left, 0) << "after " << runs << " runs";
}

}  // namespace
