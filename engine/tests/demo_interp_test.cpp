// The demo ROM set run headless for 600 frames with every instruction in the
// interpreter: the run ends normally, prints the engine's totals and leaves
// the cartridge's main loop on screen with all its checks passed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/demo.h"
#include "demo/tests/png_read.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t status_colour(int bank)
{
    return demo::palette_argb(demo::palette_word(bank, demo::pal_text_green * 16 + 1));
}

TEST(EngineDemo, InterpreterRunsSixHundredFrames)
{
    if (access(KELVANE_BIN, X_OK) != 0)
        GTEST_SKIP() << KELVANE_BIN << " is not built";
    std::string dir = ENGINE_TMP_DIR;
    std::string log = dir + "/demo_interp.log", shot = dir + "/demo_interp_599.png",
                misses = dir + "/demo_interp_misses.txt";
    remove(misses.c_str());
    std::string cmd = std::string(KELVANE_BIN) + " --headless --mute --interp --frames 600 --rom-path " +
                      DEMO_ROM_DIR + " --screenshot 599:" + shot + " --dump-misses " + misses + " 2>" + log;
    ASSERT_EQ(system(cmd.c_str()), 0) << slurp(log);
    std::string out = slurp(log);
    EXPECT_NE(out.find(", interpreter only\n"), std::string::npos) << out;
    // Interpreter-only slices count, note and profile nothing.
    EXPECT_NE(out.find("[exec] native blocks 0, native instructions 0, interpreted instructions 0 "
                       "(0.00% native), 0 uncovered entry points\n"),
              std::string::npos)
        << out;
    // So the list is not written, not even empty, and the run says why.
    EXPECT_NE(out.find("warning: " + misses + " is left untouched: an interpreter-only run records no "
                       "entry points\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(access(misses.c_str(), F_OK), -1);

    png_image img;
    ASSERT_TRUE(png_read_rgb(shot.c_str(), &img)) << out;
    for (int s = 0; s < demo::status_count; s++) {
        uint32_t seen = img.at(demo::status_block_x, demo::status_block_y(s));
        EXPECT_TRUE(seen == status_colour(0) || seen == status_colour(1)) << "status check " << s;
    }
}

}  // namespace
