// The window's X11 side: Xlib ends the program on an error about a window that was
// destroyed from outside, and on a lost connection to the display, before any output
// is finished. Its handlers here make the first a quit and take the run back to the
// frame loop on the second; while the window is made or closed, the second ends the
// run with what is unfinished removed.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <csetjmp>
#include <csignal>
#include <poll.h>
#include <unistd.h>
#include "files/files.h"
#include "host/host_internal.h"

namespace {

struct display_state {
    Display* display;  // null unless the window is on X
    Window window;
    int window_gone;
    std::jmp_buf* back;  // where a lost connection returns to, while a frame runs
};

display_state x;

// Xlib's own, for every error that is not about the window.
int (*earlier_error_handler)(Display*, XErrorEvent*);

// The fault action in place before the window began to be made.
struct sigaction earlier_fault_action;

int on_x_error(Display* display, XErrorEvent* error)
{
    // Once the window is gone, every request about it and what hangs on it fails.
    const bool no_such_window = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                                error->resourceid == x.window;
    if (display == x.display && (x.window_gone || no_such_window)) {
        x.window_gone = 1;
        return 0;
    }
    return earlier_error_handler ? earlier_error_handler(display, error) : 0;
}

// Outside a frame (while the window opens or closes) what is unfinished is removed.
// Signal-safe. _exit, not exit: the exit-time code of SDL and of the GL driver would
// call on the dead connection again, and Xlib would come back here from within exit.
[[noreturn]] void end_display_lost()
{
    host_kill_encoder_now();
    output_discard_all_now();
    static const char line[] = "error: the display was lost\n";
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(1);
}

// Xlib ends the program when this returns. Within a frame, the run goes back to the
// frame loop and ends there as at a quit, with no more calls on the display.
int on_io_error(Display* display)
{
    if (display == x.display && x.back) {
        std::jmp_buf* back = x.back;
        x.back = nullptr;
        std::longjmp(*back, 1);
    }
    end_display_lost();
}

// The server hung up: a killed server or a cut connection (signal-safe).
bool connection_closed(Display* display)
{
    pollfd connection = {ConnectionNumber(display), 0, 0};
    return poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLERR));
}

// The GL driver reads some of its replies through XCB, past Xlib: on a lost connection
// it may fault on a missing reply before Xlib sees anything. Any other fault is left
// to the earlier action, which takes the same fault again once this returns; one that
// was sent (kill) happens only once, so it is sent again.
extern "C" void on_fault(int sig, siginfo_t* info, void*)
{
    if (x.display && connection_closed(x.display))
        end_display_lost();
    sigaction(sig, &earlier_fault_action, nullptr);
    if (info->si_code <= 0)
        raise(sig);
}

}  // namespace

void display_open_begin()
{
    x = display_state{};
    // SDL keeps the handler it finds and puts it back at SDL_Quit, so one set before
    // its first connection is in place to the end, also while the window is destroyed.
    int (*earlier)(Display*, XErrorEvent*) = XSetErrorHandler(on_x_error);
    if (earlier != on_x_error)
        earlier_error_handler = earlier;
    XSetIOErrorHandler(on_io_error);
    struct sigaction guard = {};
    guard.sa_sigaction = on_fault;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGSEGV, &guard, &earlier_fault_action);
}

void display_open_end()
{
    sigaction(SIGSEGV, &earlier_fault_action, nullptr);
}

void display_watch(SDL_Window* window)
{
    x = display_state{};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    x.display = info.info.x11.display;
    x.window = info.info.x11.window;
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

void display_check_window()
{
    if (!x.display || x.window_gone)
        return;
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);  // on_x_error hears of one gone
}

int display_window_gone()
{
    return x.window_gone;
}

void display_return_to(std::jmp_buf* back)
{
    x.back = back;
}
