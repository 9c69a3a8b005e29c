// Game controllers for real: the whole program runs its window on SDL's dummy video
// driver while this test plugs SDL virtual game controllers in and out at chosen
// frames. SDL_PollEvent is wrapped (the linker's --wrap) only to act at the start of
// each frame; everything else is the real SDL and the real program. What reached the
// game is read from the demo's screenshots: its input blocks and its ship.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/tests/png_read.h"
#include "driver/driver.h"
#include "translated/translated.h"

extern "C" int __real_SDL_PollEvent(SDL_Event* event);

namespace {

struct virtual_pad {
    SDL_Joystick* joystick;  // the test's own handle, for setting its state
    SDL_JoystickID id;
};

int frame = 0;              // host frames begun, as frame_index counts them
bool frame_begins = true;   // the next poll is the first of a frame
void (*plan)(int frame);    // what the test does at the start of each frame

}  // namespace

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event)
{
    if (frame_begins) {
        frame_begins = false;
        if (plan)
            plan(frame);
    }
    int more = __real_SDL_PollEvent(event);
    if (!more) {  // the window has taken every event: the frame goes on
        frame_begins = true;
        frame++;
    }
    return more;
}

namespace {

// A game controller with every standard button and axis, in SDL's own order, so that
// button b and axis a of the joystick are SDL_GameControllerButton b and axis a.
virtual_pad plug(const char* name)
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1;
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    virtual_pad pad = {index >= 0 ? SDL_JoystickOpen(index) : nullptr, -1};
    if (!pad.joystick) {
        ADD_FAILURE() << "cannot plug " << name << ": " << SDL_GetError();
        return pad;
    }
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    return pad;
}

void unplug(virtual_pad& pad)
{
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
            EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        }
    }
    SDL_JoystickClose(pad.joystick);
    pad = {nullptr, -1};
}

void press(virtual_pad& pad, SDL_GameControllerButton button, bool down)
{
    EXPECT_EQ(SDL_JoystickSetVirtualButton(pad.joystick, button, down ? 1 : 0), 0) << SDL_GetError();
}

void tilt(virtual_pad& pad, SDL_GameControllerAxis axis, int16_t value)
{
    EXPECT_EQ(SDL_JoystickSetVirtualAxis(pad.joystick, axis, value), 0) << SDL_GetError();
}

virtual_pad pad_a, pad_b, pad_c;

// Frame by frame: pad A as player 1, pad B as player 2, pad A unplugged, pad C
// plugged in, which must become player 1 while pad B stays player 2.
void controller_plan(int at)
{
    switch (at) {
    case 40:
        pad_a = plug("Virtual Pad A");
        tilt(pad_a, SDL_CONTROLLER_AXIS_LEFTX, 32767);  // right: the ship moves a pixel a frame
        press(pad_a, SDL_CONTROLLER_BUTTON_A, true);
        break;
    case 60:
        tilt(pad_a, SDL_CONTROLLER_AXIS_LEFTX, 0);
        press(pad_a, SDL_CONTROLLER_BUTTON_A, false);
        break;
    case 75:
        pad_b = plug("Virtual Pad B");
        press(pad_b, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
        press(pad_b, SDL_CONTROLLER_BUTTON_X, true);  // C
        break;
    case 90:
        unplug(pad_a);
        break;
    case 105:
        pad_c = plug("Virtual Pad C");
        press(pad_c, SDL_CONTROLLER_BUTTON_B, true);
        tilt(pad_c, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
        break;
    default:
        break;
    }
}

std::string shot(int at)
{
    return std::string(TEST_TMP_DIR) + "/pads_" + std::to_string(at) + ".png";
}

uint32_t text_colour(int palette)
{
    return demo::palette_argb(demo::palette_word(0, palette * 16 + 1));
}

// The input blocks of one player as a bit mask: bit b set where block b is green.
int lit_blocks(const png_image& img, int player)
{
    int mask = 0;
    for (int bit = 0; bit < 8; bit++) {
        int x = player == 1 ? demo::p1_block_x(bit) : demo::p2_block_x(bit);
        uint32_t c = img.at(x, demo::input_block_y);
        if (c == text_colour(demo::pal_text_green))
            mask |= 1 << bit;
        else
            EXPECT_EQ(c, text_colour(demo::pal_text_grey)) << "player " << player << " block " << bit;
    }
    return mask;
}

// The leftmost pixel of the ship on its middle line.
int ship_left(const png_image& img)
{
    uint32_t ship = demo::palette_argb(demo::palette_word(0, demo::pal_ship * 16 + 1));
    for (int x = 0; x < 320; x++)
        if (img.at(x, 112 + 8) == ship)
            return x;
    return -1;
}

TEST(controllers, sticks_and_buttons_reach_the_game_across_unplug_and_replug)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL drops controller presses while no window of the program has the keyboard
    // focus, and a window of the dummy driver never has it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    const int shots[] = {35, 50, 70, 85, 100, 120};
    std::vector<std::string> args = {"kelvane", "--rom-path", DEMO_ROM_DIR, "--mute", "--frames", "125"};
    for (int at : shots)
        args.push_back("--screenshot"), args.push_back(std::to_string(at) + ":" + shot(at));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    plan = controller_plan;
    testing::internal::CaptureStderr();
    int status = run_game(int(args.size()), argv.data(), &game_data, entry_table, entry_count,
                          translated_checksums, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    plan = nullptr;
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(frame, 126) << "one host frame per frame, and one at shutdown";

    // The program names each controller and its player as it arrives.
    size_t a = err.find("gamepad: Virtual Pad A is player 1\n");
    size_t b = err.find("gamepad: Virtual Pad B is player 2\n");
    size_t c = err.find("gamepad: Virtual Pad C is player 1\n");
    EXPECT_NE(a, std::string::npos) << err;
    EXPECT_NE(b, std::string::npos) << err;
    EXPECT_NE(c, std::string::npos) << err;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);

    png_image img[6];
    for (int i = 0; i < 6; i++)
        ASSERT_TRUE(png_read_rgb(shot(shots[i]).c_str(), &img[i])) << shot(shots[i]);
    const int up = 1, right = 8, button_a = 16, button_b = 32, button_c = 64;
    const struct { int p1, p2; } expected[] = {
        {0, 0},                   // 35: no controller yet
        {right | button_a, 0},    // 50: pad A, stick right and A
        {0, 0},                   // 70: released
        {0, up | button_c},       // 85: pad B is player 2
        {0, up | button_c},       // 100: pad A unplugged; pad B still player 2
        {up | button_b, up | button_c},  // 120: pad C took player 1
    };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(lit_blocks(img[i], 1), expected[i].p1) << "frame " << shots[i];
        EXPECT_EQ(lit_blocks(img[i], 2), expected[i].p2) << "frame " << shots[i];
    }
    // Twenty frames of the stick held right moved the ship twenty pixels.
    int before = ship_left(img[0]), after = ship_left(img[2]);
    ASSERT_GE(before, 0);
    EXPECT_EQ(after - before, 20);
}

}  // namespace
