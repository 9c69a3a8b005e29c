// The project's own 68000 interpreter kit: the plain 68000 with exact flags and
// cycle costs, driven by a cycle budget, reaching memory only through the
// thirteen interp_* functions the program defines. Decoding, lengths, legality
// and costs shared with the translator live in cpu68k/decode.h; the project's
// decisions and deliberate differences from the real chip are in cpu68k/README.md.
#pragma once
#include <cstdint>

// Register indices for c68_set_reg / c68_get_reg.
enum : int { C68_D0 = 0 /* ..7 = D7 */, C68_A0 = 8 /* ..15 = A7, the active stack pointer */,
             C68_PC = 16, C68_SR = 17, C68_USP = 19, C68_ISP = 20 };
enum : int { C68_CPU_68000 = 1 };

// The kit's registers: 18 words (D0-D7, A0-A7 with A7 the active stack
// pointer, the inactive stack pointer (USP while S = 1, SSP while S = 0), PC)
// and the flag bytes below. Both are the kit's own until the program hands it
// its own, laid out the same way: the kit then runs on the program's registers
// in place, and nothing needs copying when execution passes between them.
enum : int { C68_REGISTER_WORDS = 18 };
struct c68_flags {
    uint8_t x, n, z, v, c;  // condition flags, each 0 or 1
    uint8_t s, t;           // supervisor bit, trace bit (kept; nothing traces)
    uint8_t mask;           // interrupt priority mask, 0-7
    uint8_t stopped;        // nonzero while stopped by STOP
};

// cpu68k.cpp: set-up, registers, execution
void c68_init();                                  // builds the instruction tables; once, first
void c68_set_cpu_type(int type);                  // C68_CPU_68000 only
void c68_use_registers(uint32_t* words, c68_flags* flags);  // after c68_init: the registers the kit runs on; nullptr for its own
void c68_set_reg(int index, uint32_t value);      // SR stored raw: no stack switch, no interrupt test; USP/ISP address the named pointer (the inactive one by the current S)
uint32_t c68_get_reg(int index);
int c68_execute(int budget);                      // runs until the budget is used or the slice is ended; returns cycles used; budget 1 runs exactly one instruction; a pending interrupt above the mask is taken first (cost included); never reports 0 for an instruction
void c68_end_timeslice();                         // callable from inside a memory function: execute returns after the current instruction, reporting the cycles actually used
void c68_set_irq(int level);                      // autovectored interrupt input level 0-7, callable during execute
int c68_is_stopped();                             // nonzero while stopped by STOP
void c68_set_stopped(int stopped);                // the stopped state STOP sets and an interrupt clears

// disasm.cpp
unsigned c68_disassemble(char* buffer, uint32_t pc, int cpu_type);  // one line of Motorola syntax into a 136-char buffer; reads via interp_read_dasm16/32; returns instruction length in bytes

// Memory functions the kit calls; the PROGRAM defines them (the engine in the
// real program, flat memory in the harness, bench and tests).
uint32_t interp_read8(uint32_t a);
uint32_t interp_read16(uint32_t a);
uint32_t interp_read32(uint32_t a);
void interp_write8(uint32_t a, uint32_t v);
void interp_write16(uint32_t a, uint32_t v);
void interp_write32(uint32_t a, uint32_t v);
uint32_t interp_fetch16(uint32_t a);
uint32_t interp_fetch32(uint32_t a);
uint32_t interp_read_pcrel8(uint32_t a);
uint32_t interp_read_pcrel16(uint32_t a);
uint32_t interp_read_pcrel32(uint32_t a);
uint32_t interp_read_dasm16(uint32_t a);
uint32_t interp_read_dasm32(uint32_t a);
