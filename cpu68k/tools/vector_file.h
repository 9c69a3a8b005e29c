// The single-instruction 68000 vectors (one .json.bin file per instruction
// class): the reader and the facts every harness over them shares. Used by the
// interpreter's harness, the translator's vector routine writer and its test.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The vectors' 19 registers, in their order.
constexpr int VREG_COUNT = 19;  // D0-D7, A0-A6, USP, SSP, SR, PC
constexpr int VREG_A0 = 8, VREG_USP = 15, VREG_SSP = 16, VREG_SR = 17, VREG_PC = 18;
constexpr uint32_t VECTOR_PREFETCH_AHEAD = 4;  // the vectors' PC runs two words ahead of the instruction
constexpr uint32_t VECTOR_SR_S = 0x2000;

extern const char* const vector_reg_names[VREG_COUNT];  // "D0" ... "SR", "PC"

struct vector_snapshot {
    uint32_t regs[VREG_COUNT];
    uint32_t prefetch[2];                               // the opcode word and the word after it
    std::vector<std::pair<uint32_t, uint16_t>> ram;     // word address, big-endian word
};

// One bus cycle as the vectors record it; an idle stretch has kind 0 and no bus fields.
enum : uint8_t { VT_IDLE = 0, VT_WRITE = 1, VT_READ = 2, VT_TAS = 3, VT_READ_ADDRESS_ERROR = 4,
                 VT_WRITE_ADDRESS_ERROR = 5 };
struct vector_transaction {
    uint8_t kind;
    uint32_t cycles;
    uint32_t function_code;  // 1 user data, 2 user program, 5 supervisor data, 6 supervisor program
    uint32_t address;        // the word address
    uint32_t data;           // the word on the bus; a byte sits in the lane its strobe names
    uint32_t uds, lds;       // upper (even byte) and lower (odd byte) data strobes
};

struct vector_test {
    std::string name;
    vector_snapshot initial, final;
    uint32_t cycles;
    std::vector<vector_transaction> transactions;
    bool address_error;  // kinds 4 or 5: an address error, which this system does not model
};

// vector_file.cpp
bool vector_file_stems(const std::string& dir, std::vector<std::string>* stems);  // sorted "ADD.b", ...; false when unreadable
std::string vector_file_path(const std::string& dir, const std::string& stem);
bool load_vector_file(const std::string& path, std::vector<vector_test>& tests);  // false when unreadable
uint32_t vector_instruction_pc(const vector_test& t);  // the instruction's own address
// The word at a word address in a snapshot's memory (0 where the test lists none).
uint16_t vector_ram_word(const vector_snapshot& s, uint32_t address);
// " D3=... (expected ...)" for every register that differs, SR bits in sr_ignore left out.
std::string vector_register_differences(const uint32_t* got, const uint32_t* want, uint32_t sr_ignore);
