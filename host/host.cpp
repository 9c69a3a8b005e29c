// The host front end: headless or windowed, the ffmpeg recording pipe and the WAV file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "files/files.h"
#include "host/host_internal.h"
#include "machine/machine.h"

extern char** environ;

namespace {

const size_t frame_bytes = size_t(FRAME_WIDTH) * FRAME_HEIGHT * 4;
// The RIFF size field (36 + data bytes) must fit in 32 bits.
const uint32_t wav_data_limit = 0xFFFFFFFFu - 36;
// After a stop request, or once the run has ended, the run waits on the encoder as long
// as it works: one that shows no sign of progress for this long is stuck, and the run
// ends without it rather than hang. A slow one, on a busy machine, is waited for.
const int encoder_grace_ms = 5000;

struct front_end {
    int headless;
    int muted;
    int record_fd;            // write end of the pipe to ffmpeg, or -1
    pid_t record_pid;
    const char* record_path;  // as given; ffmpeg writes record_file's temporary file
    output_file record_file;
    int record_failed;        // a frame did not reach ffmpeg; reported already
    output_file wav_file;     // open while wav_file.temp is set
    const char* wav_path;
    uint32_t wav_data_bytes;
    int wav_full;
    int failed;               // an output could not be written whole
};

front_end host = {0, 0, -1, 0, nullptr, {}, 0, {}, nullptr, 0, 0, 0};

// The encoder while it may still write its file: the signal handler that ends the
// program at once kills and reaps it before the file is removed, or it would make
// the file again. Set and cleared with every signal blocked.
volatile pid_t live_encoder = 0;

// A stop request was made. It, and the run's end, make the encoder's pipe (encoder_pipe,
// while open) non-blocking, so that no write waits on it for good.
volatile sig_atomic_t stop_noted = 0;
volatile sig_atomic_t encoder_pipe = -1;

void report_failure(const char* path, const char* reason)
{
    fprintf(stderr, "error: cannot write %s: %s\n", printable(path).text(), reason);
    host.failed = 1;
}

void report_no_encoder(int error)
{
    fprintf(stderr, "error: cannot start ffmpeg for --record: %s\n",
            error == ENOENT ? "ffmpeg not found on PATH" : strerror(error));
}

int64_t now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Signs that the encoder is at work: its file changes, or it uses CPU time (of all its
// threads, which clock_getcpuclockid reads for another process without /proc).
struct encoder_watch {
    clockid_t cpu_clock;
    bool has_cpu_clock;  // false where the clock cannot be read: the file alone tells
    int64_t cpu_ns;
    off_t file_size;
    timespec file_time;
    int64_t last_progress_ms;
};

// Takes new readings; true when they differ from the last ones.
bool encoder_moved(encoder_watch* watch)
{
    bool moved = false;
    timespec cpu;
    if (watch->has_cpu_clock && clock_gettime(watch->cpu_clock, &cpu) == 0) {
        const int64_t ns = int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
        moved = ns != watch->cpu_ns;
        watch->cpu_ns = ns;
    }
    struct stat st;
    if (stat(host.record_file.temp, &st) == 0) {
        moved |= st.st_size != watch->file_size || st.st_mtim.tv_sec != watch->file_time.tv_sec ||
                 st.st_mtim.tv_nsec != watch->file_time.tv_nsec;
        watch->file_size = st.st_size;
        watch->file_time = st.st_mtim;
    }
    return moved;
}

encoder_watch watch_encoder(pid_t pid)
{
    encoder_watch watch = {};
    watch.has_cpu_clock = clock_getcpuclockid(pid, &watch.cpu_clock) == 0;
    encoder_moved(&watch);
    watch.last_progress_ms = now_ms();
    return watch;
}

// True once a whole grace has passed without a sign of progress; each sign restarts it.
bool encoder_stalled(encoder_watch* watch)
{
    const int64_t now = now_ms();
    if (encoder_moved(watch))
        watch->last_progress_ms = now;
    return now - watch->last_progress_ms >= encoder_grace_ms;
}

// What the encoder's grace followed, for the line that gives up on it.
const char* grace_start()
{
    return stop_noted ? "after the stop request" : "at the end of the run";
}

// Waits for the encoder to end, without reaping it: until live_encoder is cleared its
// pid stays its own. Only the run's end (or a failed start-up) waits here, so the grace
// always holds; 1 when the encoder was killed for showing no progress for a whole grace.
int wait_for_encoder(pid_t pid)
{
    encoder_watch watch = watch_encoder(pid);
    for (;;) {
        siginfo_t info = {};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0 ? errno != EINTR
                                                                             : info.si_pid != 0)
            return 0;
        if (encoder_stalled(&watch)) {
            kill(pid, SIGKILL);
            while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            return 1;
        }
        const timespec pause = {0, 10 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

// The file ffmpeg wrote, or -1 when it cannot be looked at (the commit then says why).
off_t recording_size()
{
    struct stat st;
    return stat(host.record_file.temp, &st) == 0 ? st.st_size : -1;
}

// Signal-safe: from now on no write to the encoder waits on it for good.
void stop_blocking()
{
    int fd = encoder_pipe;
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void write_wav_header(output_file* file, uint32_t data_bytes)
{
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, AUDIO_SAMPLE_RATE, data_bytes);
    output_write(file, header, sizeof header);
}

// Starts ffmpeg directly (no shell) with its standard input on a pipe whose write
// end the child does not inherit. It writes a temporary file beside the path, named
// with "file:" so that it can only be read as a local file, never as an option or a
// network address; the file replaces the path when ffmpeg has finished well.
int start_recording(const char* path)
{
    if (output_open(&host.record_file, path) != 0) {
        report_failure(path, file_error_text(errno));
        return -1;
    }
    fclose(host.record_file.file);  // ffmpeg opens it by name
    host.record_file.file = nullptr;
    char* output = (char*)malloc(strlen(host.record_file.temp) + 6);
    if (!output) {
        output_discard(&host.record_file);
        report_no_encoder(ENOMEM);
        return -1;
    }
    strcpy(output, "file:");
    strcat(output, host.record_file.temp);
    char size[32], filter[64], rate[32];
    snprintf(size, sizeof size, "%dx%d", FRAME_WIDTH, FRAME_HEIGHT);
    snprintf(filter, sizeof filter, "scale=%d:%d:flags=neighbor", FRAME_WIDTH * 2,
             FRAME_HEIGHT * 2);
    snprintf(rate, sizeof rate, "%.6f", FRAMES_PER_SECOND);  // 59.185606
    // -xerror: without it ffmpeg exits with 0 when only the file's trailer failed to
    // be written (a full disk at the end), and a broken file would replace the path.
    const char* argv[] = {"ffmpeg", "-loglevel", "error", "-xerror", "-y", "-f", "rawvideo",
                          "-pix_fmt", "bgra", "-s", size, "-r", rate, "-i", "-",
                          "-vf", filter, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-crf", "18", output, nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        int error = errno;
        free(output);
        output_discard(&host.record_file);
        report_no_encoder(error);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // The encoder gets SIGPIPE and SIGXFSZ back: only this program ignores them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    // Its own process group: a Ctrl-C at the terminal stops the program, which then
    // ends the recording properly, instead of killing the encoder mid-file.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts with the signal mask this program had before it blocked all.
    sigset_t old_mask = block_all_signals();
    posix_spawnattr_setsigmask(&attributes, &old_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP |
                                              POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, (char* const*)argv, environ);
    if (rc == 0)
        live_encoder = pid;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    free(output);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        output_discard(&host.record_file);
        report_no_encoder(rc);
        return -1;
    }
    host.record_fd = fds[1];
    encoder_pipe = fds[1];
    if (stop_noted)
        host_note_stop();  // the request came while the encoder was starting
    host.record_pid = pid;
    host.record_path = path;
    host.record_failed = 0;
    return 0;
}

// Ends the stream and waits for ffmpeg; with keep, its file replaces the path when
// every frame reached it and it exited with status 0.
void stop_recording(int keep)
{
    if (host.record_fd < 0)
        return;
    encoder_pipe = -1;
    close(host.record_fd);
    host.record_fd = -1;
    // One whose file is dropped anyway is not waited for: it may be stuck.
    if (!keep || host.record_failed)
        kill(host.record_pid, SIGKILL);
    const int stuck = wait_for_encoder(host.record_pid);
    // Reaped with every signal blocked, so that no handler sees it half reaped.
    sigset_t old_mask = block_all_signals();
    int status = 0;
    waitpid(host.record_pid, &status, 0);
    live_encoder = 0;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (!keep || host.record_failed) {
        output_discard(&host.record_file);
        return;
    }
    char reason[96];
    // An empty file is what an encoder that failed without saying so leaves.
    if (!stuck && WIFEXITED(status) && WEXITSTATUS(status) == 0 && recording_size() != 0) {
        if (output_commit(&host.record_file) == 0)
            return;
        report_failure(host.record_path, file_error_text(errno));
        return;
    }
    if (stuck)
        snprintf(reason, sizeof reason, "ffmpeg made no progress for %d seconds %s",
                 encoder_grace_ms / 1000, grace_start());
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        snprintf(reason, sizeof reason, "ffmpeg wrote nothing");
    else if (WIFEXITED(status))
        snprintf(reason, sizeof reason, "ffmpeg exited with status %d", WEXITSTATUS(status));
    else if (WTERMSIG(status) == SIGXFSZ)  // sent only for a file past the size limit
        snprintf(reason, sizeof reason, "%s (ffmpeg ended by signal %d)", strerror(EFBIG), SIGXFSZ);
    else
        snprintf(reason, sizeof reason, "ffmpeg ended by signal %d", WTERMSIG(status));
    output_discard(&host.record_file);
    report_failure(host.record_path, reason);
}

void stop_wav(int keep)
{
    if (!host.wav_file.temp)
        return;
    if (!keep) {
        output_discard(&host.wav_file);
        return;
    }
    // The header goes in last, with the final sizes.
    if (fflush(host.wav_file.file) != 0 || fseek(host.wav_file.file, 0, SEEK_SET) != 0)
        host.wav_file.error = errno;
    write_wav_header(&host.wav_file, host.wav_data_bytes);
    if (output_commit(&host.wav_file) != 0)
        report_failure(host.wav_path, file_error_text(errno));
}

void write_frame(const uint32_t* pixels)
{
    const uint8_t* bytes = (const uint8_t*)pixels;
    size_t done = 0;
    encoder_watch watch = {};
    bool watching = false;  // from the first write the pipe has no room for
    while (done < frame_bytes) {
        ssize_t n = write(host.record_fd, bytes + done, frame_bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {  // non-blocking since a stop request or the run's end
            if (!watching) {
                watch = watch_encoder(host.record_pid);
                watching = true;
            } else if (encoder_stalled(&watch)) {
                break;
            }
            pollfd room = {host.record_fd, POLLOUT, 0};
            poll(&room, 1, 20);
            continue;
        }
        if (n <= 0) {
            char reason[96];
            snprintf(reason, sizeof reason, "ffmpeg stopped taking frames (%s)", strerror(errno));
            report_failure(host.record_path, reason);
            host.record_failed = 1;
            return;
        }
        done += size_t(n);
        if (watching)
            watch.last_progress_ms = now_ms();  // bytes taken are progress too
    }
    if (done < frame_bytes) {
        char reason[96];
        snprintf(reason, sizeof reason, "ffmpeg took no frames for %d seconds %s",
                 encoder_grace_ms / 1000, grace_start());
        report_failure(host.record_path, reason);
        host.record_failed = 1;
    }
}

void wav_append(const int16_t* samples, int frames)
{
    uint32_t bytes = uint32_t(frames) * 4;
    if (host.wav_full)
        return;
    if (bytes > wav_data_limit - host.wav_data_bytes) {
        fprintf(stderr, "warning: %s reached the WAV size limit; later sound is not written\n",
                printable(host.wav_path).text());
        host.wav_full = 1;
        return;
    }
    uint8_t buffer[4096];
    int values = frames * 2;
    for (int start = 0; start < values; start += 2048) {
        int count = values - start < 2048 ? values - start : 2048;
        for (int i = 0; i < count; i++)
            put_le16(buffer + 2 * i, uint16_t(samples[start + i]));
        output_write(&host.wav_file, buffer, 2 * size_t(count));
    }
    if (host.wav_file.error) {
        // The file can no longer be whole: say so now, and give the disk its space back.
        report_failure(host.wav_path, file_error_text(host.wav_file.error));
        output_discard(&host.wav_file);
        return;
    }
    host.wav_data_bytes += bytes;
}

}  // namespace

void host_preinit()
{
    // A dead encoder does not kill the run (start_process ignores SIGPIPE): its pipe
    // writes fail with EPIPE instead.
    stop_noted = 0;
}

int host_init(const char* title, int scale, int fullscreen, int headless, const char* record_path)
{
    host.headless = headless;
    host.failed = 0;
    if (record_path && start_recording(record_path) != 0)
        return -1;
    if (headless)
        return 0;
    if (window_open(title, scale, fullscreen) != 0) {
        stop_recording(0);  // leave no encoder running behind a failed start-up
        return -1;
    }
    return 0;
}

void host_mute()
{
    host.muted = 1;
}

// The file is written beside the path and replaces it at shutdown, when complete.
int wav_open(const char* path)
{
    host.wav_path = path;
    if (output_open(&host.wav_file, path) != 0) {
        report_failure(path, file_error_text(errno));
        return -1;
    }
    host.wav_data_bytes = 0;
    host.wav_full = 0;
    write_wav_header(&host.wav_file, 0);
    return 0;
}

int host_frame(const uint32_t* pixels, input_state* input)
{
    if (pixels && host.record_fd >= 0 && !host.record_failed)
        write_frame(pixels);
    if (host.headless)
        return 1;
    return window_frame(pixels, input);
}

void audio_output(const int16_t* samples, int frames)
{
    if (host.wav_file.temp)
        wav_append(samples, frames);
    if (!host.headless && !host.muted)
        audio_queue(samples, frames);
}

int host_shutdown()
{
    stop_recording(1);
    stop_wav(1);
    if (!host.headless && window_close() != 0)
        host.failed = 1;
    int failed = host.failed;
    host.failed = 0;
    return failed ? -1 : 0;
}

void host_note_stop()
{
    int saved = errno;
    stop_noted = 1;
    stop_blocking();
    errno = saved;
}

void host_note_end()
{
    stop_blocking();
}

void host_kill_encoder_now()
{
    pid_t pid = live_encoder;
    if (pid <= 0)
        return;
    int saved = errno;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    live_encoder = 0;
    errno = saved;
}

void host_discard()
{
    stop_recording(0);
    stop_wav(0);
    if (!host.headless)
        window_close();
    host.failed = 0;
}
