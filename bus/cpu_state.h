// The one 68000 processor state, shared by native routines, the engine and the
// interpreter hand-over. It also holds the machine clock: cycle_count is the
// time base that every device reads.
#pragma once
#include <cstdint>

struct cpu_state_record {
    uint64_t instruction_count;  // instructions run by native routines since power-on
    int64_t target_cycle;        // the cycle at which the current slice ends
    int64_t cycle_count;         // 68000 cycles since power-on, 12,000,000 per second
    uint32_t d[8];               // D0-D7
    uint32_t a[8];               // A0-A7; A7 is always the active stack pointer
    uint32_t other_sp;           // the inactive stack pointer (USP while s = 1, SSP while s = 0)
    uint32_t pc;                 // 24 bits significant
    uint8_t x, n, z, v, c;       // condition flags, each 0 or 1
    uint8_t s;                   // supervisor bit
    uint8_t t;                   // trace bit: kept and composed into SR, nothing traces
    uint8_t irq_mask;            // interrupt priority mask, 0-7
    uint8_t stopped;             // nonzero while stopped by STOP
};

extern cpu_state_record cpu_state;

// SR is never stored: it is composed from the flag bytes wherever it is needed.
inline uint16_t cpu_compose_sr(const cpu_state_record& r)
{
    return uint16_t(r.t << 15 | r.s << 13 | r.irq_mask << 8 | r.x << 4 | r.n << 3 | r.z << 2 |
                    r.v << 1 | r.c);
}

inline uint16_t cpu_compose_sr()
{
    return cpu_compose_sr(cpu_state);
}
