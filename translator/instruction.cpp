// Instructions as the translator reads them: words from the code image,
// operands with their extension words folded in, and the control-flow facts
// the routine builder needs.
#include <cstring>

#include "cpu68k/cpu68k.h"
#include "translator/translator_internal.h"

namespace {

constexpr uint32_t VECTOR_TABLE_BYTES = 0x80;

// The words the disassembler reads: those of the instruction being described.
const instruction* dasm_source;

uint32_t sign16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }
uint32_t sign8(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }

// An opcode or extension word: none in the first 128 bytes, which show the
// system ROM's vectors while the vector page is switched in, so are never code.
bool image_word(const code_image& image, uint32_t pc, uint16_t* out)
{
    if (region_of(pc) == CODE_REGION_P1 && pc < VECTOR_TABLE_BYTES)
        return false;
    return read_image_word(image, pc, out);
}

}  // namespace

// One word of the image; false outside the three regions. The window shows
// bank 0, the system ROM its first 128 KB copy.
bool read_image_word(const code_image& image, uint32_t pc, uint16_t* out)
{
    int region = region_of(pc);
    if (region < 0 || (pc & 1))
        return false;
    uint32_t offset = pc - code_region_base[region];
    const uint8_t* p;
    if (region == CODE_REGION_SYSTEM) {
        if (!image.system || offset >= SYSTEM_ROM_SIZE)
            return false;
        p = image.system + offset;
    } else {
        uint64_t p1_size = image.program_size < CODE_REGION_SIZE ? image.program_size : CODE_REGION_SIZE;
        uint64_t at;
        if (region == CODE_REGION_P1)
            at = p1_size ? offset % p1_size : image.program_size;
        else if (image.program_size > CODE_REGION_SIZE)
            at = CODE_REGION_SIZE + offset % (image.program_size - CODE_REGION_SIZE);
        else
            at = p1_size ? offset % p1_size : image.program_size;
        if (at + 2 > image.program_size)
            return false;
        p = image.program + at;
    }
    *out = uint16_t(p[0] << 8 | p[1]);
    return true;
}

int region_of(uint32_t pc)
{
    for (int r = 0; r < CODE_REGION_COUNT; r++)
        if (pc - code_region_base[r] < CODE_REGION_SIZE)
            return r;
    return -1;
}

bool fetch_instruction(const code_image& image, uint32_t pc, instruction* out)
{
    *out = instruction{};
    out->pc = pc;
    if (!image_word(image, pc, &out->words[0]))
        return false;
    c68_decode(out->words[0], &out->d);
    out->length = out->d.length;
    // Every word must lie in the same region as the opcode.
    for (int i = 1; i < out->length / 2; i++)
        if (region_of(pc + 2 * i) != region_of(pc) || !image_word(image, pc + 2 * i, &out->words[i]))
            return false;
    return true;
}

// Extension words in the order the kit fetches them: the source's, then the
// destination's; a bit number or MOVEM list comes first.
void instruction_operands(const instruction& in, operand* src, operand* dst)
{
    const c68_decoded& d = in.d;
    int next = 1;
    auto take = [&](operand* o, int mode, int reg, int size) {
        o->mode = mode;
        o->reg = reg;
        o->size = size;
        uint32_t ext_pc = in.pc + 2 * uint32_t(next);
        switch (mode) {
        case EA_DISP: o->value = sign16(in.words[next++]); break;
        case EA_INDEX: o->brief = in.words[next++]; break;
        case EA_ABSW: o->value = sign16(in.words[next++]); break;
        case EA_ABSL:
            o->value = uint32_t(in.words[next]) << 16 | in.words[next + 1];
            next += 2;
            break;
        case EA_PCDISP: o->value = ext_pc + sign16(in.words[next++]); break;
        case EA_PCINDEX:
            o->brief = in.words[next++];
            o->value = ext_pc + sign8(o->brief);
            break;
        case EA_IMM:
            if (size == 4) {
                o->value = uint32_t(in.words[next]) << 16 | in.words[next + 1];
                next += 2;
            } else {
                o->value = in.words[next++] & (size == 1 ? 0xFFu : 0xFFFFu);
            }
            break;
        default: break;
        }
    };
    *src = operand{};
    *dst = operand{};
    switch (d.kind) {
    case K_BTST: case K_BCHG: case K_BCLR: case K_BSET:
        if (d.src_mode == EA_IMM) take(src, EA_IMM, 0, 2);  // the bit number word
        else take(src, EA_DREG, d.src_reg, 4);
        take(dst, d.dst_mode, d.dst_reg, d.dst_mode == EA_DREG ? 4 : 1);
        return;
    case K_MOVEM_R2M:
        next = 2;  // the register list word comes first
        take(dst, d.dst_mode, d.dst_reg, d.size);
        return;
    case K_MOVEM_M2R:
        next = 2;
        take(src, d.src_mode, d.src_reg, d.size);
        return;
    default:
        break;
    }
    if (d.src_mode != EA_NONE) take(src, d.src_mode, d.src_reg, d.size);
    if (d.dst_mode != EA_NONE) take(dst, d.dst_mode, d.dst_reg, d.size);
}

bool is_exit_only(const instruction& in)
{
    switch (in.d.kind) {
    case K_UNDEFINED: case K_LINE_A: case K_LINE_F: case K_ILLEGAL:
    case K_BRA: case K_JMP: case K_RTS: case K_RTE: case K_RTR:
    case K_BSR: case K_JSR: case K_TRAP:
        return true;
    default:
        return writes_sr(in);
    }
}

bool ends_block_before(const instruction& in) { return in.d.kind == K_STOP; }

bool writes_sr(const instruction& in)
{
    switch (in.d.kind) {
    case K_MOVE_TO_SR: case K_ANDI_SR: case K_ORI_SR: case K_EORI_SR:
        return true;
    default:
        return false;
    }
}

bool branch_target(const instruction& in, uint32_t* target)
{
    switch (in.d.kind) {
    case K_BRA: case K_BCC: case K_BSR:
        if (in.words[0] & 0xFF)
            *target = in.pc + 2 + sign8(in.words[0]);
        else
            *target = in.pc + 2 + sign16(in.words[1]);
        return in.d.kind != K_BSR;
    case K_DBCC:
        *target = in.pc + 2 + sign16(in.words[1]);
        return true;
    default:
        return false;
    }
}

// The target of a JMP or JSR whose address the instruction words fix.
static bool constant_target(const instruction& in, int kind, uint32_t* target)
{
    if (in.d.kind != kind)
        return false;
    operand src, dst;
    instruction_operands(in, &src, &dst);
    if (src.mode != EA_ABSW && src.mode != EA_ABSL && src.mode != EA_PCDISP)
        return false;
    *target = src.value;
    return true;
}

bool call_target(const instruction& in, uint32_t* target)
{
    if (in.d.kind == K_BSR) {
        *target = in.words[0] & 0xFF ? in.pc + 2 + sign8(in.words[0]) : in.pc + 2 + sign16(in.words[1]);
        return true;
    }
    return constant_target(in, K_JSR, target);
}

bool jump_target(const instruction& in, uint32_t* target) { return constant_target(in, K_JMP, target); }

bool pushes_return(const instruction& in)
{
    return in.d.kind == K_BSR || in.d.kind == K_JSR || in.d.kind == K_TRAP;
}

std::string disassemble(const instruction& in)
{
    char text[136];
    dasm_source = &in;
    c68_disassemble(text, in.pc, C68_CPU_68000);
    dasm_source = nullptr;
    return text;
}

// The disassembler's reads: the words of the instruction being described.
uint32_t interp_read_dasm16(uint32_t a)
{
    if (!dasm_source)
        return 0;
    uint32_t index = (a - dasm_source->pc) / 2;
    return index < MAX_INSTRUCTION_WORDS ? dasm_source->words[index] : 0;
}

uint32_t interp_read_dasm32(uint32_t a)
{
    return interp_read_dasm16(a) << 16 | interp_read_dasm16(a + 2);
}
