// Start-up, the frame loop with its scanline timing, and shutdown.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bus/bus.h"
#include "driver/driver_internal.h"
#include "engine/engine.h"
#include "files/files.h"
#include "host/host.h"
#include "sound/sound.h"
#include "video/video.h"

uint32_t frame_buffer[FRAME_WIDTH * FRAME_HEIGHT];
int16_t audio_buffer[AUDIO_BUFFER_FRAMES * 2];

namespace {

// The run's images stay with the subsystems to the end of the run.
rom_set run_roms;

// SIGINT, SIGTERM or SIGHUP seen: the run ends as the quit ends it, after the frame.
volatile sig_atomic_t stop_signal = 0;
timespec stop_time;  // of the first, on the monotonic clock

// A repeat within a second is the same request: GNU timeout signals the program and
// then its whole process group, and systemd may follow SIGTERM with SIGHUP.
constexpr long SAME_REQUEST_NS = 1000000000;

// Ends the process at once, leaving no half-written file behind; the encoder goes
// first, or it would write its file again once it is removed.
void end_at_once(int sig)
{
    host_kill_encoder_now();
    end_by_signal(sig);
}

extern "C" void on_stop_signal(int sig)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!stop_signal) {
        stop_time = now;
        stop_signal = sig;
        host_note_stop();
        return;
    }
    long elapsed_ns = (now.tv_sec - stop_time.tv_sec) * 1000000000L + (now.tv_nsec - stop_time.tv_nsec);
    if (elapsed_ns >= SAME_REQUEST_NS)
        end_at_once(sig);
}

// Any other signal that would end the process (SIGQUIT, SIGUSR1, SIGALRM...) ends it
// as a second stop request does, with its own default action after.
extern "C" void on_ending_signal(int sig)
{
    end_at_once(sig);
}

void catch_signals()
{
    stop_signal = 0;
    // A write just goes on after a stop request; the encoder's pipe is made non-blocking
    // by the request instead.
    catch_ending_signals(on_ending_signal, on_stop_signal);
}

// Every output path is checked before anything starts: one that names a device, a
// FIFO or a directory would be replaced or never end.
int check_outputs(const run_options& options)
{
    const char* paths[MAX_SCREENSHOTS + 3] = {options.record_path, options.wav_path,
                                              options.dump_misses_path};
    int count = 3;
    for (int i = 0; i < options.screenshot_count; i++)
        paths[count++] = options.screenshots[i].path;
    int result = 0;
    for (int i = 0; i < count; i++) {
        if (paths[i] && output_check(paths[i]) != 0) {
            std::fprintf(stderr, "error: cannot write %s: %s\n", printable(paths[i]).text(),
                         file_error_text(errno));
            result = 1;
        }
    }
    return result;
}

// A --dump-misses file that is not an uncovered-entry list is refused before the run,
// rather than replaced by one at its end.
int check_entry_list(const char* path)
{
    address_list list = {};
    int result = entry_list_read(path, &list, ENTRY_LIST_MISSING_IS_EMPTY);
    std::free(list.values);
    return result != 0 ? 1 : 0;
}

// Only the dispatcher notes uncovered entries: an interpreter-only run would write an
// empty list that reads as nothing left to translate. Said before the run, so that no
// long session is played for nothing.
void warn_nothing_recorded(const char* path, int interp, uint64_t count)
{
    const char* why = interp ? " (--interp)"
                      : count ? ": this program was translated from other ROMs; build it for this set "
                                "first (docs/running.md, \"Native code for your own ROM set\")"
                              : ": this program holds no native code";
    std::fprintf(stderr, "warning: --dump-misses records nothing in an interpreter-only run%s; %s is "
                 "left untouched\n", why, printable(path).text());
}

// run_game runs once per process, except in tests; a second run lets go of the first's data.
void release_previous_run()
{
    std::free(run_roms.program_rom);
    std::free(run_roms.system_rom);
    std::free(run_roms.system_fix);
    std::free(run_roms.system_sound);
    std::free(run_roms.zoom_rom);
    std::free(run_roms.sprite_rom);
    std::free(run_roms.s_rom);
    std::free(run_roms.m1_rom);
    for (int i = 0; i < GAME_LIST_MAX; i++)
        std::free(run_roms.v_roms[i]);
    run_roms = rom_set{};
    release_script_events();
}

void start_bus(const game_record* game)
{
    bus_config config = {};
    config.program_rom = run_roms.program_rom;
    config.program_rom_size = game->program_size;
    config.system_rom = run_roms.system_rom;
    config.backup_ram_present = 1;
    config.bank_descriptor = game->bank_descriptor;
    config.bank_register = game->bank_register;
    config.random_address_a = game->random_address_a;
    config.random_address_b = game->random_address_b;
    config.random_seed = game->random_seed;
    memory_map_init(&config);
}

// 0, or 1 when a screenshot could not be written (the run goes on).
int save_screenshots(const run_options& options, int64_t frame_index)
{
    int failed = 0;
    for (int i = 0; i < options.screenshot_count; i++) {
        const screenshot_request& request = options.screenshots[i];
        if (request.frame != frame_index)
            continue;
        if (png_write(request.path, frame_buffer, FRAME_WIDTH, FRAME_HEIGHT) == 0) {
            std::fprintf(stderr, "[kelvane] frame %ld -> %s\n", long(frame_index),
                         printable(request.path).text());
        } else {
            std::fprintf(stderr, "error: cannot write %s: %s\n", printable(request.path).text(),
                         file_error_text(errno));
            failed = 1;
        }
    }
    return failed;
}

// A requested screenshot of a frame the run never reached is an output not written,
// like any other: 0, or 1 after a line for each.
int report_screenshots_not_taken(const run_options& options, int64_t frames_run)
{
    int failed = 0;
    for (int i = 0; i < options.screenshot_count; i++) {
        const screenshot_request& request = options.screenshots[i];
        if (request.frame < frames_run)
            continue;
        std::fprintf(stderr, "error: cannot write %s: the run ended before frame %ld\n",
                     printable(request.path).text(), long(request.frame));
        failed = 1;
    }
    return failed;
}

// Runs frames until the quit, a signal or the --frames count; *frames_run counts
// them. 0, or 1 when an output could not be written.
int run_frames(const run_options& options, int64_t* frames_run)
{
    input_state input = {};
    const uint32_t* pixels = nullptr;  // no frame exists before the first
    int failed = 0;
    int64_t& frame_index = *frames_run;
    for (frame_index = 0;;) {
        if (stop_signal || !host_frame(pixels, &input))
            return failed;
        pixels = frame_buffer;
        apply_script_events(frame_index, &input);
        io_set_inputs(&input);
        run_frame_lines();
        sound_sync();
        int frames = sound_pull(audio_buffer, AUDIO_BUFFER_FRAMES);
        audio_output(audio_buffer, frames);
        failed |= save_screenshots(options, frame_index);
        if (++frame_index == options.frames)
            return failed;
        input = {};
    }
}

// 0, or 1 when an output could not be written whole.
int shut_down(const run_options& options, int interpreter_only)
{
    input_state input = {};
    host_note_end();  // a stuck encoder must not hang the last frame, however the run ended
    host_frame(frame_buffer, &input);
    exec_print_stats();
    int failed = 0;
    if (options.dump_misses_path && interpreter_only)  // said at start-up too, before a long run
        std::fprintf(stderr, "warning: %s is left untouched: an interpreter-only run records no entry "
                     "points\n", printable(options.dump_misses_path).text());
    else if (options.dump_misses_path && dump_misses(options.dump_misses_path) != 0)
        failed = 1;
    if (host_shutdown() != 0)
        failed = 1;
    video_free();
    sound_shutdown();
    return failed;
}

}  // namespace

void run_frame_lines()
{
    const int64_t frame_start = frame_start_cycle;
    for (int line = FIRST_LINE; line <= LAST_LINE; line++) {
        const int64_t line_start = frame_start + (line - FIRST_LINE) * CYCLES_PER_LINE;
        cpu_run_until(line_start);
        if (line >= 0 && line < FRAME_HEIGHT)
            render_line(line, frame_buffer + FRAME_WIDTH * line);  // as the machine stands at the line's start
        if (line == VBLANK_LINE) {
            cpu_run_until(line_start + VBLANK_LINE_DELAY);
            lspc_vblank();
        }
    }
    // The rest of line 247 already runs with the new frame start, as the line counter expects.
    frame_start_cycle = frame_start + CYCLES_PER_FRAME;
    cpu_run_until(frame_start + CYCLES_PER_FRAME);
}

int run_game(int argc, char** argv, const game_record* game, const entry_point* entries,
             uint64_t count, const uint32_t* checksums, const build_rom_sets* sets)
{
    release_previous_run();
    host_preinit();

    run_options options;
    if (parse_options(argc, argv, &options) != 0)
        return 2;
    if (!options.bios_path)
        options.bios_path = options.rom_path;
    if (int status = check_outputs_not_inputs(argc > 0 ? argv[0] : "kelvane", options, game))
        return status;
    if (options.verify && options.interp)
        std::fprintf(stderr, "warning: --verify checks nothing with --interp: no native block runs\n");
    if (check_outputs(options) != 0)
        return 1;
    if (options.dump_misses_path && check_entry_list(options.dump_misses_path) != 0)
        return 1;
    if (options.input_path && read_input_script(options.input_path) != 0)
        return 1;
    if (load_rom_set(options.rom_path, options.bios_path, options.bios_file, game, &run_roms) != 0) {
        if (std::strcmp(options.rom_path, run_options().rom_path) == 0)
            suggest_rom_path(options.rom_path, game, sets);  // likely a first run, from wherever the program is
        return 1;
    }

    start_bus(game);
    io_reset(1);  // MVS
    int video_failed = video_init(run_roms.sprite_rom, game->sprite_size, run_roms.s_rom,
                                  run_roms.s_size, run_roms.system_fix, run_roms.system_fix_size,
                                  run_roms.zoom_rom, run_roms.zoom_size, game->fix_bank_type);
    std::free(run_roms.sprite_rom);  // converted; nothing reads it again
    run_roms.sprite_rom = nullptr;
    if (video_failed)
        return 1;
    sound_init(run_roms.m1_rom, run_roms.m1_size, run_roms.system_sound, run_roms.v_roms,
               run_roms.v_sizes, run_roms.v_count);
    // Native code runs only over the bytes it was translated from.
    const entry_point* in_use;
    uint64_t in_use_count;
    if (guard_entries(run_roms, game, options.bios_file, entries, count, checksums, &in_use,
                      &in_use_count) != 0)
        return 1;
    const int interpreter_only = options.interp || in_use_count == 0;
    if (options.dump_misses_path && interpreter_only)
        warn_nothing_recorded(options.dump_misses_path, options.interp, count);
    exec_init(in_use, in_use_count, interpreter_only);
    exec_set_verify(options.verify);
    machine_hooks.watchdog_kick = watchdog_kick;  // the I/O area's watchdog writes
    catch_signals();  // from here on outputs exist, and a signal must finish them
    if (host_init(game->title, options.scale, options.fullscreen, options.headless,
                  options.record_path) != 0)
        return 1;
    if (options.mute)
        host_mute();
    if (options.wav_path && wav_open(options.wav_path) != 0) {
        host_discard();  // no encoder outlives a failed start-up, and no file is touched
        return 1;
    }
    std::fprintf(stderr, "[kelvane] %s: %zu recompiled entry points%s\n", game->short_name,
                 size_t(in_use_count), interpreter_only ? ", interpreter only" : "");

    cpu_state.cycle_count = 0;
    frame_start_cycle = 0;
    machine_reset();

    // An output that could not be written whole makes the exit status 1, so that a
    // script sees it; the run itself went on as usual.
    int64_t frames_run = 0;
    int failed = options.frames != 0 ? run_frames(options, &frames_run) : 0;
    failed |= report_screenshots_not_taken(options, frames_run);
    failed |= shut_down(options, interpreter_only);
    return failed ? 1 : 0;
}
