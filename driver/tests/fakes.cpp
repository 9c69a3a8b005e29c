// Recording fakes of the bus, engine, video, sound and host functions the driver calls.
#include "driver/tests/fakes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "driver/driver_internal.h"
#include "engine/engine.h"
#include "host/host.h"
#include "sound/sound.h"
#include "video/video.h"

// Stands in for the subsystems under the driver, so its order of calls and its timing can be
// checked without a machine. Nearly every fake appends its name, one number, the CPU clock and the
// frame start to a shared log, and the globals here steer what the fakes return. Time moves only
// through cpu_execute and its hook, while the output fakes create real files. Log, settings and
// clock are global, so fake_reset has to run between tests.
std::vector<fake_call> fake_calls;
bool fake_recording = true;
// INT64_MAX means no timer is due, which leaves cpu_run_until to cut slices at its target and the
// watchdog deadline alone.
int64_t fake_timer_deadline = INT64_MAX;
int64_t fake_timer_period = 0;
int64_t fake_overshoot = 0;
int fake_quit_at_frame = -1;
int fake_shutdown_result = 0;
void (*fake_execute_hook)() = nullptr;
const entry_point* fake_exec_entries = nullptr;

namespace {
int host_frame_calls = 0;

void record(const char* name, int64_t arg = 0)
{
    // Switching recording off stops only the log; the fakes still move the clock, fire timers and
    // write files.
    if (fake_recording)
        fake_calls.push_back({name, arg, cpu_state.cycle_count, frame_start_cycle});
}

// Opens path for writing, or fails as a full disk does for a file named full*.
FILE* open_output(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // Only the first four letters of the last path component count: out/full.png and fuller.wav
    // fail, out/myfull.png does not.
    if (std::strncmp(slash ? slash + 1 : path, "full", 4) == 0) {
        errno = ENOSPC;
        return nullptr;
    }
    return std::fopen(path, "wb");
}
}  // namespace

void fake_reset()
{
    fake_calls.clear();
    fake_recording = true;
    fake_timer_deadline = INT64_MAX;
    fake_timer_period = 0;
    fake_overshoot = 0;
    fake_quit_at_frame = -1;
    fake_shutdown_result = 0;
    fake_execute_hook = nullptr;
    fake_exec_entries = nullptr;
    host_frame_calls = 0;
    // frame_start_cycle and watchdog_deadline are not touched here and carry over until the driver
    // or the test sets them.
    cpu_state = {};
    irq_pending = 0;
}

std::vector<std::string> fake_names()
{
    std::vector<std::string> names;
    for (const fake_call& c : fake_calls)
        names.push_back(c.name);
    return names;
}

int fake_count(const std::string& name)
{
    int n = 0;
    for (const fake_call& c : fake_calls)
        n += c.name == name;
    return n;
}

// bus
void memory_map_init(const bus_config* config) { record("memory_map_init", int64_t(config->program_rom_size)); }
void bus_reset() { record("bus_reset"); }
void io_reset(int32_t type) { record("io_reset", type); }
void io_set_inputs(const input_state* state)
{
    int64_t packed = 0;
    for (int i = 0; i < INPUT_BYTES; i++)
        packed |= int64_t(state->bytes[i] != 0) << i;
    // The low bits tell which input bytes are non-zero, and player 1's whole byte sits from bit 16
    // up, so a value of 0x10 there adds 0x100000.
    record("io_set_inputs", packed | int64_t(state->bytes[INPUT_P1]) << 16);
}

// engine
void exec_init(const entry_point* entries, uint64_t count, int interp_only)
{
    fake_exec_entries = entries;
    // The lowest bit is the interpreter-only flag: 3 entries with it set log 7.
    record("exec_init", int64_t(count) * 2 + (interp_only != 0));
}
void exec_set_verify(int on) { record("exec_set_verify", on); }
void cpu_reset()
{
    record("cpu_reset");
    cpu_state.s = 1;
    cpu_state.irq_mask = 7;
}
void cpu_execute(int64_t target)
{
    record("cpu_execute", target);
    cpu_state.target_cycle = target;
    // The hook runs before the clock moves, so it can advance cycle_count itself or lower
    // target_cycle to end the slice early.
    if (fake_execute_hook)
        fake_execute_hook();
    // With a target of 1000 and an overshoot of 12 the slice ends at 1012; a clock the hook
    // already took to the target stays put.
    if (cpu_state.cycle_count < cpu_state.target_cycle)
        cpu_state.cycle_count = cpu_state.target_cycle + fake_overshoot;
}
void exec_print_stats() { record("exec_print_stats"); }
int dump_misses(const char* path)
{
    record("dump_misses");
    FILE* file = open_output(path);
    if (!file) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    std::fclose(file);
    return 0;
}

// video
void lspc_reset() { record("lspc_reset"); }
int64_t lspc_timer_deadline() { return fake_timer_deadline; }
void lspc_timer_fire()
{
    record("lspc_timer_fire", fake_timer_deadline);
    // A period of 0 or less leaves the deadline where it was, which drives cpu_run_until into its
    // stuck-timer path.
    if (fake_timer_period >= 0)
        fake_timer_deadline += fake_timer_period;
}
void lspc_vblank() { record("lspc_vblank"); }
void palette_set_bank(int value) { record("palette_set_bank", value); }
int video_init(const uint8_t*, size_t sprite_size, const uint8_t*, size_t, const uint8_t*,
               size_t system_fix_size, const uint8_t*, size_t zoom_size, uint32_t)
{
    record("video_init", int64_t(sprite_size));
    return system_fix_size >= 0x20000 && zoom_size >= 0x10000 ? 0 : -1;
}
void video_select_fix(int value) { record("video_select_fix", value); }
void video_free() { record("video_free"); }
void render_line(int line, uint32_t* row)
{
    record("render_line", line);
    // Each line must land in its own row of frame_buffer; a wrong pointer ends the test program at
    // once.
    if (row != frame_buffer + FRAME_WIDTH * line)
        std::abort();
}

// sound
int sound_init(const uint8_t*, uint64_t m1_size, const uint8_t*, uint8_t* const*,
               const uint64_t*, int v_count)
{
    record("sound_init", v_count);
    return m1_size > 0 ? 0 : -1;
}
void sound_reset() { record("sound_reset"); }
void sound_select_rom(int on) { record("sound_select_rom", on); }
void sound_sync() { record("sound_sync"); }
int sound_pull(int16_t*, int max_frames)
{
    record("sound_pull", max_frames);
    return 925;
}
void sound_shutdown() { record("sound_shutdown"); }

// host
void host_preinit() { record("host_preinit"); }
int host_init(const char*, int scale, int, int headless, const char*)
{
    record("host_init", scale * 2 + headless);
    return 0;
}
void host_mute() { record("host_mute"); }
int wav_open(const char* path)
{
    record("wav_open");
    FILE* file = open_output(path);
    if (!file) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    std::fclose(file);
    return 0;
}
int host_frame(const uint32_t* pixels, input_state* input)
{
    // Logs 0 for no picture, as on a run's first call, 1 for frame_buffer and 2 for any other
    // pointer.
    record("host_frame", pixels == frame_buffer ? 1 : pixels ? 2 : 0);
    for (int i = 0; i < INPUT_BYTES; i++)
        if (input->bytes[i])
            std::abort();  // the driver clears the input before every call
    // Calls count from 0: with fake_quit_at_frame at 2 the third call returns 0, so run_frames
    // ends after two frames. The default of -1 never matches.
    return host_frame_calls++ == fake_quit_at_frame ? 0 : 1;
}
void audio_output(const int16_t*, int frames) { record("audio_output", frames); }
int host_shutdown()
{
    record("host_shutdown");
    return fake_shutdown_result;
}
void host_discard() { record("host_discard"); }
// This and host_note_stop are called from signal handlers, where growing the log's vector could
// corrupt the heap, so neither records.
void host_kill_encoder_now() {}
void host_note_stop() {}
void host_note_end() { record("host_note_end"); }
int png_write(const char* path, const uint32_t*, int width, int height)
{
    // Width and height share one number, 320 by 224 giving 320224, which stays readable while the
    // height is below 1000.
    record("png_write", width * 1000 + height);
    FILE* file = open_output(path);
    // errno from open_output is still set here, and save_screenshots prints its error message from
    // it.
    if (!file)
        return -1;
    std::fputs("fake png\n", file);
    std::fclose(file);
    return 0;
}
