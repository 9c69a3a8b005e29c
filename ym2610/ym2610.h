// The project's own YM2610 (OPNB): FM (4 channels x 4 operators), SSG (three
// tones, noise, envelope), ADPCM-A (6 channels) and ADPCM-B, computed with the
// chip's own integer arithmetic. One output record is one FM sample, 144
// master clocks (72 Z80 T-states at the Neo Geo's 8 MHz).
//
// Contents:
//   ym2610.cpp        the interface defaults; the chip: ports, status, reset, generate
//   ym2610_fm.cpp     FM registers, phase, envelope, LFO, operators and algorithms
//   ym2610_ssg.cpp    SSG tones, noise, envelope generator, mixer, volume table
//   ym2610_adpcm.cpp  ADPCM-A and ADPCM-B decoders
//   ym2610_tables.cpp log-sine, exponent, detune and rate tables
//
// The chip's own timers and busy flag are accepted but never run: the host
// models the timers in its own time base.
#pragma once
#include <cstdint>
#include "ym2610/ym2610_state.h"

constexpr uint32_t YM2610_MASTER_CLOCK = 8000000;      // the chip's rated clock, as the Neo Geo runs it
constexpr uint32_t YM2610_CLOCKS_PER_RECORD = 144;     // one FM sample: 6 channel slots x 4 operators x 6 clocks
constexpr uint32_t YM2610_SAMPLE_RATE = YM2610_MASTER_CLOCK / YM2610_CLOCKS_PER_RECORD;  // 55,555 (55,555.5)
// Timer periods in master clocks per count: A counts FM samples, B sixteen of them.
constexpr uint32_t YM2610_TIMER_A_CLOCKS = YM2610_CLOCKS_PER_RECORD;
constexpr uint32_t YM2610_TIMER_B_CLOCKS = 16 * YM2610_CLOCKS_PER_RECORD;
constexpr uint32_t YM2610_QUALITY_NATIVE = 2;          // one record per FM sample
constexpr uint8_t YM2610_FM_MASK_NEOGEO = 0x36;        // FM channels 1, 2, 4, 5 (0-based) exist on the YM2610

// Who is reading sample memory.
enum ym2610_access_class : uint32_t {
    YM2610_ACCESS_IO = 0,
    YM2610_ACCESS_ADPCM_A = 1,
    YM2610_ACCESS_ADPCM_B = 2,
};

// One generated record: FM + ADPCM left and right, and the SSG's mono output.
struct ym2610_output {
    int32_t left;
    int32_t right;
    int32_t ssg;
};

class ym2610_chip;

// ym2610.cpp: the host side of the chip. Slots in this order; the defaults
// carry out deferred work at once and answer sample reads with 0.
class ym2610_interface {
public:
    virtual ~ym2610_interface();
    virtual void on_mode_write(uint8_t data);                       // register 0x27: passed to the chip at once
    virtual void on_irq_recheck();                                  // re-checks the chip's interrupt at once
    virtual void on_timer_set(uint32_t timer, int32_t clocks);      // a chip timer armed (-1 stops): nothing
    virtual void on_busy_start(uint32_t clocks);                    // the chip is busy: nothing
    virtual bool busy_query();                                      // never busy
    virtual void on_irq_change(bool asserted);                      // the chip's interrupt output: nothing
    virtual uint8_t sample_memory_read(ym2610_access_class access, uint32_t address); // 0
    virtual void sample_memory_write(ym2610_access_class access, uint32_t address, uint8_t data); // nothing

    ym2610_chip* chip = nullptr;  // set when a chip is built on this interface
};

// ym2610.cpp: the chip.
class ym2610_chip {
public:
    ym2610_chip(ym2610_interface& intf, uint8_t fm_channel_mask);
    void set_quality(uint32_t quality);   // only YM2610_QUALITY_NATIVE is produced
    void update_rate();                   // applies the quality
    uint32_t sample_rate() const;         // records per second, master clock / 144
    void reset();                         // power-on state of every unit
    void write(uint32_t port, uint8_t data); // 0 address part 0, 1 data part 0, 2 address part 1, 3 data part 1
    uint8_t read(uint32_t port);          // 0 status, 1 SSG register, 2 ADPCM end flags, 3 0
    void generate(ym2610_output* out, uint32_t count); // count records
    void mode_write(uint8_t data);        // register 0x27 (timers, channel-3 mode)
    void irq_recheck();                   // recompute the interrupt output from the status

    ym2610_state state;                   // everything the chip holds
    ym2610_interface& intf;
};
