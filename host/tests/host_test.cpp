// The host's pure mappings, the WAV writer and the recording pipe (with a fake ffmpeg).
#include <gtest/gtest.h>
#include <SDL2/SDL_scancode.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "files/files.h"
#include "host/host_internal.h"
#include "host/tests/test_files.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(keyboard_map, keys_land_in_their_bytes_and_bits)
{
    struct { SDL_Scancode key; int byte; uint8_t value; } cases[] = {
        {SDL_SCANCODE_UP, INPUT_P1, INPUT_UP},      {SDL_SCANCODE_DOWN, INPUT_P1, INPUT_DOWN},
        {SDL_SCANCODE_LEFT, INPUT_P1, INPUT_LEFT},  {SDL_SCANCODE_RIGHT, INPUT_P1, INPUT_RIGHT},
        {SDL_SCANCODE_Z, INPUT_P1, INPUT_A},        {SDL_SCANCODE_X, INPUT_P1, INPUT_B},
        {SDL_SCANCODE_C, INPUT_P1, INPUT_C},        {SDL_SCANCODE_V, INPUT_P1, INPUT_D},
        {SDL_SCANCODE_1, INPUT_P1_START, 1},        {SDL_SCANCODE_2, INPUT_P2_START, 1},
        {SDL_SCANCODE_3, INPUT_P1_SELECT, 1},       {SDL_SCANCODE_5, INPUT_COIN1, 1},
        {SDL_SCANCODE_6, INPUT_COIN2, 1},           {SDL_SCANCODE_9, INPUT_SERVICE, 1},
        {SDL_SCANCODE_F2, INPUT_TEST, 1},
    };
    for (const auto& c : cases) {
        uint8_t keys[SDL_NUM_SCANCODES] = {};
        keys[c.key] = 1;
        input_state input = {};
        keyboard_map(keys, &input);
        for (int i = 0; i < INPUT_BYTES; i++)
            EXPECT_EQ(input.bytes[i], i == c.byte ? c.value : 0) << "scancode " << c.key << " byte " << i;
    }
    // Keys the map does not name press nothing; held player keys add up.
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    keys[SDL_SCANCODE_A] = keys[SDL_SCANCODE_4] = 1;
    keys[SDL_SCANCODE_UP] = keys[SDL_SCANCODE_Z] = 1;
    input_state input = {};
    keyboard_map(keys, &input);
    EXPECT_EQ(input.bytes[INPUT_P1], INPUT_UP | INPUT_A);
    for (int i = 1; i < INPUT_BYTES; i++)
        EXPECT_EQ(input.bytes[i], 0);
}

TEST(pad_map, buttons_and_stick_with_strict_threshold)
{
    struct { pad_snapshot pad; uint8_t bits, start, coin, select; } cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -20000}, INPUT_UP, 0, 0, 0},  // d-pad and stick: one bit
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12000}, 0, 0, 0, 0},         // exactly the threshold
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12001}, INPUT_UP, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12001, 12001}, INPUT_RIGHT | INPUT_DOWN, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12001, 0}, INPUT_LEFT, 0, 0, 0},
        {{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, INPUT_DOWN | INPUT_LEFT | INPUT_RIGHT, 0, 0, 0},
        {{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, INPUT_A | INPUT_B | INPUT_C | INPUT_D, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0}, 0, 1, 1, 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        uint8_t bits = 0, start = 0, coin = 0, select = 0;
        pad_map(&cases[i].pad, &bits, &start, &coin, &select);
        EXPECT_EQ(bits, cases[i].bits) << "case " << i;
        EXPECT_EQ(start, cases[i].start) << "case " << i;
        EXPECT_EQ(coin, cases[i].coin) << "case " << i;
        EXPECT_EQ(select, cases[i].select) << "case " << i;
    }
}

TEST(fullscreen_box, keeps_four_by_three)
{
    struct { int w, h; screen_rect box; } cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}},
        {1024, 768, {0, 0, 1024, 768}},
    };
    for (const auto& c : cases) {
        screen_rect r = fullscreen_box(c.w, c.h);
        EXPECT_EQ(r.x, c.box.x);
        EXPECT_EQ(r.y, c.box.y);
        EXPECT_EQ(r.w, c.box.w);
        EXPECT_EQ(r.h, c.box.h);
    }
}

TEST(audio_silence_bytes, floor_and_ceiling)
{
    struct { uint32_t queued; int result; } cases[] = {
        {26640, 0}, {26644, -1}, {6660, 0}, {6659, 0}, {6656, 4}, {0, 6660},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audio_silence_bytes(c.queued), c.result) << "queued " << c.queued;
}

TEST(wav_writer, header_and_sizes_when_headless)
{
    std::string path = std::string(::testing::TempDir()) + "sound.wav";
    unlink(path.c_str());
    ASSERT_EQ(host_init("t", 1, 0, 1, nullptr), 0);
    ASSERT_EQ(wav_open(path.c_str()), 0);
    EXPECT_EQ(host_shutdown(), 0);
    std::vector<uint8_t> f = read_file(path);
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0x03, 0xD9, 0, 0, 0x0C, 0x64, 0x03, 0,
                                4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    ASSERT_EQ(f.size(), 44u);
    EXPECT_EQ(f, std::vector<uint8_t>(header, header + 44));

    // The file appears at its path only when it is complete.
    ASSERT_EQ(wav_open(path.c_str()), 0);
    unlink(path.c_str());

    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int16_t(i * 37 - 30000);
    host_mute();
    audio_output(samples.data(), 600);
    audio_output(samples.data() + 1200, 400);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(host_shutdown(), 0);
    f = read_file(path);
    ASSERT_EQ(f.size(), 44u + 4000);
    EXPECT_EQ(le32(f, 4), 4036u);
    EXPECT_EQ(le32(f, 40), 4000u);
    for (size_t i = 0; i < samples.size(); i++)
        ASSERT_EQ(int16_t(f[44 + 2 * i] | f[45 + 2 * i] << 8), samples[i]);
}

TEST(wav_writer, unwritable_path_fails)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(wav_open("/nonexistent-dir/x.wav"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: cannot write /nonexistent-dir/x.wav: No such file or directory\n");
}

// A fake ffmpeg first on PATH records its arguments and the bytes it receives, and
// writes its output as ffmpeg does (an empty one would be a failure).
class recording : public ::testing::Test {
protected:
    // One directory per process: the test runner runs these cases side by side.
    std::string dir = std::string(::testing::TempDir()) + "fake-ffmpeg-" + std::to_string(getpid());
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    void SetUp() override
    {
        ASSERT_EQ(start_process(), 0);  // as the program starts: SIGPIPE ignored
        mkdir(dir.c_str(), 0755);
        std::string script = dir + "/ffmpeg";
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s/args'\n"
                   "grep SigIgn /proc/$$/status > '%s/ignored'\n"
                   // read by the shell itself: it blocks every signal while it forks
                   "while read -r k v; do [ \"$k\" = SigBlk: ] && echo \"$v\" > '%s/blocked'; "
                   "done < /proc/$$/status\ncat > '%s/frames'\nprintf movie > \"${a#file:}\"\n",
                dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
        fclose(f);
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
};

TEST_F(recording, exact_arguments_and_one_frame_per_call)
{
    std::string folder = dir + "/out dir";
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/my \"clip\"; 'x'.mp4";
    ASSERT_EQ(host_init("t", 1, 0, 1, path.c_str()), 0);
    std::vector<uint32_t> frame(320 * 224, 0xFF102030);
    input_state input = {};
    EXPECT_EQ(host_frame(nullptr, &input), 1);  // the first call has no frame yet
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(host_frame(frame.data(), &input), 1);
    EXPECT_EQ(host_shutdown(), 0);  // waits for the child: its files are complete now

    // The output is a temporary file beside the path, named so that ffmpeg can only
    // take it for a local file; it replaced the path when ffmpeg ended well.
    std::vector<uint8_t> args = read_file(dir + "/args");
    std::string expected =
        "-loglevel\nerror\n-xerror\n-y\n-f\nrawvideo\n-pix_fmt\nbgra\n-s\n320x224\n-r\n59.185606\n-i\n-\n"
        "-vf\nscale=640:448:flags=neighbor\n-c:v\nlibx264\n-pix_fmt\nyuv420p\n-crf\n18\n"
        "file:" + folder + "/.my \"clip\"; 'x'-XXXXXX.mp4\n";
    std::string got(args.begin(), args.end());
    ASSERT_EQ(got.size(), expected.size()) << got;
    EXPECT_EQ(got.substr(0, got.size() - 12), expected.substr(0, expected.size() - 12));
    EXPECT_EQ(got.substr(got.size() - 5), ".mp4\n");
    std::string temp = got.substr(got.rfind("file:") + 5);
    temp.pop_back();
    EXPECT_EQ(access(temp.c_str(), F_OK), -1);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    std::vector<uint8_t> bytes = read_file(dir + "/frames");
    ASSERT_EQ(bytes.size(), 3u * 286720);
    EXPECT_EQ(bytes[0], 0x30);  // blue, green, red, 255 as the pixels lie in memory
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xFF);
    // The program ignores SIGPIPE; the encoder must not inherit that.
    std::vector<uint8_t> ignored = read_file(dir + "/ignored");
    unsigned long long mask = strtoull(std::string(ignored.begin() + 7, ignored.end()).c_str(), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u);
    // Nor the signals blocked while it is started.
    std::vector<uint8_t> blocked = read_file(dir + "/blocked");
    EXPECT_EQ(strtoull(std::string(blocked.begin(), blocked.end()).c_str(), nullptr, 16), 0u);
}

TEST_F(recording, missing_ffmpeg_is_a_start_up_error)
{
    setenv("PATH", "/nonexistent-dir", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_init("t", 1, 0, 1, "x.mp4"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: cannot start ffmpeg for --record: ffmpeg not found on PATH\n");
}

}  // namespace
