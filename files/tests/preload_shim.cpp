// Preloaded (LD_PRELOAD) into the program or kelvane_translate, to stand for what a
// process meets outside the tests. KELVANE_SHIM chooses:
//   profiler       a sampling profiler: a SIGPROF handler and a 1 ms timer of CPU time,
//                  set before main; "[profiler] N ticks" on stderr at exit
//   no-dev-null    a bare /dev: /dev/null cannot be opened
//   thread         a thread that takes every signal, as a library's may, takes SIGUSR1
//                  sent while the main thread creates a .png temporary file
//   rename-signal  SIGTERM to the process right after its fifth rename
//   abort, segv    a crash right after a .png file is flushed to disk
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool mode(const char* name)
{
    const char* chosen = std::getenv("KELVANE_SHIM");
    return chosen && std::strcmp(chosen, name) == 0;
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool ends_with(const char* text, const char* end)
{
    size_t t = std::strlen(text), e = std::strlen(end);
    return t >= e && std::strcmp(text + t - e, end) == 0;
}

// ---- profiler ----

std::atomic<int> ticks;

void on_tick(int)
{
    ticks++;
}

__attribute__((constructor)) void start_profiler()
{
    if (!mode("profiler"))
        return;
    struct sigaction action = {};
    action.sa_handler = on_tick;
    action.sa_flags = SA_RESTART;
    sigaction(SIGPROF, &action, nullptr);
    const itimerval every_ms = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_PROF, &every_ms, nullptr);
}

__attribute__((destructor)) void report_profiler()
{
    if (mode("profiler"))
        std::fprintf(stderr, "[profiler] %d ticks\n", ticks.load());
}

// ---- no-dev-null ----

bool refused(const char* path)
{
    if (!mode("no-dev-null") || !path || std::strcmp(path, "/dev/null") != 0)
        return false;
    errno = ENOENT;
    return true;
}

mode_t mode_argument(int flags, va_list args)
{
    return flags & (O_CREAT | O_TMPFILE) ? mode_t(va_arg(args, unsigned)) : 0;
}

// ---- thread ----

std::atomic<int> helper_signals;

// Started with every signal blocked (by the main thread's mask), it opens them all
// while it waits: a signal sent before it waits is taken then.
void* helper(void*)
{
    sigset_t none;
    sigemptyset(&none);
    for (;;) {
        sigsuspend(&none);  // returns once a handler has run on this thread
        helper_signals++;
    }
    return nullptr;
}

// Sent to the process while the main thread blocks every signal: the helper is the
// only thread to take it. Waits until its handler has run there.
void signal_through_helper()
{
    static pthread_t thread;
    static bool started = pthread_create(&thread, nullptr, helper, nullptr) == 0;
    if (!started)
        return;
    const int before = helper_signals;
    kill(getpid(), SIGUSR1);
    for (int waited_ms = 0; helper_signals == before && waited_ms < 20000; waited_ms++)
        usleep(1000);
}

// ---- abort, segv ----

bool names_png(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0)
        return false;
    target[length] = '\0';
    return ends_with(target, ".png");
}

int* volatile nowhere = nullptr;  // a bad pointer the compiler cannot see coming

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t m = mode_argument(flags, args);
    va_end(args);
    return refused(path) ? -1 : next<int (*)(const char*, int, ...)>("open")(path, flags, m);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t m = mode_argument(flags, args);
    va_end(args);
    return refused(path) ? -1 : next<int (*)(const char*, int, ...)>("open64")(path, flags, m);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t m = mode_argument(flags, args);
    va_end(args);
    return refused(path) ? -1 : next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, m);
}

int mkostemps(char* name, int suffix_length, int flags)
{
    int fd = next<int (*)(char*, int, int)>("mkostemps")(name, suffix_length, flags);
    if (fd >= 0 && mode("thread") && ends_with(name, ".png"))
        signal_through_helper();
    return fd;
}

int rename(const char* from, const char* to)
{
    static int renames;
    int result = next<int (*)(const char*, const char*)>("rename")(from, to);
    if (mode("rename-signal") && ++renames == 5)
        kill(getpid(), SIGTERM);
    return result;
}

int fsync(int fd)
{
    int result = next<int (*)(int)>("fsync")(fd);
    if ((mode("abort") || mode("segv")) && names_png(fd)) {
        if (mode("abort"))
            std::abort();
        *nowhere = 1;
    }
    return result;
}

}  // extern "C"
