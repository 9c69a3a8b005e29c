// The window's X11 side: Xlib ends the program on an error about a window that was
// destroyed from outside, and on a lost connection to the display, before any output
// is finished. Its handlers here make the first a quit and take the run back to the
// frame loop on the second.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include "files/files.h"
#include "host/host_internal.h"

namespace {

struct display_state {
    Display* display;  // null unless the window is on X
    Window window;
    int (*earlier_error_handler)(Display*, XErrorEvent*);
    int window_gone;
    std::jmp_buf* back;  // where a lost connection returns to, while a frame runs
};

display_state x;

int on_x_error(Display* display, XErrorEvent* error)
{
    // Once the window is gone, every request about it and what hangs on it fails.
    const bool no_such_window = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                                error->resourceid == x.window;
    if (display == x.display && (x.window_gone || no_such_window)) {
        x.window_gone = 1;
        return 0;
    }
    return x.earlier_error_handler ? x.earlier_error_handler(display, error) : 0;
}

// Xlib ends the program when this returns. Within a frame, the run goes back to the
// frame loop and ends there as at a quit, with no more calls on the display; elsewhere
// (while the window opens or closes) what is unfinished is removed.
int on_io_error(Display* display)
{
    if (display == x.display && x.back) {
        std::jmp_buf* back = x.back;
        x.back = nullptr;
        std::longjmp(*back, 1);
    }
    host_kill_encoder_now();
    output_discard_all_now();
    std::fprintf(stderr, "error: the display was lost\n");
    std::exit(1);
}

}  // namespace

void display_watch(SDL_Window* window)
{
    x = display_state{};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
    x.earlier_error_handler = XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_io_error);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the window's DestroyNotify
}

void display_note(const SDL_SysWMmsg* message)
{
    if (x.display && message->subsystem == SDL_SYSWM_X11) {
        const XEvent& event = message->msg.x11.event;
        if (event.type == DestroyNotify && event.xdestroywindow.window == x.window)
            x.window_gone = 1;
    }
}

int display_window_gone()
{
    return x.window_gone;
}

void display_return_to(std::jmp_buf* back)
{
    x.back = back;
}
