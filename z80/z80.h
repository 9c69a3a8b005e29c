// Z80 processor core: the sound CPU, instruction by instruction with T-state
// counting, NMI and interrupt modes 0, 1 and 2.
//
// All state lives in one z80_cpu record owned by the host. The host resets it,
// stores the four callbacks (and may map direct memory pages), then runs the
// core up to a T-state deadline with z80_run (or one step at a time with
// z80_run_instruction) and reads cyc to learn how much time passed. The core
// keeps no schedule: how far it runs is the host's decision.
//
// Contents:
//   z80_cpu            the state record and its callbacks
//   z80_compose_f ...  the architectural F register from and to flag_bits
//   z80.cpp            reset, EI delay and interrupt acceptance, NMI, 16-bit operand fetch
//   z80_main.cpp       the run loop and the single step, unprefixed and CB pages
//   z80_ed.cpp         ED page
//   z80_index.cpp      DD/FD page and DDCB/FDCB
#pragma once
#include <cstdint>

struct z80_cpu;

using z80_read_memory_fn = uint8_t (*)(void *context, uint16_t address);
using z80_write_memory_fn = void (*)(void *context, uint16_t address, uint8_t value);
// Ports get only the low address byte; the high byte of the real bus is in the
// record (A for IN A,(n) and OUT (n),A, B for the (C) forms).
using z80_read_port_fn = uint8_t (*)(z80_cpu *cpu, uint8_t port);
using z80_write_port_fn = void (*)(z80_cpu *cpu, uint8_t port, uint8_t value);

// flag_bits is F bit-reversed: bit 0 is S (F bit 7) ... bit 7 is C (F bit 0).
constexpr uint8_t Z80_FLAG_S = 0x01;
constexpr uint8_t Z80_FLAG_Z = 0x02;
constexpr uint8_t Z80_FLAG_Y = 0x04;  // undocumented F bit 5
constexpr uint8_t Z80_FLAG_H = 0x08;
constexpr uint8_t Z80_FLAG_X = 0x10;  // undocumented F bit 3
constexpr uint8_t Z80_FLAG_PV = 0x20;
constexpr uint8_t Z80_FLAG_N = 0x40;
constexpr uint8_t Z80_FLAG_C = 0x80;

struct z80_status {
    uint8_t iff1 : 1;         // bit 0
    uint8_t iff2 : 1;         // bit 1
    uint8_t halted : 1;       // bit 2
    uint8_t irq_pending : 1;  // bit 3: a latch, cleared by acceptance, reset or the host
    uint8_t nmi_pending : 1;  // bit 4: set by z80_raise_nmi, cleared by acceptance or reset
};

static_assert(sizeof(z80_status) == 1, "the five status bits share one byte");
constexpr uint8_t Z80_STATUS_IFF1 = 0x01;
constexpr uint8_t Z80_STATUS_HALTED = 0x04;
constexpr uint8_t Z80_STATUS_IRQ_PENDING = 0x08;
constexpr uint8_t Z80_STATUS_NMI_PENDING = 0x10;

// Direct memory pages: 64 pages of 1 KB. A host may point a page at host bytes
// that read (or are written) with no side effect, so that the core reaches them
// without a call; a null page sends the access to the callback. Ports always go
// through the callbacks.
constexpr unsigned Z80_PAGE_BITS = 10;
constexpr unsigned Z80_PAGE_SIZE = 1u << Z80_PAGE_BITS;
constexpr unsigned Z80_PAGE_COUNT = 0x10000 >> Z80_PAGE_BITS;

struct z80_cpu {
    z80_read_memory_fn read_memory;
    z80_write_memory_fn write_memory;
    z80_read_port_fn read_port;
    z80_write_port_fn write_port;
    void *context;      // first argument of the memory callbacks; never read by the core
    uint64_t cyc;       // T-states since reset
    uint64_t step_cyc;  // cyc when the current (or last) step began: when its accesses happen
    uint64_t deadline;  // z80_run returns once cyc reaches it; z80_end_run lowers it
    uint64_t check_at;  // z80_run's inner loop runs while cyc is below it: the deadline, or 0
                        // once a step has left work for its end (EI, HALT, RETN, an NMI)
    uint16_t pc, sp, ix, iy;
    uint16_t wz;        // internal address latch (MEMPTR), seen through BIT n,(HL)
    uint8_t a, b, c, d, e, h, l;
    uint8_t alt_a, alt_b, alt_c, alt_d, alt_e, alt_h, alt_l, alt_f;  // alt_f in F layout
    uint8_t i;          // mode 2 vector table high byte
    uint8_t r;          // refresh counter: bits 0-6 count, bit 7 only by LD R,A
    uint8_t flag_bits;  // Z80_FLAG_* layout
    uint8_t ei_delay;   // 1 during the step that ran EI
    uint8_t im;         // interrupt mode 0, 1 or 2
    uint8_t irq_data;   // byte on the data bus at acceptance (mode 0 opcode, mode 2 low byte)
    z80_status status_bits;
    const uint8_t *read_pages[Z80_PAGE_COUNT];  // host bytes of each page, or null
    uint8_t *write_pages[Z80_PAGE_COUNT];
};

// Architectural F (S Z Y H X P/V N C from bit 7 down) from flag_bits, and back:
// the two layouts are bit-reverses of each other.
inline uint8_t z80_reverse_bits(uint8_t v)
{
    v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
    return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
}
inline uint8_t z80_compose_f(uint8_t flag_bits) { return z80_reverse_bits(flag_bits); }
inline uint8_t z80_flag_bits_from_f(uint8_t f) { return z80_reverse_bits(f); }

// z80.cpp
void z80_reset(z80_cpu *cpu);               // power-on state; clears the callbacks, context and pages
void z80_raise_nmi(z80_cpu *cpu);           // sets NMI pending, seen at the end of the current step
void z80_end_run(z80_cpu *cpu);             // from a callback: z80_run returns after the current step
uint16_t z80_fetch_word(z80_cpu *cpu);      // 16-bit immediate at PC, high byte read first; PC += 2

// z80_main.cpp
// Runs steps until cyc reaches deadline (the last step may pass it; none runs if
// cyc is there already). It returns early after a step that accepted an
// interrupt, so that a host driving the interrupt as a level can set the
// pending bit again, and after a step whose callback called z80_end_run. A
// halted Z80 runs its NOPs up to the deadline in one go, counting T-states and
// R as they would. The IRQ-pending bit is read at the start of the run and
// after the steps that change the interrupt state: a callback that sets it
// calls z80_end_run as well.
void z80_run(z80_cpu *cpu, uint64_t deadline);
void z80_run_instruction(z80_cpu *cpu);     // one instruction (or halted step), EI delay, then at most one interrupt
void z80_execute_main(z80_cpu *cpu, uint8_t opcode);  // one unprefixed opcode, already fetched
void z80_execute_cb(z80_cpu *cpu, uint8_t opcode);    // the opcode after CB

// z80_ed.cpp
void z80_execute_ed(z80_cpu *cpu, uint8_t opcode);    // the opcode after ED

// z80_index.cpp
void z80_execute_indexed(z80_cpu *cpu, uint8_t opcode, uint16_t *index);  // after DD (IX) or FD (IY)
