// Shared inside the translator folder only: decoded instructions with their
// operands, the routine model and the C++ writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cpu68k/decode.h"
#include "translator/translator.h"

constexpr int MAX_INSTRUCTION_WORDS = 5;  // the longest 68000 instruction is 10 bytes

// One instruction as the generator sees it: where it is, its words and the
// shared decode's verdict on them.
struct instruction {
    uint32_t pc = 0;
    uint16_t words[MAX_INSTRUCTION_WORDS] = {};
    int length = 0;  // bytes
    c68_decoded d = {};
};

// An operand with every extension word folded in.
struct operand {
    int mode = EA_NONE;
    int reg = 0;
    int size = 0;
    uint32_t value = 0;  // d16 (sign-extended), absolute or PC-relative address, immediate
    uint16_t brief = 0;  // index extension word of (d8,An,Xn) and (d8,PC,Xn)
};

// instruction.cpp
bool read_image_word(const code_image& image, uint32_t address, uint16_t* out);  // ROM bytes as the 68000 reads them
bool fetch_instruction(const code_image& image, uint32_t pc, instruction* out);  // false outside the regions
void instruction_operands(const instruction& in, operand* src, operand* dst);     // in the kit's fetch order
int region_of(uint32_t pc);                        // REGION_* or -1
bool is_exit_only(const instruction& in);          // control never falls through it
bool ends_block_before(const instruction& in);     // left to the interpreter (STOP)
bool writes_sr(const instruction& in);             // ends the block through cpu_set_sr
bool branch_target(const instruction& in, uint32_t* target);    // Bcc, BRA, DBcc
bool call_target(const instruction& in, uint32_t* target);      // BSR, JSR with a constant target
bool jump_target(const instruction& in, uint32_t* target);      // JMP with a constant target
bool pushes_return(const instruction& in);         // BSR, JSR, TRAP: the next instruction is returned to
std::string disassemble(const instruction& in);    // the kit's disassembly of these words

// How one routine's code is laid out for the writer.
struct routine_plan {
    uint32_t root = 0;
    int root_kind = ROOT_LISTED;        // where the root was found
    std::vector<instruction> code;      // ascending pc; overlapping instructions allowed
    std::vector<uint32_t> entries;      // ascending, root included
    std::vector<uint32_t> stop_points;  // pcs the routine exits to instead of translating
};

// Text of one routine, with what its unit must hold for it.
struct routine_text {
    std::string code;
    unsigned support = 0;  // bits of SUPPORT_* used
};

enum support_kind : int {
    SUPPORT_ALU_ADD8, SUPPORT_ALU_ADD16, SUPPORT_ALU_ADD32,
    SUPPORT_ALU_SUB8, SUPPORT_ALU_SUB16, SUPPORT_ALU_SUB32,
    SUPPORT_ALU_CMP8, SUPPORT_ALU_CMP16, SUPPORT_ALU_CMP32,
    SUPPORT_ALU_LSL16, SUPPORT_ALU_LSR16, SUPPORT_ALU_ASR16, SUPPORT_ALU_ASL16,
    SUPPORT_ALU_LSL32, SUPPORT_ALU_LSR32, SUPPORT_ALU_ASR32,
    SUPPORT_ALU_DIVU16,
    SUPPORT_MEM_READ8, SUPPORT_MEM_READ16, SUPPORT_MEM_READ32,
    SUPPORT_MEM_WRITE8, SUPPORT_MEM_WRITE16, SUPPORT_MEM_WRITE32,
    SUPPORT_KIND_COUNT
};

// routine.cpp
routine_text write_routine(const routine_plan& plan, const std::string& name);

// support.cpp
std::string support_functions(unsigned kinds);  // the unit's private copies, in a fixed order
const char* unit_preamble();                    // the flag record every unit's routines use

// emit.cpp: the body of one instruction, given the routine's view of where control goes.
struct emit_context;
void emit_instruction(emit_context& cx, const instruction& in);

// What the instruction writer needs from the routine and what it reports back.
enum : uint8_t { FLAG_X = 1, FLAG_N = 2, FLAG_Z = 4, FLAG_V = 8, FLAG_C = 16, FLAG_ALL = 31 };

struct emit_context {
    const routine_plan* plan = nullptr;
    std::string out;                 // the routine's text so far
    unsigned support = 0;            // SUPPORT_* bits used
    uint16_t regs_used = 0;          // bit i: D0-D7 (0-7), A0-A7 (8-15)
    uint16_t regs_written = 0;
    uint8_t flags_written = 0;       // FLAG_* bits
    bool uses_set_sr = false;        // the routine has a status-register write exit
    bool uses_raise = false;         // the routine has an exception exit
    bool uses_leave = false;         // the routine has a plain exit
    std::vector<uint32_t> labels;    // pcs jumped to inside the routine
    // Per instruction:
    std::string indent = "        ";  // of the lines being written
    uint32_t next_pc = 0;            // the address after the instruction
};

// routine.cpp: where control goes from inside an instruction.
bool routine_translates(const emit_context& cx, uint32_t pc);
void emit_goto(emit_context& cx, uint32_t target);  // a jump inside the routine, or an exit

// code_shape.cpp: what code looks like, so that data is not translated as code.
constexpr int PADDING_WORDS = 16;          // a run of this many 0x0000 or 0xFFFF words is padding
constexpr int STRAIGHT_RUN_LIMIT = 1024;   // instructions a routine translates with no control transfer
bool padding_at(const code_image& image, uint32_t pc);
bool transfers_control(const instruction& in);       // a branch, jump, call, return, trap or STOP
bool looks_like_code(const code_image& image, uint32_t pc);  // a root: decodes to a control transfer
bool leads_only_to_code(const code_image& image, uint32_t pc);  // and all it reaches is legal code
bool read_image_long(const code_image& image, uint32_t address, uint32_t* out);

// discover.cpp: addresses one routine names or computes, and the tables it indexes.
struct handed_over {
    uint32_t callee;  // a constant call target
    int reg;          // the address register (0-7) that holds the value at the call
};
struct found_address {
    uint32_t pc;
    int kind;   // ROOT_TABLE or ROOT_CONSTANT
    bool firm;  // control goes there (a table entry, a computed jump): a root even inside other code
    std::vector<handed_over> handed;  // a named address: the calls it is handed to in a register
};
// What a routine does with the address registers it is entered with.
struct register_use {
    uint8_t reads_through = 0;        // bit n: it reads or writes memory through An as entered
    std::vector<handed_over> passes;  // An as entered, handed on to a call: reg is the callee's
    std::vector<int> passed_from;     // for each of passes, the entered register it came from
};
void discover_addresses(const code_image& image, const routine_plan& plan, std::vector<found_address>* out,
                        register_use* use);

// data_pointers.cpp: longs in the ROM's data that point at code.
void find_data_pointers(const code_image& image, const std::vector<std::pair<uint32_t, uint32_t>>& code,
                        std::vector<uint32_t>* out);  // code: the byte ranges translated instructions cover

// analyze.cpp: every routine of the image, in root order, with its entries.
std::vector<routine_plan> plan_routines(const code_image& image, const std::vector<uint32_t>& listed);

// units.cpp
std::string routine_name(uint32_t root);  // routine_00A2F0
void unit_texts(const code_image& image, const std::vector<routine_plan>& plans, const std::string& header,
                std::string* texts, translation_summary* summary);
    // the sixteen units, then the entry table with the checksums of image, into texts[0, UNIT_COUNT]
std::vector<size_t> balanced_cuts(const std::vector<size_t>& sizes,
                                  int parts);  // parts + 1 indices: part k holds [cuts[k], cuts[k + 1])
std::string unit_source(const std::string& header, const std::vector<routine_text>& texts, size_t first,
                        size_t last);  // one unit of texts[first, last): its include, flag record, support functions, routines  // one unit: its include, flag record, support functions, routines
