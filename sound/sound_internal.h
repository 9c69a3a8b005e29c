// The sound board's own state and parts, shared by its sources and its tests;
// not for other folders.
#pragma once
#include <cstdint>

#include "machine/machine.h"  // the 68000 clock, CPU_CYCLES_PER_Z80_TSTATE, TSTATES_PER_SAMPLE
#include "sound/sound.h"
#include "z80/z80.h"

constexpr uint32_t AUDIO_RING_FRAMES = 16384;
constexpr int YM_MAX_V_ROMS = 8;

// sound_board.cpp: the Z80's memory and ports, the latches and the catch-up
extern z80_cpu sound_z80;
extern int64_t z80_clock;          // Z80 T-states; the catch-up target is cycle_count / 3
extern int32_t sound_rom_system;   // 1: the system sound ROM is mapped, 0: the game's M1 ROM
extern uint32_t z80_banks[4];      // byte offsets of the windows F000, E000, C000, 8000
extern uint8_t z80_ram[2048];

struct sound_latch_state {
    int32_t nmi_line;        // 0 or 1; an NMI is raised only when it rises
    int32_t command_pending;
    int32_t nmi_enable;
    uint8_t reply;           // written by the Z80, read by the 68000
    uint8_t command;         // written by the 68000, read by the Z80
};
extern sound_latch_state sound_latches;

uint8_t z80_mem_read(void* context, uint16_t address);
void z80_mem_write(void* context, uint16_t address, uint8_t value);
uint8_t z80_port_in(z80_cpu* cpu, uint8_t port);
void z80_port_out(z80_cpu* cpu, uint8_t port, uint8_t value);
void z80_bank_select(int n, uint32_t offset);  // z80_banks[n] = offset, and the window follows

// ym_adapter.cpp: the YM2610's timers, the chip behind its adapter, the sample ring
struct ym_register_state {
    uint8_t address_latch[2];  // last register selected on part 0 (port 4) and part 1 (port 6)
    uint8_t regs[2][256];      // last byte written to each register
    uint8_t ym_timer_control;  // last write to part 0 register 0x27
    uint8_t ym_timer_flags;    // bit 0 timer A expired, bit 1 timer B
    int64_t timer_a_expiry;    // Z80 time of the next expiry; INT64_MAX while stopped
    int64_t timer_b_expiry;
};
extern ym_register_state ym_regs;

struct audio_ring_state {
    int64_t samples_made;      // frames generated; after each fill, z80_clock / 72
    uint64_t fill;             // frames held
    uint64_t read_index;       // oldest held frame
    int16_t frames[AUDIO_RING_FRAMES][2];  // left, right
};
extern audio_ring_state audio_ring;

extern int64_t ym_timer_next_expiry;         // the earlier of the two expiries

void ym_timers_advance();                    // advances both timers to z80_clock
// Brings the timers up to z80_clock: most calls find nothing due.
inline void ym_timers_update()
{
    if (z80_clock >= ym_timer_next_expiry)
        ym_timers_advance();
}
void ym_timers_reset();                      // all of ym_regs zero, both timers stopped
void ym_write_timer_control(uint8_t value);  // the register 0x27 rule (after the byte is stored)
void ym_create(uint8_t* const* v_roms, const uint64_t* v_sizes, int count);
void ym_reset();
void ym_write(int offset, uint8_t data);
uint8_t ym_read(int offset);
int16_t ym_mix(int32_t channel, int32_t ssg);              // one side plus the mono SSG, clamped to 16 bits
void ym_generate(int16_t (*frames)[2], uint64_t count);  // chip records mixed with the SSG, clamped
void audio_ring_fill();                      // generates frames up to z80_clock / 72
