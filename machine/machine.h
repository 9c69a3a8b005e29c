// The machine layer: what the devices, the engine and the driver share beneath
// them. The one clock (the 68000 cycle counter) and every timing constant
// derived from it, the picture and sound formats, the regions of translatable
// code, the interrupt lines, the frame start, and the hooks through which a
// device reaches the layers above it.
#pragma once
#include <cstdint>

#include "machine/native.h"  // cpu_state
#include "ym2610/ym2610.h"   // the sound chip's clock division

// ---- the picture ----
constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 224;                 // visible lines 0 to 223

// ---- the clock ----
// The 68000 cycle counter (cpu_state.cycle_count) is the one clock of the machine.
constexpr int64_t CPU_CLOCK_HZ = 12000000;                            // 68000 cycles per second
constexpr int64_t CYCLES_PER_LINE = 768;                              // one scanline
constexpr int LINES_PER_FRAME = 264;                                  // lines -16 to 247
constexpr int FIRST_LINE = -16;                                       // the frame starts here
constexpr int LAST_LINE = FIRST_LINE + LINES_PER_FRAME - 1;           // 247
constexpr int VBLANK_LINE = FRAME_HEIGHT;                             // first line after the picture
constexpr int64_t VBLANK_LINE_DELAY = 574;                            // vblank cycles into line 224
constexpr int64_t CYCLES_PER_FRAME = CYCLES_PER_LINE * LINES_PER_FRAME;  // 202,752 = 0x31800
constexpr int64_t VBLANK_FRAME_OFFSET =
    (VBLANK_LINE - FIRST_LINE) * CYCLES_PER_LINE + VBLANK_LINE_DELAY;   // 184,894
constexpr double FRAMES_PER_SECOND = double(CPU_CLOCK_HZ) / double(CYCLES_PER_FRAME);  // 59.185606...

// ---- the sound board's clocks ----
// The Z80 runs at a third of the 68000's clock, the YM2610 at its rated clock,
// twice the Z80's; one output frame is one chip record.
constexpr int64_t CPU_CYCLES_PER_Z80_TSTATE = 3;                      // the Z80 at 4 MHz
constexpr int64_t Z80_CLOCK_HZ = CPU_CLOCK_HZ / CPU_CYCLES_PER_Z80_TSTATE;
constexpr int64_t YM2610_CLOCKS_PER_TSTATE = YM2610_MASTER_CLOCK / Z80_CLOCK_HZ;     // 2
constexpr int64_t TSTATES_PER_SAMPLE = YM2610_CLOCKS_PER_RECORD / YM2610_CLOCKS_PER_TSTATE;  // 72
constexpr int AUDIO_SAMPLE_RATE = int(YM2610_SAMPLE_RATE);            // 55,555 stereo frames a second
static_assert(YM2610_CLOCKS_PER_TSTATE * Z80_CLOCK_HZ == YM2610_MASTER_CLOCK);
static_assert(TSTATES_PER_SAMPLE * YM2610_CLOCKS_PER_TSTATE == YM2610_CLOCKS_PER_RECORD);

// ---- the regions that hold translatable ROM code ----
// In the order of the entry table's checksums: the first program ROM, the
// second program ROM's window (bank 0) and the system ROM.
enum : int { CODE_REGION_P1 = 0, CODE_REGION_WINDOW = 1, CODE_REGION_SYSTEM = 2, CODE_REGION_COUNT = 3 };
constexpr uint32_t code_region_base[CODE_REGION_COUNT] = {0x000000, 0x200000, 0xC00000};
constexpr uint32_t CODE_REGION_SIZE = 0x100000;  // 68000 addresses in each
constexpr uint32_t SYSTEM_ROM_SIZE = 0x20000;    // the 128 KB of the system ROM the machine maps, mirrored through its region

// ---- the interrupt lines ----
// Raised and acknowledged by the LSPC and the reset logic, taken by the engine
// between blocks.
extern uint8_t irq_pending;
constexpr uint8_t IRQ_LEVEL1 = 1;  // vblank
constexpr uint8_t IRQ_LEVEL2 = 2;  // LSPC timer
constexpr uint8_t IRQ_LEVEL3 = 4;  // reset

// ---- the frame ----
// The cycle at which the current frame began; the frame loop advances it, the
// LSPC's line counter counts from it.
extern int64_t frame_start_cycle;

// ---- hooks: how a device reaches the layers above ----
// A device never calls the engine or the driver by name: it calls these, which
// those layers fill in at start-up (exec_init, run_game). Until then they do
// nothing.
struct machine_hook_table {
    void (*shorten_slice)(int64_t cycle);  // an event falls due at cycle: the 68000's slice ends there
    void (*irq_changed)();                 // irq_pending changed while the 68000 may be running
    void (*watchdog_kick)();               // the I/O area saw the watchdog written
};
extern machine_hook_table machine_hooks;
