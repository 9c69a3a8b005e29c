// Shared 68000 decode: what an opcode word is, how long the instruction is,
// whether the plain 68000 defines it, and what it costs. The interpreter kit
// and the ahead-of-time translator both take these facts from here; what an
// instruction does is written in the kit. The project's decisions and its
// deliberate differences from the real chip are listed in cpu68k/README.md.
#pragma once
#include <cstdint>

// Effective-address modes, numbered in encoding order with mode 7 split out.
enum : uint8_t {
    EA_DREG = 0, EA_AREG = 1, EA_IND = 2, EA_POSTINC = 3, EA_PREDEC = 4, EA_DISP = 5,
    EA_INDEX = 6, EA_ABSW = 7, EA_ABSL = 8, EA_PCDISP = 9, EA_PCINDEX = 10, EA_IMM = 11,
    EA_NONE = 0xFF
};

enum c68_kind : uint8_t {
    K_UNDEFINED, K_LINE_A, K_LINE_F, K_ILLEGAL,
    K_ORI_CCR, K_ORI_SR, K_ANDI_CCR, K_ANDI_SR, K_EORI_CCR, K_EORI_SR,
    K_ORI, K_ANDI, K_SUBI, K_ADDI, K_EORI, K_CMPI,
    K_BTST, K_BCHG, K_BCLR, K_BSET, K_MOVEP_R2M, K_MOVEP_M2R,
    K_MOVE, K_MOVEA,
    K_NEGX, K_CLR, K_NEG, K_NOT, K_MOVE_FROM_SR, K_MOVE_TO_CCR, K_MOVE_TO_SR, K_NBCD, K_PEA,
    K_SWAP, K_EXT, K_MOVEM_R2M, K_MOVEM_M2R, K_TST, K_TAS, K_TRAP, K_LINK, K_UNLK,
    K_MOVE_TO_USP, K_MOVE_FROM_USP, K_RESET, K_NOP, K_STOP, K_RTE, K_RTS, K_TRAPV, K_RTR,
    K_JSR, K_JMP, K_CHK, K_LEA,
    K_ADDQ, K_SUBQ, K_SCC, K_DBCC, K_BRA, K_BSR, K_BCC, K_MOVEQ,
    K_DIVU, K_DIVS, K_SBCD, K_OR, K_SUB, K_SUBX, K_SUBA, K_CMP, K_CMPA, K_CMPM, K_EOR,
    K_MULU, K_MULS, K_ABCD, K_EXG, K_AND, K_ADD, K_ADDX, K_ADDA,
    K_ASR, K_ASL, K_LSR, K_LSL, K_ROXR, K_ROXL, K_ROR, K_ROL,
    K_COUNT
};

// Legality classes: which exception an encoding raises on the plain 68000.
enum : uint8_t { LEGAL = 0, RAISES_ILLEGAL = 1, RAISES_LINE_A = 2, RAISES_LINE_F = 3 };

// Run-time additions to the base cost, decided by the values an instruction meets.
enum : uint8_t {
    EXTRA_NONE = 0,
    EXTRA_SHIFT_REG,   // 2 per position, count = Dx & 63
    EXTRA_MOVEM,       // 4 (word) or 8 (long) per register in the list
    EXTRA_MULU,        // 2 per 1 bit of the multiplier
    EXTRA_MULS,        // 2 per change between adjacent multiplier bits (0 below bit 0)
    EXTRA_BCC,         // base is the taken cost; not taken: 8 (short) or 12 (word)
    EXTRA_DBCC,        // base is the looping cost; expired 14, condition true 12
    EXTRA_SCC_REG,     // 2 more when the condition holds
    EXTRA_BIT_HIGH,    // register bit operation: 2 more for bit numbers 16-31
};

struct c68_decoded {
    uint8_t kind;       // c68_kind
    uint8_t size;       // operand size in bytes (1, 2, 4), 0 where none
    uint8_t src_mode;   // EA_* or EA_NONE; the source operand (or the count/bit number)
    uint8_t src_reg;    // register number, or the quick value / condition for some kinds
    uint8_t dst_mode;   // EA_* or EA_NONE
    uint8_t dst_reg;
    uint8_t length;     // bytes, opcode word included
    uint8_t legality;   // LEGAL or the exception class
    uint8_t extra;      // EXTRA_*
    uint16_t cycles;    // base cost charged when the instruction starts
};

// decode.cpp
void c68_decode(uint16_t opcode, c68_decoded* out);   // classify one opcode word
const c68_decoded* c68_decode_table();                // all 65,536 decodes, built on first use
const char* c68_kind_name(int kind);                  // lower-case mnemonic stem ("add", "bcc", ...)
int c68_ea_mode(int mode_field, int reg_field);       // EA_* from the encoding's fields, -1 if invalid
int c68_ea_words(int mode, int size);                 // extension words an operand takes
int c68_ea_time(int mode, int size);                  // effective-address time in cycles
