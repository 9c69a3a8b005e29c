// What code looks like, so that data read as code stays small. ROM images
// are full of bytes that decode: a megabyte of zeros is a megabyte of
// ORI.B #0,D0, and a table of small words a long run of ORIs. These rules
// keep such bytes out of the routines:
// - padding (a run of zero words or of 0xFFFF words) ends a routine as an
//   illegal opcode would, and is left to the interpreter, never translated;
// - a routine translates at most STRAIGHT_RUN_LIMIT instructions in a row
//   with no control transfer, then exits to the next one;
// - a root must decode up to a control transfer, with no illegal opcode and
//   no padding on the way;
// - an address that the code only names, or a long in the data, must lead
//   only to code: nothing its branches and fall-through reach is illegal,
//   padding or past the bound, and no branch or call goes to an odd address.
// Code of real programs passes them all: it ends its straight runs within a
// few hundred instructions (the longest are unrolled copies and register
// set-ups), and it never runs into an illegal opcode or padding on purpose.
// Where a rule stops a routine in real code, the routine exits to the
// interpreter there, which the uncovered-entry list then names. Data passes
// the last rule rarely: random bytes reach an illegal opcode within a few
// dozen instructions.
#include <set>

#include "translator/translator_internal.h"

namespace {

constexpr size_t WHOLE_CHECK_LIMIT = 4096;  // instructions a routine's check visits before it accepts

bool legal(const instruction& in) { return in.d.legality == LEGAL && in.d.kind != K_UNDEFINED; }

}  // namespace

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
        if (!fetch_instruction(image, pc, &in) || !legal(in) || padding_at(image, pc))
            return false;
        if (transfers_control(in)) return n > 0 || in.d.kind != K_STOP;  // STOP is left to the interpreter
        pc += uint32_t(in.length);
    }
    return false;
}

bool leads_only_to_code(const code_image& image, uint32_t root)
{
    if (!looks_like_code(image, root)) return false;
    std::vector<std::pair<uint32_t, int>> work{{root, 0}};  // pc, instructions since a control transfer
    std::set<uint32_t> seen;
    while (!work.empty() && seen.size() < WHOLE_CHECK_LIMIT) {
        auto [pc, run] = work.back();
        work.pop_back();
        if (!seen.insert(pc).second) continue;
        instruction in;
        if (!fetch_instruction(image, pc, &in) || !legal(in) || padding_at(image, pc) || run >= STRAIGHT_RUN_LIMIT)
            return false;
        if (in.d.kind == K_STOP) continue;
        uint32_t next = pc + uint32_t(in.length), target;
        // Code branches and calls to even addresses, and its branches stay in its region.
        if (branch_target(in, &target)) {
            if ((target & 1) || region_of(target) != region_of(root)) return false;
            work.push_back({target, 0});
        }
        if ((call_target(in, &target) || jump_target(in, &target)) && (target & 1)) return false;
        if (pushes_return(in) || !is_exit_only(in) || writes_sr(in))
            work.push_back({next, transfers_control(in) ? 0 : run + 1});
    }
    return true;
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
