// Shared by the driver's sources and its tests; not for other folders.
#pragma once
#include <cstdint>

#include "driver/driver.h"
#include "driver/roms.h"
#include "machine/input_state.h"
#include "machine/machine.h"

// The watchdog resets the machine when it goes unkicked this long.
constexpr int64_t WATCHDOG_PERIOD = 8 * CYCLES_PER_FRAME - 1;         // 1,622,015: a cycle short of 8 frames

constexpr int AUDIO_BUFFER_FRAMES = 4096;         // stereo frames pulled per video frame
constexpr int MAX_SCREENSHOTS = 64;

// Command line (options.cpp)
struct screenshot_request {
    int64_t frame;     // frame_index to capture
    const char* path;
};

struct run_options {   // text fields point into argv
    const char* rom_path = "roms";
    const char* bios_path = nullptr;          // after parsing: rom_path when not given
    const char* bios_file = "sp-s2.sp1";
    const char* record_path = nullptr;
    const char* input_path = nullptr;
    const char* dump_misses_path = nullptr;
    const char* wav_path = nullptr;
    int headless = 0;
    int interp = 0;
    int verify = 0;
    int scale = 3;
    int fullscreen = 0;
    int mute = 0;
    int64_t frames = -1;                      // negative: no limit
    screenshot_request screenshots[MAX_SCREENSHOTS] = {};
    int screenshot_count = 0;
};

int parse_options(int argc, char** argv, run_options* options);  // 0, or 2 after the usage text; exits
                                                                 // on --help/-h: 0, or 1 when stdout took nothing
int check_outputs_not_inputs(const char* program, const run_options& options, const game_record* game);
    // 0, or 2 after the usage text when an output is a file the run reads (a ROM, the --input script)

// Scripted input (script.cpp)
struct script_event {
    int64_t first_frame;
    int64_t last_frame;
    input_state input;   // ORed into the frame's input
};

extern script_event* script_events;   // file order; grown one record per accepted line
extern int script_event_count;

int read_input_script(const char* path);                                    // appends events; 0, or 1 after a message
void apply_script_events(int64_t frame_index, input_state* input);          // ORs in the events covering the frame;
                                                                            // its cost grows with them, not the script
void release_script_events();                                               // frees them; no events after

// Slice scheduler and watchdog (scheduler.cpp)
extern int64_t watchdog_deadline;     // cycle at which the watchdog resets the machine

void cpu_run_until(int64_t target);   // runs the 68000 to target, splitting at device deadlines
void watchdog_kick();                 // re-arms the watchdog; the I/O area's hook, filled in by run_game
void machine_reset();                 // the reset sequence shared by power-on and the watchdog

// Start-up, frame loop and shutdown (run.cpp)
extern uint32_t frame_buffer[FRAME_WIDTH * FRAME_HEIGHT];           // 0xFFRRGGBB, rows top to bottom
extern int16_t audio_buffer[AUDIO_BUFFER_FRAMES * 2];              // stereo, left first

void run_frame_lines();                                             // one frame's 266 scheduler steps, renders and vblank

// ROM set loading (roms.cpp)
struct rom_set {
    uint8_t* program_rom;      // game_record program_size bytes, 68000 byte order
    uint8_t* system_rom;       // first 128 KB swapped into 68000 byte order
    uint64_t system_rom_size;
    uint8_t* system_fix;       // "sfix.sfix", at least 128 KB (a short file is zero-padded)
    uint64_t system_fix_size;
    uint8_t* system_sound;     // "sm1.sm1", at least 128 KB (likewise)
    uint64_t system_sound_size;
    uint8_t* zoom_rom;         // "000-lo.lo", at least 64 KB (likewise)
    uint64_t zoom_size;
    uint8_t* sprite_rom;       // game_record sprite_size bytes; freed after conversion
    uint8_t* s_rom;
    uint64_t s_size;
    uint8_t* m1_rom;
    uint64_t m1_size;
    uint8_t* v_roms[GAME_LIST_MAX];
    uint64_t v_sizes[GAME_LIST_MAX];
    int v_count;
};

uint8_t* load_sprite_roms(const char* dir, const game_record* game);         // interleaved sprite image, or null
int load_rom_set(const char* rom_path, const char* bios_path, const char* bios_file,
                 const game_record* game, rom_set* roms);                    // 0, or 1 after the messages
void suggest_rom_path(const char* rom_path, const game_record* game, const build_rom_sets* sets);
    // after a failed load: how to name the folder when it is missing, and the build's sets that are there
constexpr int ROM_SET_FILES_MAX = 4 + 4 * GAME_LIST_MAX + 2;
int rom_set_files(const char* rom_path, const char* bios_path, const char* bios_file, const game_record* game,
                  char** paths, int* system_count);
    // the malloc'ed path of every file load_rom_set reads, the system ones (*system_count) first;
    // the count, or -1 when memory ran out (the paths made are still to be freed)

// ROM guard (guard.cpp)
int guard_entries(const rom_set& roms, const game_record* game, const char* bios_file,
                  const entry_point* entries, uint64_t count, const uint32_t* checksums,
                  const entry_point** in_use, uint64_t* in_use_count);
    // the entries of the regions whose loaded bytes match checksums (null: no check), a
    // "warning: " line for each region left out; 0, or 1 after an "error: " line
