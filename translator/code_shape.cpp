// What code looks like, so that data read as code stays small. ROM images
// are full of bytes that decode: a megabyte of zeros is a megabyte of
// ORI.B #0,D0, and a table of small words a long run of ORIs. Three rules
// keep such bytes out of the routines:
// - padding (a run of zero words or of 0xFFFF words) ends a routine as an
//   illegal opcode would, and is left to the interpreter, never translated;
// - a routine translates at most STRAIGHT_RUN_LIMIT instructions in a row
//   with no control transfer, then exits to the next one;
// - a root must decode up to a control transfer, with no illegal opcode and
//   no padding on the way.
// Code of real programs passes all three: it ends its straight runs within a
// few hundred instructions (the longest are unrolled copies and register
// set-ups), and it never runs into an illegal opcode or padding on purpose.
// Where a rule stops a routine in real code, the routine exits to the
// interpreter there, which the uncovered-entry list then names.
#include "translator/translator_internal.h"

bool padding_at(const code_image& image, uint32_t pc)
{
    uint16_t first;
    if (!read_image_word(image, pc, &first) || (first != 0x0000 && first != 0xFFFF)) return false;
    for (int i = 1; i < PADDING_WORDS; i++) {
        uint16_t w;
        if (!read_image_word(image, pc + 2 * uint32_t(i), &w) || w != first) return false;
    }
    return true;
}

bool transfers_control(const instruction& in)
{
    switch (in.d.kind) {
    case K_BRA: case K_BCC: case K_DBCC: case K_BSR: case K_JMP: case K_JSR:
    case K_RTS: case K_RTE: case K_RTR: case K_TRAP: case K_STOP:
        return true;
    default:
        return false;
    }
}

bool looks_like_code(const code_image& image, uint32_t pc)
{
    if ((pc & 1) || region_of(pc) < 0) return false;
    for (int n = 0; n < STRAIGHT_RUN_LIMIT; n++) {
        instruction in;
        if (!fetch_instruction(image, pc, &in) || in.d.legality != LEGAL || in.d.kind == K_UNDEFINED ||
            padding_at(image, pc))
            return false;
        if (transfers_control(in)) return n > 0 || in.d.kind != K_STOP;  // STOP is left to the interpreter
        pc += uint32_t(in.length);
    }
    return false;
}

bool read_image_long(const code_image& image, uint32_t address, uint32_t* out)
{
    uint16_t high, low;
    if (!read_image_word(image, address, &high) || region_of(address + 2) != region_of(address) ||
        !read_image_word(image, address + 2, &low))
        return false;
    *out = uint32_t(high) << 16 | low;
    return true;
}
