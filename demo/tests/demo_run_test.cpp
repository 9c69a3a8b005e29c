// Runs the program headless on the demo ROM set and judges its screenshots against what the
// demo draws: positions from the demo's layout, colours from its palettes and art. The
// system ROM's screen, the cartridge's sprites, raster bands and status blocks, scripted
// input, sound command replies and the absence of watchdog resets are all read off pixels.
#include "demo/demo.h"
#include "demo/tests/png_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const kelvane = KELVANE_BIN;

struct run_result {
    int status = -1;
    std::string log;
};

// Runs kelvane with extra arguments; stderr goes to a log that the result carries.
run_result run(const std::string &name, const std::string &args)
{
    std::string log_path = std::string(DEMO_TMP_DIR) + "/" + name + ".log";
    std::string cmd = std::string(kelvane) + " --headless --mute --rom-path " + DEMO_ROM_DIR + " " + args +
                      " 2>" + log_path;
    run_result r;
    r.status = system(cmd.c_str());
    if (FILE *f = fopen(log_path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            r.log.append(buf, n);
        fclose(f);
    }
    return r;
}

std::string shot_path(const std::string &name, int frame)
{
    return std::string(DEMO_TMP_DIR) + "/" + name + "_" + std::to_string(frame) + ".png";
}

std::string shot_arg(const std::string &name, int frame)
{
    return " --screenshot " + std::to_string(frame) + ":" + shot_path(name, frame);
}

class DemoRun : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (access(kelvane, X_OK) != 0)
            GTEST_SKIP() << kelvane << " is not built yet";
    }
    png_image load(const std::string &name, int frame)
    {
        png_image img;
        EXPECT_TRUE(png_read_rgb(shot_path(name, frame).c_str(), &img)) << shot_path(name, frame);
        EXPECT_EQ(img.width, 320);
        EXPECT_EQ(img.height, 224);
        return img;
    }
};

uint32_t colour(int bank, int palette, int index)
{
    return demo::palette_argb(demo::palette_word(bank, palette * 16 + index));
}

// Counts fix-cell pixels that differ from the text drawn there; transparent ones are skipped.
int text_mismatches(const png_image &img, int col, int row, const char *text, int palette)
{
    int bad = 0;
    for (int i = 0; text[i]; i++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                int c = demo::fix_glyph_pixel((unsigned char)text[i], x, y);
                if (c && img.at(8 * (col + i) + x, 8 * row + y) != colour(0, palette, c))
                    bad++;
            }
    return bad;
}

bool near_raster(const png_image &img, int x, int line)
{
    // the colour is written during the line before; allow one line of interrupt latency
    uint32_t seen = img.at(x, line);
    for (int l = line - 1; l <= line; l++)
        if (seen == demo::palette_argb(demo::raster_colour(l)))
            return true;
    return false;
}

TEST_F(DemoRun, SystemRomScreenBeforeHandOver)
{
    run_result r = run("system", "--frames 12" + shot_arg("system", 10));
    ASSERT_EQ(r.status, 0) << r.log;
    png_image img = load("system", 10);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(img.at(demo::raster_probe_x, 200), demo::palette_argb(0x0236));  // system backdrop
    // the system fix ROM: white in colour 3 of palette 1, which the system ROM sets
    auto system_text = [&](int col, int row, const char *text) {
        int bad = 0;
        for (int i = 0; text[i]; i++)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    int c = demo::fix_glyph_pixel((unsigned char)text[i], x, y, demo::system_fix_body);
                    uint32_t want = demo::palette_argb(c == demo::system_fix_body ? 0x7FFF : 0x8000);
                    if (c && img.at(8 * (col + i) + x, 8 * row + y) != want)
                        bad++;
                }
        return bad;
    };
    EXPECT_EQ(system_text(4, 3, "KELVANE SYSTEM ROM"), 0);
    EXPECT_EQ(system_text(12, 6, "0001"), 0);  // first start
    EXPECT_EQ(system_text(12, 7, "C3"), 0);    // sm1 answered 0x3C with its complement
    EXPECT_NE(r.log.find("[kelvane] gossduel:"), std::string::npos) << r.log;  // the loader took the set
    EXPECT_EQ(r.log.find("error:"), std::string::npos) << r.log;
}

TEST_F(DemoRun, CartridgeScreenShowsEveryPart)
{
    const int frame = 90, later = 98;  // 8 frames apart: one auto-animation step
    run_result r = run("cart", "--frames 100" + shot_arg("cart", frame) + shot_arg("cart", later));
    ASSERT_EQ(r.status, 0) << r.log;
    png_image img = load("cart", frame);
    png_image img2 = load("cart", later);
    if (HasFatalFailure())
        return;

    EXPECT_EQ(text_mismatches(img, 1, 0, "KELVANE DEMO", demo::pal_text_yellow), 0);
    EXPECT_EQ(text_mismatches(img, 1, 25, "PAL BANK 0", demo::pal_text_white), 0);
    EXPECT_EQ(text_mismatches(img, 10, 23, "0001", demo::pal_text_white), 0);  // boots
    const char *names[] = {"bank", "backup", "calendar", "sound", "timer", "boots"};
    for (int s = 0; s < demo::status_count; s++)
        EXPECT_EQ(img.at(demo::status_block_x, demo::status_block_y(s)), colour(0, demo::pal_text_green, 1))
            << names[s] << " check not ok";
    for (int bit = 0; bit < 8; bit++) {  // nothing pressed: grey blocks
        EXPECT_EQ(img.at(demo::p1_block_x(bit), demo::input_block_y), colour(0, demo::pal_text_grey, 1));
        EXPECT_EQ(img.at(demo::system_block_x(bit), demo::system_block_y), colour(0, demo::pal_text_grey, 1));
    }

    // Raster: the backdrop colour follows the line, one timer interrupt per line.
    for (int line = 0; line < 224; line++)
        EXPECT_TRUE(near_raster(img, demo::raster_probe_x, line)) << "line " << line;

    // Full-size ball (sprite 1 at 16,56) and the half-size one (sprite 2 at 40,56).
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 16; x++) {
            int c = demo::sprite_tile_pixel(y < 16 ? demo::tile_ball_top : demo::tile_ball_bottom, x, y & 15);
            if (c) {
                ASSERT_EQ(img.at(16 + x, 56 + y), colour(0, demo::pal_ball, c)) << x << "," << y;
            }
        }
    for (int n = 0; n < 16; n++)
        for (int i = 0; i < 8; i++) {  // zoom 127 keeps every second line, shrink 7 every second column
            int src = n * 2;
            int c = demo::sprite_tile_pixel(src < 16 ? demo::tile_ball_top : demo::tile_ball_bottom, 2 * i, src & 15);
            if (c) {
                ASSERT_EQ(img.at(40 + i, 56 + n), colour(0, demo::pal_ball, c)) << i << "," << n;
            }
        }
    // Sprite 4 at 72,56: four checker tiles at zoom 191 (48 of 64 lines) and shrink 11, which
    // keeps source columns 0, 2-4, 6-10, 12, 14, 15.
    static const int shrink11_columns[12] = {0, 2, 3, 4, 6, 7, 8, 9, 10, 12, 14, 15};
    for (int n = 0; n < 48; n++)
        for (int i = 0; i < 12; i++) {
            int src = n * 256 / 192;
            int c = demo::sprite_tile_pixel(demo::tile_checker, shrink11_columns[i], src & 15);
            EXPECT_EQ(img.at(72 + i, 56 + n), colour(0, demo::pal_ball, c)) << i << "," << n;
        }
    EXPECT_TRUE(near_raster(img, 84, 70));   // 12 pixels wide
    EXPECT_TRUE(near_raster(img, 75, 105));  // 48 lines high: the rest of its 64 lines is blank
    EXPECT_TRUE(near_raster(img, 48, 60));   // sprite 2 is 8 pixels wide
    EXPECT_TRUE(near_raster(img, 44, 73));   // and 16 lines high
    // Chained strip: twelve sprites side by side show the same stripes every 16 pixels.
    for (int j = 1; j < 12; j++)
        for (int x = 0; x < 16; x += 5)
            EXPECT_EQ(img.at(96 + 16 * j + x, 60), img.at(96 + x, 60)) << "strip sprite " << j;
    // Colour cycling: stripe colour c shows rainbow entry (c - 1 + F) mod 15 of the strip palette.
    for (const png_image *shot : {&img, &img2}) {
        int f = (shot == &img ? frame : later) - demo::cart_frame_offset;
        for (int x = 0; x < 16; x++) {
            int c = demo::sprite_tile_pixel(demo::tile_stripes, x, 4);
            EXPECT_EQ(shot->at(96 + x, 60), colour(0, demo::pal_strip, 1 + (c - 1 + f) % 15)) << "frame " << f << " x " << x;
        }
    }
    // Auto-animation: a colour of the eight frames, a step later the next one.
    uint32_t a = img.at(104, 88), b = img2.at(104, 88);
    int ia = -1, ib = -1;
    for (int k = 0; k < 8; k++) {
        if (a == colour(0, demo::pal_anim, k + 1))
            ia = k;
        if (b == colour(0, demo::pal_anim, k + 1))
            ib = k;
    }
    EXPECT_GE(ia, 0);
    EXPECT_EQ(ib, (ia + 1) & 7);
    // Wrapping: sprite 7 at x 504 shows its right half at the left edge; sprite 8 reaches the top.
    EXPECT_EQ(img.at(3, 88), colour(0, demo::pal_wrap, 2));
    EXPECT_EQ(img.at(300, 2), colour(0, demo::pal_wrap, 3));
    EXPECT_NE(img.at(300, 8), colour(0, demo::pal_wrap, 3));
    // The ship at its start position, red in palette bank 0.
    EXPECT_EQ(img.at(152 + 7, 112 + 8), colour(0, demo::pal_ship, 1));
}

TEST_F(DemoRun, PaletteBankSwitchesAfter128CartridgeFrames)
{
    const int frame = demo::cart_frame_offset + demo::palette_bank_frames + 20;
    run_result r = run("bank", "--frames " + std::to_string(frame + 1) + shot_arg("bank", frame));
    ASSERT_EQ(r.status, 0) << r.log;
    png_image img = load("bank", frame);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(text_mismatches(img, 1, 25, "PAL BANK 1", demo::pal_text_white), 0);
    EXPECT_EQ(img.at(152 + 7, 112 + 8), colour(1, demo::pal_ship, 1));  // green ship
    int c = demo::sprite_tile_pixel(demo::tile_ball_top, 8, 15);
    EXPECT_EQ(img.at(16 + 8, 56 + 15), colour(1, demo::pal_ball, c));   // blue ball
    EXPECT_TRUE(near_raster(img, demo::raster_probe_x, 100));
    EXPECT_EQ(img.at(demo::status_block_x, demo::status_block_y(demo::status_boots)),
              colour(0, demo::pal_text_green, 1)) << "the watchdog reset the machine";
}

TEST_F(DemoRun, ScriptedInputLightsBlocksMovesTheShipAndSendsSounds)
{
    std::string script = std::string(DEMO_TMP_DIR) + "/demo_input.txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("70-80 right\n"             // ship 11 pixels right
          "72 a\n"                    // sound command 1, frames 72-77
          "90 c\n"                    // sound command 3
          "110-115 start2+select+coin+coin2+service+test+p2up+p2d\n",
          f);
    fclose(f);
    std::string wav = std::string(DEMO_TMP_DIR) + "/demo_input.wav";
    run_result r = run("input", "--frames 120 --input " + script + " --wav " + wav + shot_arg("input", 74) +
                                    shot_arg("input", 95) + shot_arg("input", 113));
    ASSERT_EQ(r.status, 0) << r.log;
    png_image at74 = load("input", 74), at95 = load("input", 95), at113 = load("input", 113);
    if (HasFatalFailure())
        return;
    uint32_t green = colour(0, demo::pal_text_green, 1), grey = colour(0, demo::pal_text_grey, 1);
    EXPECT_EQ(at74.at(demo::p1_block_x(3), demo::input_block_y), green);  // right
    EXPECT_EQ(at74.at(demo::p1_block_x(4), demo::input_block_y), green);  // A
    EXPECT_EQ(at74.at(demo::p1_block_x(5), demo::input_block_y), grey);
    EXPECT_EQ(text_mismatches(at74, 14, 21, "01", demo::pal_text_white), 0);  // command 1
    EXPECT_EQ(text_mismatches(at74, 21, 21, "81", demo::pal_text_white), 0);  // its reply
    EXPECT_EQ(text_mismatches(at95, 14, 21, "03", demo::pal_text_white), 0);
    EXPECT_EQ(text_mismatches(at95, 21, 21, "83", demo::pal_text_white), 0);
    EXPECT_EQ(at95.at(demo::status_block_x, demo::status_block_y(demo::status_sound)), green);
    EXPECT_EQ(at95.at(163 + 7, 112 + 8), colour(0, demo::pal_ship, 1));   // ship moved 11 pixels
    const bool system_lit[8] = {false, true, true, false, true, true, true, true};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(at113.at(demo::system_block_x(k), demo::system_block_y), system_lit[k] ? green : grey) << k;
    EXPECT_EQ(at113.at(demo::p2_block_x(0), demo::input_block_y), green);
    EXPECT_EQ(at113.at(demo::p2_block_x(7), demo::input_block_y), green);
    EXPECT_EQ(at113.at(demo::p2_block_x(1), demo::input_block_y), grey);

    // The sound of the run is not silence (start-up melody, then the drum).
    struct stat st;
    ASSERT_EQ(stat(wav.c_str(), &st), 0);
    FILE *w = fopen(wav.c_str(), "rb");
    ASSERT_NE(w, nullptr);
    std::vector<int16_t> samples((size_t)st.st_size / 2);
    size_t got = fread(samples.data(), 2, samples.size(), w);
    fclose(w);
    int loud = 0;
    for (size_t i = 22; i < got; i++)  // past the 44-byte header
        loud += samples[i] > 1000 || samples[i] < -1000;
    EXPECT_GT(loud, 1000) << "the WAV file holds no audible sound";
}

// Root mean square of the left channel over frames [first, last) of a 55,555 Hz WAV file.
double wav_rms(const std::vector<int16_t> &stereo, int first, int last)
{
    const double per_frame = 55555.0 / 59.185606;
    size_t a = (size_t)(first * per_frame), b = (size_t)(last * per_frame);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b && 2 * i < stereo.size(); i++, n++)
        sum += (double)stereo[2 * i] * stereo[2 * i];
    return n ? sqrt(sum / n) : 0;
}

TEST_F(DemoRun, EachSoundStartsOnItsButtonAndEnds)
{
    std::string script = std::string(DEMO_TMP_DIR) + "/demo_sounds.txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("250 c\n300 d\n350 b\n", f);  // drum, bell tone, SSG sweep; the melody is over by then
    fclose(f);
    std::string wav = std::string(DEMO_TMP_DIR) + "/demo_sounds.wav";
    run_result r = run("sounds", "--frames 420 --input " + script + " --wav " + wav);
    ASSERT_EQ(r.status, 0) << r.log;
    FILE *w = fopen(wav.c_str(), "rb");
    ASSERT_NE(w, nullptr);
    std::vector<int16_t> all(1 << 23);
    all.resize(fread(all.data(), 2, all.size(), w));
    fclose(w);
    ASSERT_GT(all.size(), 22u);
    std::vector<int16_t> stereo(all.begin() + 22, all.end());  // past the 44-byte header
    EXPECT_GT(wav_rms(stereo, 40, 120), 1000) << "start-up melody";
    EXPECT_LT(wav_rms(stereo, 225, 249), 50) << "silence before the drum";
    EXPECT_GT(wav_rms(stereo, 250, 256), 1000) << "ADPCM-A drum";
    EXPECT_LT(wav_rms(stereo, 280, 299), 50) << "the drum ends";
    EXPECT_GT(wav_rms(stereo, 300, 306), 800) << "ADPCM-B tone";
    EXPECT_GT(wav_rms(stereo, 350, 356), 2000) << "SSG sweep";
    EXPECT_LT(wav_rms(stereo, 400, 419), 50) << "everything ends";
}

} // namespace
