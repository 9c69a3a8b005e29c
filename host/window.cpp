// The interactive side: SDL window, renderer and texture, audio queue, keyboard and
// game controllers, and pacing to the machine's 59.185606 frames per second.
#include <SDL2/SDL.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "host/host_internal.h"
#include "machine/machine.h"

namespace {


struct window_state {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    SDL_AudioDeviceID audio_device;
    SDL_GameController* pads[2];
    uint64_t next_deadline;
    int fullscreen;
    long trace_count;
    int open;
    int display_lost;  // nothing is asked of the display again
    int audio_tried;  // the device is opened by the first queued samples, so --mute never opens it
};

window_state win;

void pad_read(SDL_GameController* pad, uint8_t* bits, uint8_t* start, uint8_t* coin,
              uint8_t* select)
{
    auto button = [pad](SDL_GameControllerButton b) {
        return uint8_t(SDL_GameControllerGetButton(pad, b) ? 1 : 0);
    };
    pad_snapshot s;
    s.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    s.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    s.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    s.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    s.a = button(SDL_CONTROLLER_BUTTON_A);
    s.b = button(SDL_CONTROLLER_BUTTON_B);
    s.x = button(SDL_CONTROLLER_BUTTON_X);
    s.y = button(SDL_CONTROLLER_BUTTON_Y);
    s.start = button(SDL_CONTROLLER_BUTTON_START);
    s.back = button(SDL_CONTROLLER_BUTTON_BACK);
    s.left_shoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    s.stick_x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    s.stick_y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    pad_map(&s, bits, start, coin, select);
}

void pad_added(int device_index)
{
    int slot = !win.pads[0] ? 0 : !win.pads[1] ? 1 : -1;
    if (slot < 0)
        return;  // two players already
    win.pads[slot] = SDL_GameControllerOpen(device_index);
    if (win.pads[slot]) {
        const char* name = SDL_GameControllerName(win.pads[slot]);
        fprintf(stderr, "gamepad: %s is player %d\n", name ? name : "(unnamed controller)", slot + 1);
    }
}

void pad_removed(SDL_JoystickID id)
{
    for (SDL_GameController*& pad : win.pads) {
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
}

// Returns 0 when the user asked to quit.
int handle_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            return 0;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                return 0;
            break;
        case SDL_SYSWMEVENT:
            display_note(event.syswm.msg);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE)
                return 0;
            if (event.key.keysym.sym == SDLK_F11) {
                win.fullscreen = !win.fullscreen;
                SDL_SetWindowFullscreen(win.window, win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            pad_added(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            pad_removed(event.cdevice.which);
            break;
        default:
            break;
        }
    }
    return !display_window_gone();  // destroyed from outside: a quit
}

void present(const uint32_t* pixels)
{
    SDL_UpdateTexture(win.texture, nullptr, pixels, FRAME_WIDTH * 4);
    SDL_RenderClear(win.renderer);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(win.renderer, &w, &h) != 0)
        w = h = 0;
    SDL_Rect dst = {0, 0, w, h};
    if (win.fullscreen && w > 0 && h > 0) {
        screen_rect box = fullscreen_box(w, h);
        dst = {box.x, box.y, box.w, box.h};
    }
    if (getenv("NG_WINDOW_TRACE") && win.trace_count++ == 0)
        fprintf(stderr, "[window] output %dx%d dst %d,%d %dx%d fullscreen=%d\n", w, h, dst.x, dst.y,
                dst.w, dst.h, win.fullscreen);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &dst);
    SDL_RenderPresent(win.renderer);
}

// One delay per frame towards the next deadline; more than a tenth of a second
// behind, the schedule restarts from now instead of running frames back to back.
void pace()
{
    uint64_t f = SDL_GetPerformanceFrequency();
    uint64_t period = uint64_t(double(f) / FRAMES_PER_SECOND);
    win.next_deadline += period;
    uint64_t now = SDL_GetPerformanceCounter();
    if (win.next_deadline > now)
        SDL_Delay(Uint32((win.next_deadline - now) * 1000 / f));
    else if (now - win.next_deadline > f / 10)
        win.next_deadline = now;
}

// Opened on first use: a muted run queues nothing and so never wakes the audio system.
void open_audio()
{
    win.audio_tried = 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want = {};
        want.freq = AUDIO_SAMPLE_RATE;
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = 1024;
        win.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (win.audio_device == 0)
        fprintf(stderr, "warning: no sound: %s\n", SDL_GetError());
}

// With no display SDL falls back to a driver that draws nowhere, and the run would play
// unseen. That counts as no window unless the driver was chosen on purpose (the tests
// choose "dummy" through SDL_VIDEODRIVER).
int only_invisible_driver()
{
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen)
        return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

int open_on_display(const char* title, int scale, int fullscreen)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "error: SDL_Init: %s\n", SDL_GetError());
        return -1;
    }
    if (only_invisible_driver()) {
        fprintf(stderr, "error: no display to open a window on; use --headless to run without one\n");
        SDL_Quit();
        return -1;
    }
    win.fullscreen = fullscreen;
    if (fullscreen)
        win.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 0, 0,
                                      SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE);
    else
        win.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      scale * FRAME_WIDTH, scale * FRAME_HEIGHT,
                                      SDL_WINDOW_RESIZABLE);
    if (!win.window) {
        fprintf(stderr, "error: SDL_CreateWindow: %s\n", SDL_GetError());
        SDL_Quit();
        return -1;
    }
    display_watch(win.window);
    win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED);
    if (!win.renderer) {
        fprintf(stderr, "warning: accelerated renderer unavailable (%s); trying software\n",
                SDL_GetError());
        win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
        if (!win.renderer)
            win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    }
    if (!win.renderer) {
        fprintf(stderr, "error: SDL_CreateRenderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(win.window);
        win.window = nullptr;
        SDL_Quit();
        return -1;
    }
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH, FRAME_HEIGHT);
    if (!win.texture) {
        fprintf(stderr, "error: SDL_CreateTexture: %s\n", SDL_GetError());
        SDL_DestroyRenderer(win.renderer);
        SDL_DestroyWindow(win.window);
        win.renderer = nullptr;
        win.window = nullptr;
        SDL_Quit();
        return -1;
    }
    display_watch(win.window);  // the renderer may have made the window anew
    win.next_deadline = SDL_GetPerformanceCounter();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        fprintf(stderr, "warning: no gamepads: %s\n", SDL_GetError());
    win.open = 1;
    return 0;
}

}  // namespace

int window_open(const char* title, int scale, int fullscreen)
{
    // The encoder runs already: a display lost while the window is made must end it and
    // remove its file, which neither Xlib's own handler nor a crash in the GL driver does.
    display_open_begin();
    int result = open_on_display(title, scale, fullscreen);
    display_open_end();
    return result;
}

namespace {

int frame_on_display(const uint32_t* pixels, input_state* input)
{
    if (!handle_events())
        return 0;
    keyboard_map(SDL_GetKeyboardState(nullptr), input);
    if (win.pads[0])
        pad_read(win.pads[0], &input->bytes[INPUT_P1], &input->bytes[INPUT_P1_START],
                 &input->bytes[INPUT_COIN1], &input->bytes[INPUT_P1_SELECT]);
    if (win.pads[1])
        pad_read(win.pads[1], &input->bytes[INPUT_P2], &input->bytes[INPUT_P2_START],
                 &input->bytes[INPUT_COIN2], &input->bytes[INPUT_P2_SELECT]);
    if (pixels)
        present(pixels);
    pace();
    return 1;
}

}  // namespace

int window_frame(const uint32_t* pixels, input_state* input)
{
    if (win.display_lost)
        return 0;
    // A lost display comes back here: the run ends as at a quit, its outputs finished.
    std::jmp_buf lost;
    if (setjmp(lost)) {
        win.display_lost = 1;
        fprintf(stderr, "error: the display was lost; the run ends here\n");
        return 0;
    }
    display_return_to(&lost);
    int go_on = frame_on_display(pixels, input);
    display_return_to(nullptr);
    return go_on;
}

void audio_queue(const int16_t* samples, int frames)
{
    if (!win.audio_tried)
        open_audio();
    if (win.audio_device == 0)
        return;
    int silence = audio_silence_bytes(SDL_GetQueuedAudioSize(win.audio_device));
    if (silence < 0)
        return;  // far enough ahead: drop this frame's samples
    if (silence > 0) {
        static const uint8_t zeros[6660] = {};
        SDL_QueueAudio(win.audio_device, zeros, Uint32(silence));
    }
    SDL_QueueAudio(win.audio_device, samples, Uint32(frames) * 4);
    SDL_PauseAudioDevice(win.audio_device, 0);
}

int window_close()
{
    if (!win.open)
        return 0;
    if (!win.display_lost)
        display_check_window();  // it may have been destroyed since the last frame
    if (win.display_lost || display_window_gone()) {
        // Only the sound device is closed: every other part would call on a display that
        // is gone, or on a window that is, and Xlib would end the program.
        if (win.audio_device != 0)
            SDL_CloseAudioDevice(win.audio_device);
        const int lost = win.display_lost;
        win = {};
        return lost ? -1 : 0;
    }
    for (SDL_GameController*& pad : win.pads) {
        if (pad)
            SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    if (win.audio_device != 0)
        SDL_CloseAudioDevice(win.audio_device);
    SDL_DestroyTexture(win.texture);
    SDL_DestroyRenderer(win.renderer);
    SDL_DestroyWindow(win.window);
    win = {};
    SDL_Quit();
    return 0;
}
