// The process set-up that the program and kelvane_translate share, and the signals
// that end them with no half-made file left behind.
#include "files/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A closed descriptor fd (0-2, those below it open) held by an end of a pipe whose
// other end is closed: writes to a read end fail, and so do reads from a write end.
// A pipe needs nothing from the file system, where /dev/null may be missing (a
// container with a bare /dev). 0, or -1 with errno set.
int hold_descriptor(int fd)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    // The lowest free descriptor, fd itself, is ends[0].
    const int keep = fd == 0 ? ends[1] : ends[0];
    const int drop = fd == 0 ? ends[0] : ends[1];
    if (keep != fd) {
        if (dup2(keep, fd) < 0) {  // closes drop, which is fd
            int error = errno;
            close(ends[0]);
            close(ends[1]);
            errno = error;
            return -1;
        }
        close(keep);
    }
    if (drop != fd)
        close(drop);
    return 0;
}

void (*end_handler)(int);
void (*stop_handler)(int);
pid_t main_thread;  // the one that runs the handlers

bool is_stop_request(int sig)
{
    return sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
}

bool ends_the_process(int sig)
{
    switch (sig) {
    case SIGINT: case SIGTERM: case SIGHUP:
    case SIGQUIT: case SIGUSR1: case SIGUSR2: case SIGALRM: case SIGVTALRM: case SIGPROF:
    case SIGPWR: case SIGSYS: case SIGTRAP: case SIGXCPU: case SIGSTKFLT: case SIGIO:
    case SIGABRT: case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

// A fault of this thread's own instruction (sent by the kernel), or a signal it sent
// itself (abort, raise): the thread cannot go on, so it is taken here.
bool brought_on_itself(int sig, const siginfo_t* info)
{
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
                       sig == SIGSYS;
    return (fault && info->si_code > 0) || (info->si_code == SI_TKILL && info->si_pid == getpid());
}

extern "C" void take_signal(int sig, siginfo_t* info, void*)
{
    // The kernel gives a process's signal to any thread that does not block it, also
    // while the main thread, with every signal blocked, has created a temporary file
    // and not yet recorded it: a handler here would leave that file behind. The main
    // thread takes the signal once it unblocks.
    if (gettid() != main_thread && !brought_on_itself(sig, info)) {
        int saved = errno;
        tgkill(getpid(), main_thread, sig);
        errno = saved;
        return;
    }
    (is_stop_request(sig) ? stop_handler : end_handler)(sig);
}

}  // namespace

int start_process()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (hold_descriptor(fd) != 0) {
            // Nothing is open yet that this line could land in.
            std::fprintf(stderr, "error: cannot hold the closed descriptor %d: %s\n", fd, std::strerror(errno));
            return -1;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return 0;
}

sigset_t block_all_signals()
{
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    return old;
}

void catch_ending_signals(void (*on_end)(int), void (*on_stop)(int))
{
    end_handler = on_end;
    stop_handler = on_stop;
    main_thread = gettid();
    struct sigaction action = {};
    action.sa_sigaction = take_signal;
    sigfillset(&action.sa_mask);  // one handler at a time
    action.sa_flags = SA_SIGINFO | SA_RESTART;  // a write just goes on
    for (int sig = 1; sig <= SIGRTMAX; sig++) {
        struct sigaction before;
        if (!ends_the_process(sig) || sigaction(sig, nullptr, &before) != 0)
            continue;
        const bool siginfo = before.sa_flags & SA_SIGINFO;
        const bool ours = siginfo && before.sa_sigaction == take_signal;  // from an earlier run
        if (!ours && (siginfo || before.sa_handler != SIG_DFL))
            continue;  // ignored or handled by someone else at start-up
        sigaction(sig, &action, nullptr);
    }
}

void end_by_signal(int sig)
{
    output_discard_all_now();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns; a fault's core dump is made then too
}
