// The window side against a recording fake of the SDL calls it makes: the order of
// the start-up calls and their messages, event handling, presenting, pacing and the
// audio queue. window.cpp is compiled into this test, so no real SDL is linked.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <deque>
#include <string>
#include "host/host_internal.h"

namespace {

// What the fake SDL answers, and what it was asked.
struct fake_sdl {
    // Every line ends in a newline, so a test can compare the whole string and check order,
    // arguments and the absence of extra calls at once. Fakes that only answer a query, such as
    // the clock, the keyboard state or the queued size, leave no line.
    std::string calls;  // one line per call
    // Nonzero makes the matching call fail, except renderer_failures, which is a countdown: that
    // many SDL_CreateRenderer calls fail before one succeeds. With 2 the third attempt works; with
    // 3 the accelerated, software and default attempts all fail.
    int fail_init, fail_window, renderer_failures, fail_texture, fail_audio_init, fail_audio_open,
        fail_pads;
    int output_w, output_h;
    // The clock stands still unless a test moves counter; SDL_Delay only logs and does not advance
    // it. Deadlines can therefore be worked out exactly.
    uint64_t counter, frequency;
    // Set by the test and not raised by SDL_QueueAudio, so two audio_queue calls in a row see the
    // same fill level.
    uint32_t queued;
    std::deque<SDL_Event> events;
    // Indexed by device index; a null entry stands for a controller that reports no name.
    const char* pad_names[8];
    uint8_t keys[SDL_NUM_SCANCODES];
    const char* video_driver;  // what SDL_GetCurrentVideoDriver answers
    int window_gone;           // what the X11 side finds when it asks
};
// One instance is shared by all the fakes, because the SDL functions are plain C functions with no
// place to carry a test's own state.
fake_sdl sdl;

// Only the addresses matter: they are handed out as SDL's opaque handles and are never read as the
// SDL types. The pads form one array so that a handle can be turned back into its index.
char window_object, renderer_object, texture_object, pad_objects[8];

void log_call(const std::string& line)
{
    sdl.calls += line + "\n";
}

// Takes a handle made by SDL_GameControllerOpen and recovers the device index by pointer
// subtraction: &pad_objects[2] gives 2. Any other pointer would give a meaningless index.
int pad_index(SDL_GameController* pad)
{
    return int((char*)pad - pad_objects);
}

}  // namespace

extern "C" {

int SDL_Init(Uint32 flags) { log_call("Init " + std::to_string(flags)); return sdl.fail_init ? -1 : 0; }
int SDL_InitSubSystem(Uint32 flags)
{
    log_call("InitSubSystem " + std::to_string(flags));
    // The window side starts two subsystems this way, audio and game controllers, and each has its
    // own failure flag; whatever is not audio counts as the controllers.
    if (flags == SDL_INIT_AUDIO)
        return sdl.fail_audio_init ? -1 : 0;
    return sdl.fail_pads ? -1 : 0;
}
const char* SDL_GetError(void) { return "fake reason"; }
const char* SDL_GetCurrentVideoDriver(void) { return sdl.video_driver; }
void SDL_Quit(void) { log_call("Quit"); }
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    log_call(std::string("CreateWindow ") + title + " " + std::to_string(x) + " " + std::to_string(y) +
             " " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(flags));
    return sdl.fail_window ? nullptr : (SDL_Window*)&window_object;
}
SDL_Renderer* SDL_CreateRenderer(SDL_Window*, int index, Uint32 flags)
{
    log_call("CreateRenderer " + std::to_string(index) + " " + std::to_string(flags));
    // Uses up one failure per attempt, which lets a case choose how far down the list of fallback
    // renderers the start-up has to go.
    if (sdl.renderer_failures > 0) {
        sdl.renderer_failures--;
        return nullptr;
    }
    return (SDL_Renderer*)&renderer_object;
}
SDL_Texture* SDL_CreateTexture(SDL_Renderer*, Uint32 format, int access, int w, int h)
{
    log_call("CreateTexture " + std::to_string(format) + " " + std::to_string(access) + " " +
             std::to_string(w) + "x" + std::to_string(h));
    return sdl.fail_texture ? nullptr : (SDL_Texture*)&texture_object;
}
Uint64 SDL_GetPerformanceCounter(void) { return sdl.counter; }
Uint64 SDL_GetPerformanceFrequency(void) { return sdl.frequency; }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* want,
                                      SDL_AudioSpec* obtained, int changes)
{
    log_call(std::string("OpenAudioDevice ") + (device ? device : "null") + " " + std::to_string(capture) +
             " " + std::to_string(want->freq) + " " + std::to_string(want->format) + " " +
             std::to_string(want->channels) + " " + std::to_string(want->samples) + " " +
             (want->callback ? "callback" : "queue") + " " + (obtained ? "obtained" : "null") + " " +
             std::to_string(changes));
    // SDL device ids are nonzero and 0 means failure, which is also how window.cpp tells that it
    // has no device. The 7 then shows up in the later queue, pause and close lines.
    return sdl.fail_audio_open ? 0 : 7;
}
Uint32 SDL_GetQueuedAudioSize(SDL_AudioDeviceID) { return sdl.queued; }
int SDL_QueueAudio(SDL_AudioDeviceID dev, const void* data, Uint32 len)
{
    const uint8_t* bytes = (const uint8_t*)data;
    // Stays 1 only while each byte seen is zero, so padding can be told from samples in the log. A
    // zero-length call is tagged as silence too, and so are samples that are all zero.
    int zero = 1;
    for (Uint32 i = 0; i < len; i++)
        zero &= bytes[i] == 0;
    log_call("QueueAudio " + std::to_string(dev) + " " + std::to_string(len) + (zero ? " silence" : ""));
    return 0;
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause)
{
    log_call("PauseAudioDevice " + std::to_string(dev) + " " + std::to_string(pause));
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { log_call("CloseAudioDevice " + std::to_string(dev)); }
int SDL_PollEvent(SDL_Event* event)
{
    // An empty queue returns 0, which ends the polling loop in handle_events. Events that a frame
    // does not poll stay here for the test to count.
    if (sdl.events.empty())
        return 0;
    *event = sdl.events.front();
    sdl.events.pop_front();
    return 1;
}
int SDL_SetWindowFullscreen(SDL_Window*, Uint32 flags)
{
    log_call("SetWindowFullscreen " + std::to_string(flags));
    return 0;
}
SDL_GameController* SDL_GameControllerOpen(int index)
{
    log_call("GameControllerOpen " + std::to_string(index));
    return (SDL_GameController*)&pad_objects[index];
}
const char* SDL_GameControllerName(SDL_GameController* pad) { return sdl.pad_names[pad_index(pad)]; }
// The joystick is the same pointer under another type, so SDL_JoystickInstanceID can cast it back
// and find the index.
SDL_Joystick* SDL_GameControllerGetJoystick(SDL_GameController* pad) { return (SDL_Joystick*)pad; }
SDL_JoystickID SDL_JoystickInstanceID(SDL_Joystick* joystick)
{
    // The offset keeps instance ids apart from device indices: device 0 has id 100. As in SDL, the
    // added event carries a device index and the removed event an instance id, so mixing them up
    // would find no pad.
    return 100 + pad_index((SDL_GameController*)joystick);
}
void SDL_GameControllerClose(SDL_GameController* pad)
{
    log_call("GameControllerClose " + std::to_string(pad_index(pad)));
}
// The stick rests at its centre, so the directions and buttons a test sees come from
// SDL_GameControllerGetButton alone.
Sint16 SDL_GameControllerGetAxis(SDL_GameController*, SDL_GameControllerAxis) { return 0; }
Uint8 SDL_GameControllerGetButton(SDL_GameController* pad, SDL_GameControllerButton button)
{
    // Controller 0 holds A, controller 1 holds Start.
    return (pad_index(pad) == 0 && button == SDL_CONTROLLER_BUTTON_A) ||
           (pad_index(pad) == 1 && button == SDL_CONTROLLER_BUTTON_START);
}
const Uint8* SDL_GetKeyboardState(int*) { return sdl.keys; }
int SDL_UpdateTexture(SDL_Texture*, const SDL_Rect* rect, const void*, int pitch)
{
    log_call(std::string("UpdateTexture ") + (rect ? "rect" : "all") + " " + std::to_string(pitch));
    return 0;
}
int SDL_RenderClear(SDL_Renderer*) { log_call("RenderClear"); return 0; }
int SDL_GetRendererOutputSize(SDL_Renderer*, int* w, int* h)
{
    *w = sdl.output_w;
    *h = sdl.output_h;
    return 0;
}
// Reads dst without a null check. That holds because present passes the address of its own
// rectangle, even when the picture fills the output.
int SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect* src, const SDL_Rect* dst)
{
    log_call(std::string("RenderCopy ") + (src ? "part" : "all") + " " + std::to_string(dst->x) + "," +
             std::to_string(dst->y) + " " + std::to_string(dst->w) + "x" + std::to_string(dst->h));
    return 0;
}
void SDL_RenderPresent(SDL_Renderer*) { log_call("RenderPresent"); }
void SDL_Delay(Uint32 ms) { log_call("Delay " + std::to_string(ms)); }
void SDL_DestroyTexture(SDL_Texture*) { log_call("DestroyTexture"); }
void SDL_DestroyRenderer(SDL_Renderer*) { log_call("DestroyRenderer"); }
void SDL_DestroyWindow(SDL_Window*) { log_call("DestroyWindow"); }

}  // extern "C"

// The X11 side is not under test here: SDL runs on no window system.
void display_open_begin() { log_call("display_open_begin"); }
void display_open_end() { log_call("display_open_end"); }
void display_watch(SDL_Window*) { log_call("display_watch"); }
void display_note(const SDL_SysWMmsg*) {}
void display_check_window() { log_call("display_check_window"); }
// Asked at the end of handle_events and again in window_close; it leaves no line, so only
// display_check_window shows in the log that the close looked at the window.
int display_window_gone() { return sdl.window_gone; }
// Does nothing with the jump buffer, so the setjmp branch in window_frame is not entered in these
// tests and display_lost stays 0.
void display_return_to(std::jmp_buf*) {}

namespace {

// Puts SDL constants into the expected text as decimal numbers, the same form in which the fakes
// log them.
std::string n(uint32_t value)
{
    return std::to_string(value);
}

// Resets the fake around each test, but not the state held inside window.cpp. That is cleared by
// window_close, so a test that opens a window successfully has to close it before the next one
// starts.
class window : public ::testing::Test {
protected:
    // Besides running before each test, this is called by hand at the top of the table loops, so
    // that one case's log, flags and environment do not reach the next.
    void SetUp() override
    {
        // Value initialisation zeroes the flags, key states and pad names and empties the log and
        // the event queue, so by default each call succeeds.
        sdl = fake_sdl();
        sdl.frequency = 1000000;  // a period of 16,896 counts
        sdl.counter = 5000;
        sdl.output_w = 640;
        sdl.output_h = 448;
        // A driver that draws on a screen, so only_invisible_driver lets the start-up continue
        // unless a case names another one.
        sdl.video_driver = "x11";
        // Both variables are read by window.cpp through getenv; values inherited from the shell
        // would add a trace line or count as a driver chosen on purpose.
        unsetenv("NG_WINDOW_TRACE");
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override
    {
        unsetenv("NG_WINDOW_TRACE");
        unsetenv("SDL_VIDEODRIVER");
    }

    static SDL_Event key(SDL_Keycode sym)
    {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    }
    // The meaning of which depends on the type: a device index for an added controller, an
    // instance id (100 plus the index) for a removed one.
    static SDL_Event pad_event(Uint32 type, Sint32 which)
    {
        SDL_Event e = {};
        e.type = type;
        e.cdevice.which = which;
        return e;
    }
};

TEST_F(window, open_in_order_and_close_in_order)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(window_open("Title", 3, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string centred = n(SDL_WINDOWPOS_CENTERED);
    // The X11 side is ready before SDL's first connection, and knows the window before
    // the renderer is made and again after (the renderer may make it anew).
    EXPECT_EQ(sdl.calls,
              "display_open_begin\n"
              "Init " + n(SDL_INIT_VIDEO) + "\n" +
              "CreateWindow Title " + centred + " " + centred + " 960x672 " + n(SDL_WINDOW_RESIZABLE) + "\n" +
              "display_watch\n"
              "CreateRenderer -1 " + n(SDL_RENDERER_ACCELERATED) + "\n" +
              "CreateTexture " + n(SDL_PIXELFORMAT_ARGB8888) + " " + n(SDL_TEXTUREACCESS_STREAMING) +
              " 320x224\n" +
              "display_watch\n" +
              "InitSubSystem " + n(SDL_INIT_GAMECONTROLLER) + "\n" +
              "display_open_end\n");

    // The audio device opens with the first samples queued, never before.
    sdl.calls.clear();
    int16_t samples[8] = {};
    audio_queue(samples, 2);
    audio_queue(samples, 2);
    // Compares only what comes before the first QueueAudio line: the amount of padding is the
    // subject of the floor and ceiling test. The search after it shows that the second audio_queue
    // call did not open the device again.
    EXPECT_EQ(sdl.calls.substr(0, sdl.calls.find("QueueAudio")),
              "InitSubSystem " + n(SDL_INIT_AUDIO) + "\n" +
              "OpenAudioDevice null 0 55555 " + n(AUDIO_S16LSB) + " 2 1024 queue null 0\n");
    EXPECT_EQ(sdl.calls.find("OpenAudioDevice", sdl.calls.find("QueueAudio")), std::string::npos);

    sdl.calls.clear();
    sdl.pad_names[2] = "Pad Two";
    // Device 2 lands in slot 0 because slots are filled in order of arrival, hence player 1 in the
    // message and index 2 in the close line below.
    sdl.events.push_back(pad_event(SDL_CONTROLLERDEVICEADDED, 2));
    input_state input = {};
    testing::internal::CaptureStderr();
    // Null pixels skip present, but events, input and pacing still run and the frame still returns
    // 1.
    ASSERT_EQ(window_frame(nullptr, &input), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamepad: Pad Two is player 1\n");
    sdl.calls.clear();
    window_close();
    // The texture goes before its renderer, the renderer before its window, and SDL_Quit comes
    // last, once nothing made by SDL is still in use.
    EXPECT_EQ(sdl.calls, "display_check_window\nGameControllerClose 2\nCloseAudioDevice 7\nDestroyTexture\n"
                         "DestroyRenderer\nDestroyWindow\nQuit\n");

    // A muted run queues nothing, so the audio system is never touched.
    sdl.calls.clear();
    // Opening again works because window_close resets the whole state, including audio_tried; left
    // set, it would keep the device from being opened in a later run.
    ASSERT_EQ(window_open("Title", 3, 0), 0);
    ASSERT_EQ(window_frame(nullptr, &input), 1);
    window_close();
    EXPECT_EQ(sdl.calls.find("AUDIO"), std::string::npos);
    EXPECT_EQ(sdl.calls.find("Audio"), std::string::npos);
}

TEST_F(window, audio_that_cannot_open_warns_once_and_the_run_goes_on)
{
    // The two ways to end up without a device: the subsystem does not start, so no open is
    // attempted, or it starts and the open returns 0. Both leave audio_device at 0 and share one
    // warning.
    struct { int fail_audio_init, fail_audio_open; std::string calls; } cases[] = {
        {1, 0, "InitSubSystem " + n(SDL_INIT_AUDIO) + "\n"},
        {0, 1, "InitSubSystem " + n(SDL_INIT_AUDIO) + "\nOpenAudioDevice null 0 55555 " + n(AUDIO_S16LSB) +
                   " 2 1024 queue null 0\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        sdl.fail_audio_init = c.fail_audio_init;
        sdl.fail_audio_open = c.fail_audio_open;
        ASSERT_EQ(window_open("T", 1, 0), 0);
        sdl.calls.clear();
        int16_t samples[8] = {};
        testing::internal::CaptureStderr();
        audio_queue(samples, 2);
        audio_queue(samples, 2);  // tried once: no second warning, nothing queued
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: no sound: fake reason\n");
        EXPECT_EQ(sdl.calls, c.calls);
        // Clears audio_tried, without which the second case would neither try to open the device
        // nor warn.
        window_close();
    }
}

TEST_F(window, start_up_failures_and_warnings)
{
    std::string fs = n(SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE);
    const std::string no_display =
        "error: no display to open a window on; use --headless to run without one\n";
    // calls_tail is used in two ways: for a failed start it must be the end of the log, just
    // before display_open_end, while for a successful one it only has to occur somewhere in it.
    struct {
        int fail_init, fail_window, renderer_failures, fail_texture, fail_pads;
        const char *driver, *chosen;  // the driver SDL runs, and SDL_VIDEODRIVER
        int result;
        std::string messages, calls_tail;
    } cases[] = {
        {1, 0, 0, 0, 0, "x11", nullptr, -1, "error: SDL_Init: fake reason\n", "Init 32\n"},
        {0, 1, 0, 0, 0, "x11", nullptr, -1, "error: SDL_CreateWindow: fake reason\n", " 0x0 " + fs + "\nQuit\n"},
        {0, 0, 3, 0, 0, "x11", nullptr, -1,
         "warning: accelerated renderer unavailable (fake reason); trying software\n"
         "error: SDL_CreateRenderer: fake reason\n",
         "CreateRenderer -1 " + n(SDL_RENDERER_ACCELERATED) + "\nCreateRenderer -1 " +
             n(SDL_RENDERER_SOFTWARE) + "\nCreateRenderer -1 0\nDestroyWindow\nQuit\n"},
        {0, 0, 0, 1, 0, "x11", nullptr, -1, "error: SDL_CreateTexture: fake reason\n",
         " 320x224\nDestroyRenderer\nDestroyWindow\nQuit\n"},
        {0, 0, 2, 0, 1, "x11", nullptr, 0,
         "warning: accelerated renderer unavailable (fake reason); trying software\n"
         "warning: no gamepads: fake reason\n",
         "CreateRenderer -1 0\nCreateTexture"},
        // No display: SDL fell back to a driver that shows nothing, which nobody chose.
        {0, 0, 0, 0, 0, "offscreen", nullptr, -1, no_display, "Init 32\nQuit\n"},
        {0, 0, 0, 0, 0, "dummy", "", -1, no_display, "Init 32\nQuit\n"},
        // Chosen on purpose, as the tests do, it is used.
        {0, 0, 0, 0, 0, "dummy", "dummy", 0, "", "CreateTexture"},
        {0, 0, 0, 0, 0, "offscreen", "offscreen", 0, "", "CreateTexture"},
    };
    for (const auto& c : cases) {
        SetUp();
        sdl.fail_init = c.fail_init;
        sdl.fail_window = c.fail_window;
        sdl.renderer_failures = c.renderer_failures;
        sdl.fail_texture = c.fail_texture;
        sdl.fail_pads = c.fail_pads;
        sdl.video_driver = c.driver;
        // Null leaves the variable unset, while an empty string is set as such. Both count as not
        // chosen, since only_invisible_driver also looks at the first character.
        if (c.chosen)
            setenv("SDL_VIDEODRIVER", c.chosen, 1);
        testing::internal::CaptureStderr();
        // Opened in fullscreen, where the scale of 2 is not used: the window is asked for as 0x0
        // with the desktop fullscreen flag, which is the text the window failure case expects.
        EXPECT_EQ(window_open("T", 2, 1), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        if (c.result == 0) {
            EXPECT_NE(sdl.calls.find(c.calls_tail), std::string::npos) << sdl.calls;
            window_close();
        } else {
            // Every way out ends the start-up on the X11 side too.
            const std::string tail = c.calls_tail + "display_open_end\n";
            // Must be fatal and come first: with a log shorter than the tail the subtraction below
            // would wrap round and substr would throw.
            ASSERT_GE(sdl.calls.size(), tail.size());
            EXPECT_EQ(sdl.calls.substr(sdl.calls.size() - tail.size()), tail);
        }
    }
}

TEST_F(window, a_window_found_gone_at_the_close_is_left_alone)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);
    int16_t samples[8] = {};
    audio_queue(samples, 2);
    sdl.calls.clear();
    sdl.window_gone = 1;  // destroyed from outside after the last frame
    // The result is 0 because only a lost display gives -1; a window that is gone counts as an
    // ordinary quit. The log then lacks the destroy calls and SDL_Quit, and only the sound device
    // is closed.
    EXPECT_EQ(window_close(), 0);
    EXPECT_EQ(sdl.calls, "display_check_window\nCloseAudioDevice 7\n");
}

TEST_F(window, quit_and_escape_end_the_frame_at_once)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    for (SDL_Event e : {quit, key(SDLK_ESCAPE)}) {
        // The F11 behind the quitting event is a marker: if it were handled, the log would hold a
        // SetWindowFullscreen line and the queue would be empty.
        sdl.events = {e, key(SDLK_F11)};
        sdl.calls.clear();
        // A held key shows whether input is still read: handle_events returns 0 before
        // keyboard_map is called, so input has to stay zero.
        sdl.keys[SDL_SCANCODE_1] = 1;
        input_state input = {};
        // Real pixels are passed so that an empty log proves the picture was held back, not that
        // there was none to show.
        uint32_t pixels[320 * 224] = {};
        EXPECT_EQ(window_frame(pixels, &input), 0);
        EXPECT_EQ(sdl.calls, "");  // nothing shown, no delay, the rest of the events left
        EXPECT_EQ(input.bytes[INPUT_P1_START], 0);
        EXPECT_EQ(sdl.events.size(), 1u);
    }
    window_close();
}

TEST_F(window, controllers_take_the_free_slots)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);
    sdl.pad_names[0] = "Pad Zero";
    sdl.pad_names[1] = nullptr;
    sdl.calls.clear();
    sdl.events = {pad_event(SDL_CONTROLLERDEVICEADDED, 0), pad_event(SDL_CONTROLLERDEVICEADDED, 1),
                  pad_event(SDL_CONTROLLERDEVICEADDED, 3)};  // the third finds no free slot
    input_state input = {};
    testing::internal::CaptureStderr();
    ASSERT_EQ(window_frame(nullptr, &input), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gamepad: Pad Zero is player 1\ngamepad: (unnamed controller) is player 2\n");
    EXPECT_EQ(sdl.calls.find("GameControllerOpen 3"), std::string::npos);
    EXPECT_EQ(input.bytes[INPUT_P1], INPUT_A);  // controller 0 holds A
    EXPECT_EQ(input.bytes[INPUT_P2_START], 1);  // controller 1 holds Start
    EXPECT_EQ(input.bytes[INPUT_P1_START], 0);

    // Player 1's controller leaves; the next one plugged in becomes player 1.
    sdl.pad_names[3] = "Pad Three";
    // Instance id 100 is device 0. The order matters: the removal frees slot 0 first, and the
    // added device 3 then takes it, while device 1 stays player 2.
    sdl.events = {pad_event(SDL_CONTROLLERDEVICEREMOVED, 100), pad_event(SDL_CONTROLLERDEVICEADDED, 3)};
    sdl.calls.clear();
    // Cleared so that the A held by the old controller in the last frame cannot be mistaken for
    // input from the new one, which holds nothing.
    input = {};
    testing::internal::CaptureStderr();
    ASSERT_EQ(window_frame(nullptr, &input), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamepad: Pad Three is player 1\n");
    // rfind with position 0 can match only at the start of the log, so this checks a prefix: the
    // close and the open come first, in that order.
    EXPECT_EQ(sdl.calls.rfind("GameControllerClose 0\nGameControllerOpen 3\n", 0), 0u) << sdl.calls;
    EXPECT_EQ(input.bytes[INPUT_P1], 0);
    window_close();
}

TEST_F(window, fullscreen_toggle_box_and_trace_line)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);
    // Only the presence of the variable is tested, so an empty value is enough to turn the trace
    // on.
    setenv("NG_WINDOW_TRACE", "", 1);
    sdl.output_w = 1280;
    sdl.output_h = 1024;
    sdl.events = {key(SDLK_F11)};
    sdl.calls.clear();
    uint32_t pixels[320 * 224] = {};
    input_state input = {};
    testing::internal::CaptureStderr();
    ASSERT_EQ(window_frame(pixels, &input), 1);
    ASSERT_EQ(window_frame(pixels, &input), 1);  // the line is printed once per run
    // The 1280x1024 output is taller than 4:3, so the box keeps the full width, is 1280 * 3 / 4 =
    // 960 high, and starts at (1024 - 960) / 2 = 32.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[window] output 1280x1024 dst 0,32 1280x960 fullscreen=1\n");
    // The pitch is 320 pixels of 4 bytes, 1280, and happens to equal the output width chosen here.
    std::string one_frame = "UpdateTexture all 1280\nRenderClear\nRenderCopy all 0,32 1280x960\nRenderPresent\n";
    // Cut at the first Delay, which ends the first of the two frames, so the toggle and one full
    // presentation are compared.
    EXPECT_EQ(sdl.calls.substr(0, sdl.calls.find("Delay")),
              "SetWindowFullscreen " + n(SDL_WINDOW_FULLSCREEN_DESKTOP) + "\n" + one_frame);

    sdl.events = {key(SDLK_F11)};  // back to a window: the picture fills the output
    sdl.calls.clear();
    ASSERT_EQ(window_frame(pixels, &input), 1);
    EXPECT_EQ(sdl.calls.substr(0, sdl.calls.find("Delay")),
              "SetWindowFullscreen 0\nUpdateTexture all 1280\nRenderClear\nRenderCopy all 0,0 1280x1024\n"
              "RenderPresent\n");
    window_close();
}

TEST_F(window, pacing_waits_catches_up_and_restarts)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);  // deadline 5000
    input_state input = {};
    sdl.calls.clear();
    window_frame(nullptr, &input);         // deadline 21,896, now 5000: 16 ms
    // The counter becomes 138,792, exactly 100,000 past the deadline. The restart needs more than
    // f / 10, so the schedule is kept and no delay is made.
    sdl.counter = 21896 + 16896 + 100000;  // next deadline 38,792: a tenth late, caught up
    window_frame(nullptr, &input);
    sdl.counter = 38792 + 16896 + 1000;    // deadline 55,688, now 1 ms late
    window_frame(nullptr, &input);
    // The counter becomes 172,585 against a deadline of 72,584, which is 100,001 late and just
    // over the limit, so the deadline is moved to 172,585.
    sdl.counter = 55688 + 16896 + 100001;  // over a tenth of a second late: restart from now
    window_frame(nullptr, &input);
    window_frame(nullptr, &input);         // one period after the restart
    // Only the first and last frames wait. Each has 16,896 counts left, and 16,896 * 1000 /
    // 1,000,000 is cut down to 16 ms. Without the restart the last frame would still be late and
    // would not wait.
    EXPECT_EQ(sdl.calls, "Delay 16\nDelay 16\n");
    window_close();
}

TEST_F(window, audio_queue_floor_and_ceiling)
{
    ASSERT_EQ(window_open("T", 1, 0), 0);
    int16_t samples[2 * 100];
    // Values from 1 to 200, none of them zero, so the samples can never be logged as silence.
    for (int i = 0; i < 200; i++)
        samples[i] = int16_t(i + 1);
    // Above the ceiling, so this call only opens the device; the opening lines are then out of the
    // way before the cases compare whole logs.
    sdl.queued = 30000;
    audio_queue(samples, 100);  // opens the device; the queue is full, so nothing goes in
    // Below 6,660 queued bytes the gap is filled with silence first: 6,656 needs 4 more. Up to and
    // including 26,640 the samples go in alone, and at 26,644 they are dropped. The 400 is 100
    // frames of two 16-bit channels.
    struct { uint32_t queued; std::string calls; } cases[] = {
        {0, "QueueAudio 7 6660 silence\nQueueAudio 7 400\nPauseAudioDevice 7 0\n"},
        {6656, "QueueAudio 7 4 silence\nQueueAudio 7 400\nPauseAudioDevice 7 0\n"},
        {6660, "QueueAudio 7 400\nPauseAudioDevice 7 0\n"},
        {26640, "QueueAudio 7 400\nPauseAudioDevice 7 0\n"},
        {26644, ""},
    };
    for (const auto& c : cases) {
        sdl.queued = c.queued;
        sdl.calls.clear();
        audio_queue(samples, 100);
        // A zero-length silence call is allowed and changes nothing.
        std::string calls = sdl.calls;
        // The line is 23 characters long with its newline, the count erased below; the two must
        // change together.
        size_t empty = calls.find("QueueAudio 7 0 silence\n");
        if (empty != std::string::npos)
            calls.erase(empty, 23);
        EXPECT_EQ(calls, c.calls) << "queued " << c.queued;
    }
    window_close();
}

}  // namespace
