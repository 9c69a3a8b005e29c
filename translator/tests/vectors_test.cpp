// The single-instruction 68000 vectors through translated code: each sampled
// test's one-instruction routine (written by vector_routines at build time)
// runs against a flat memory reached only through the slow paths, which log
// every access; registers, SR, PC, memory, the cycle count and the data
// accesses in order are compared with the vectors. A difference counts as
// documented only where a row of cpu68k/tools/vector_differences.cpp says so.
//
// Which of the vectors' bus transactions are data accesses: every read and
// write in data space (function codes 1 and 5, the exception vector fetch
// included). Program-space transactions (2 and 6) are instruction fetches,
// which native code does not make, except that the chip also reads a
// PC-relative operand in program space: for an instruction with a PC-relative
// operand that it reads (not LEA, PEA, JMP or JSR), a program-space read counts
// as a data access where native code makes the same read at that point.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu68k/decode.h"
#include "cpu68k/tools/flat_memory.h"
#include "cpu68k/tools/vector_differences.h"
#include "cpu68k/tools/vector_file.h"
#include "testing/testdata.h"
#include "translator/tests/vector_table.h"

// An empty page table in place of the bus's: every access takes a slow path.
uint8_t* page_table[2 * BUS_PAGE_COUNT];

namespace {

constexpr int ACCESS_LOG_MAX = 256;
bus_step access_log[ACCESS_LOG_MAX];
int access_count;

void log_access(int write, int size, uint32_t address, uint32_t value)
{
    if (access_count < ACCESS_LOG_MAX) access_log[access_count] = {uint8_t(write), uint8_t(size), address, value};
    access_count++;
}

}  // namespace

// The slow paths over the flat memory; the routines pass 24-bit addresses,
// even ones for words.
uint8_t bus_read8_slow(uint32_t address)
{
    uint8_t v = flat_memory[address & 0xFFFFFF];
    log_access(0, 1, address, v);
    return v;
}
uint16_t bus_read16_slow(uint32_t address)
{
    uint16_t v = uint16_t(flat_peek16(address));
    log_access(0, 2, address, v);
    return v;
}
void bus_write8_slow(uint32_t address, uint32_t value)
{
    flat_memory[address & 0xFFFFFF] = uint8_t(value);
    log_access(1, 1, address, value & 0xFF);
}
void bus_write16_slow(uint32_t address, uint32_t value)
{
    flat_poke16(address, value);
    log_access(1, 2, address, value & 0xFFFF);
}

namespace {

constexpr int MIN_SAMPLE = 20;  // tests per file at the least

const vector_test* current_test;

uint8_t initial_byte(uint32_t address)
{
    uint16_t w = vector_ram_word(current_test->initial, address);
    return uint8_t(address & 1 ? w : w >> 8);
}

bool is_pc_mode(int mode) { return mode == EA_PCDISP || mode == EA_PCINDEX; }

// Whether the instruction reads an operand through a PC-relative address.
bool reads_pc_relative(uint16_t opcode)
{
    c68_decoded d;
    c68_decode(opcode, &d);
    if (d.kind == K_LEA || d.kind == K_PEA || d.kind == K_JMP || d.kind == K_JSR) return false;
    return is_pc_mode(d.src_mode) || is_pc_mode(d.dst_mode);
}

bool same(const bus_step& a, const bus_step& b)
{
    return a.write == b.write && a.size == b.size && a.address == b.address && a.value == b.value;
}

bus_step step_of(const vector_transaction& x)
{
    bus_step s;
    s.write = x.kind == VT_WRITE;
    if (x.uds && x.lds) {
        s.size = 2;
        s.address = x.address;
        s.value = x.data & 0xFFFF;
    } else {  // a byte: the strobe names the lane
        s.size = 1;
        s.address = x.address | (x.lds ? 1 : 0);
        s.value = x.lds ? x.data & 0xFF : (x.data >> 8) & 0xFF;
    }
    return s;
}

// The vectors' data accesses in order, with the PC-relative operand reads
// found by the native log as the comment at the top says.
std::vector<bus_step> data_accesses(const vector_test& t, const std::vector<bus_step>& native)
{
    bool pc_relative = reads_pc_relative(uint16_t(t.initial.prefetch[0]));
    std::vector<bus_step> steps;
    size_t j = 0;
    for (const vector_transaction& x : t.transactions) {
        if (x.kind != VT_READ && x.kind != VT_WRITE && x.kind != VT_TAS) continue;
        bus_step s = step_of(x);
        bool data_space = x.function_code == 1 || x.function_code == 5;
        bool matches = j < native.size() && same(native[j], s);
        if (data_space || (pc_relative && !s.write && matches)) {
            steps.push_back(s);
            if (matches) j++;
        }
    }
    return steps;
}

std::string describe_steps(const std::vector<bus_step>& steps)
{
    std::string s;
    for (const bus_step& b : steps) {
        char text[48];
        snprintf(text, sizeof text, " %c%d %06X=%0*X", b.write ? 'w' : 'r', b.size, b.address, b.size * 2, b.value);
        s += text;
    }
    return s;
}

// Places the test's memory and state, as the interpreter's harness does.
void set_up(const vector_test& t)
{
    const uint32_t* in = t.initial.regs;
    uint32_t pc = vector_instruction_pc(t);
    flat_poke16(pc, t.initial.prefetch[0]);
    flat_poke16(pc + 2, t.initial.prefetch[1]);
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, w);
    cpu_state = cpu_state_record{};
    for (int i = 0; i < 8; i++) cpu_state.d[i] = in[i];
    for (int i = 0; i < 7; i++) cpu_state.a[i] = in[VREG_A0 + i];
    // A7 is the stack pointer of the mode SR names; with s already set,
    // cpu_set_sr takes the rest of SR apart without exchanging them.
    uint32_t sr = in[VREG_SR];
    cpu_state.s = (sr & VECTOR_SR_S) ? 1 : 0;
    cpu_state.a[7] = cpu_state.s ? in[VREG_SSP] : in[VREG_USP];
    cpu_state.other_sp = cpu_state.s ? in[VREG_USP] : in[VREG_SSP];
    cpu_set_sr(uint16_t(sr));
    cpu_state.pc = pc;
    // Already reached: the only budget test a one-instruction routine meets is
    // a branch to itself, and that must end the routine after the one step.
    cpu_state.target_cycle = 0;
    access_count = 0;
}

void final_registers(uint32_t* regs)
{
    for (int i = 0; i < 8; i++) regs[i] = cpu_state.d[i];
    for (int i = 0; i < 7; i++) regs[VREG_A0 + i] = cpu_state.a[i];
    regs[VREG_USP] = cpu_state.s ? cpu_state.other_sp : cpu_state.a[7];
    regs[VREG_SSP] = cpu_state.s ? cpu_state.a[7] : cpu_state.other_sp;
    regs[VREG_SR] = cpu_compose_sr();
    regs[VREG_PC] = cpu_state.pc + VECTOR_PREFETCH_AHEAD;
}

std::string memory_differences(const vector_test& t)
{
    for (auto& [a, w] : t.final.ram) {
        uint32_t got = flat_peek16(a);
        if (got != w) {
            char line[80];
            snprintf(line, sizeof line, " mem %06X: %04X, expected %04X", a, got, w);
            return line;
        }
    }
    return "";
}

// Leaves the memory clean for the next test.
void clean_up(const vector_test& t)
{
    for (int i = 0; i < access_count && i < ACCESS_LOG_MAX; i++)
        if (access_log[i].write) flat_poke16(access_log[i].address, 0);
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, 0);
    for (auto& [a, w] : t.final.ram) flat_poke16(a, 0);
    flat_poke16(vector_instruction_pc(t), 0);
    flat_poke16(vector_instruction_pc(t) + 2, 0);
}

struct tally {
    long pass = 0, documented = 0, fail = 0;
    void add(bool ok, bool doc) { ok ? pass++ : doc ? documented++ : fail++; }
};

struct file_result {
    long run = 0, interpreted = 0;
    tally state, cycles, accesses;
    std::string first_failure;
};

// Marks the rows of the aspect that apply to the case; true when there are any.
bool mark_rows(const vector_case& c, uint8_t aspect, std::vector<bool>& used)
{
    bool any = false;
    for (int i = 0; i < documented_difference_count; i++) {
        const documented_difference& row = documented_differences[i];
        if ((row.aspects & aspect) && difference_in_scope(row, true) && row.applies(c)) {
            used[size_t(i)] = true;
            any = true;
        }
    }
    return any;
}

// Equal access lists; with values false the values written are not compared.
bool same_accesses(const std::vector<bus_step>& a, const std::vector<bus_step>& b, bool values)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        bool value_matters = values || !a[i].write;
        if (a[i].write != b[i].write || a[i].size != b[i].size || a[i].address != b[i].address ||
            (value_matters && a[i].value != b[i].value))
            return false;
    }
    return true;
}

// One test: true when it matches the vectors or differs only as documented.
bool check(const std::string& file, const vector_test& t, native_routine routine, file_result& r,
           std::vector<long>& row_uses)
{
    set_up(t);
    routine();
    current_test = &t;
    const vector_case c = {file.c_str(), uint16_t(t.initial.prefetch[0]), t.initial.regs, t.final.regs, initial_byte};
    std::vector<bool> used(size_t(documented_difference_count), false);
    std::string why;

    // Registers, SR, PC and memory; the routine runs exactly one instruction.
    uint32_t regs[VREG_COUNT];
    final_registers(regs);
    std::string state = vector_register_differences(regs, t.final.regs, 0) + memory_differences(t);
    bool state_ok = state.empty();
    uint32_t ignore = documented_state_difference(c, true);
    bool whole_state = ignore == DOCUMENTED_WHOLE_STATE;
    bool state_doc = !state_ok && ignore &&
                     (whole_state || (vector_register_differences(regs, t.final.regs, ignore) + memory_differences(t)).empty());
    if (state_doc) mark_rows(c, DIFF_STATE, used);
    r.state.add(state_ok, state_doc);
    if (!state_ok && !state_doc) why += state;
    if (cpu_state.instruction_count != 1) why += " instructions=" + std::to_string(cpu_state.instruction_count);

    bool cycles_ok = cpu_state.cycle_count == int64_t(t.cycles);
    bool cycles_doc = !cycles_ok && mark_rows(c, DIFF_CYCLES, used);
    r.cycles.add(cycles_ok, cycles_doc);
    if (!cycles_ok && !cycles_doc)
        why += " " + std::to_string(cpu_state.cycle_count) + " cycles, expected " + std::to_string(t.cycles);

    // The data accesses in order; where the whole state is documented, the
    // values written differ with it.
    std::vector<bus_step> native(access_log, access_log + std::min(access_count, ACCESS_LOG_MAX));
    std::vector<bus_step> expected = data_accesses(t, native);
    bool accesses_ok = access_count <= ACCESS_LOG_MAX && same_accesses(native, expected, true);
    bool accesses_doc = false;
    if (!accesses_ok && access_count <= ACCESS_LOG_MAX) {
        std::vector<bus_step> reordered = expected;
        std::vector<bool> reorder_used(used.size(), false);
        bool not_compared = false;
        for (int i = 0; i < documented_difference_count; i++) {
            const documented_difference& row = documented_differences[i];
            if (!(row.aspects & DIFF_ACCESSES) || !difference_in_scope(row, true) || !row.applies(c)) continue;
            if (!row.reorder) {
                not_compared = true;
                reorder_used[size_t(i)] = true;
            } else if (row.reorder(c, reordered)) {
                reorder_used[size_t(i)] = true;
            }
        }
        accesses_doc = not_compared || same_accesses(native, reordered, !whole_state);
        if (accesses_doc) {
            for (size_t i = 0; i < used.size(); i++) used[i] = used[i] || reorder_used[i];
            if (whole_state) mark_rows(c, DIFF_STATE, used);
        }
    }
    r.accesses.add(accesses_ok, accesses_doc);
    if (!accesses_ok && !accesses_doc)
        why += " accesses" + describe_steps(native) + ", expected" + describe_steps(expected);

    for (size_t i = 0; i < used.size(); i++)
        if (used[i]) row_uses[i]++;
    clean_up(t);
    if (!why.empty() && r.first_failure.empty()) r.first_failure = t.name + ":" + why;
    return why.empty();
}

std::string vector_dir() { return testdata_path("m68000"); }

TEST(translated_vectors, sampled_tests_match_the_vectors_outside_the_documented_differences)
{
    TESTDATA_OR_SKIP(vector_dir());
    std::vector<std::string> stems;
    ASSERT_TRUE(vector_file_stems(vector_dir(), &stems) && !stems.empty()) << "no vector files in " << vector_dir();
    ASSERT_GT(vector_routine_count, 0u) << "the build found no vectors: reconfigure with the test data in place";
    ASSERT_GE(vector_sample_per_file, MIN_SAMPLE);

    std::map<std::string, std::vector<const vector_routine*>> by_file;
    for (size_t i = 0; i < vector_routine_count; i++) by_file[vector_routines[i].file].push_back(&vector_routines[i]);

    flat_memory_init();
    std::vector<long> row_uses(size_t(documented_difference_count), 0);
    file_result total;
    long failed_tests = 0;
    for (const std::string& stem : stems) {
        std::vector<vector_test> tests;
        if (!load_vector_file(vector_file_path(vector_dir(), stem), tests)) {
            ADD_FAILURE() << stem << ": unreadable";
            continue;
        }
        size_t usable = 0;
        for (const vector_test& t : tests) usable += !t.address_error;
        const std::vector<const vector_routine*>& sampled = by_file[stem];
        EXPECT_GE(sampled.size(), std::min(usable, size_t(MIN_SAMPLE))) << stem << ": too few routines";

        file_result r;
        for (const vector_routine* v : sampled) {
            if (v->test >= tests.size()) {
                ADD_FAILURE() << stem << ": test " << v->test << " is not in the file";
                continue;
            }
            if (!v->routine) {
                r.interpreted++;
                continue;
            }
            r.run++;
            if (!check(stem, tests[v->test], v->routine, r, row_uses)) failed_tests++;
        }
        printf("%-16s %3ld run %3ld interpreted | state %3ld passed %3ld documented %3ld failed | cycles %3ld passed "
               "%3ld documented %3ld failed | accesses %3ld passed %3ld documented %3ld failed\n",
               stem.c_str(), r.run, r.interpreted, r.state.pass, r.state.documented, r.state.fail, r.cycles.pass,
               r.cycles.documented, r.cycles.fail, r.accesses.pass, r.accesses.documented, r.accesses.fail);
        if (!r.first_failure.empty()) printf("  first failure: %s\n", r.first_failure.c_str());
        total.run += r.run;
        total.interpreted += r.interpreted;
    }
    printf("documented differences met:\n");
    for (int i = 0; i < documented_difference_count; i++)
        printf("  %5ld  %s: %s\n", row_uses[size_t(i)], documented_differences[i].files, documented_differences[i].reason);
    printf("%ld tests run natively, %ld left to the interpreter (STOP), %ld failed\n", total.run, total.interpreted,
           failed_tests);
    EXPECT_EQ(failed_tests, 0);
}

}  // namespace
