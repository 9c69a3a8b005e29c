// Runs the single-instruction 68000 vectors through the kit against a flat
// memory and compares registers, SR, memory and total cycles.
// Usage: m68k_vectors [directory]
#include <cstdio>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/tools/flat_memory.h"
#include "cpu68k/tools/vector_file.h"
#include "cpu68k/tools/vector_differences.h"
#include "testing/testdata.h"


namespace {

// Filled while run_test has flat_write_log pointed here, then read back to undo the instruction's
// writes.
uint32_t write_log[65536];

// regs follows the vectors' own order, so it compares index by index with final.regs. An empty
// memory_diff means the listed memory words matched.
struct run_result {
    uint32_t regs[VREG_COUNT];
    int cycles;
    std::string memory_diff;
};

// Loads one test's starting state, runs it and collects the result, then zeroes what was touched,
// because tests share flat_memory and expect it blank apart from their own words.
void run_test(const vector_test& t, run_result& out)
{
    const uint32_t* in = t.initial.regs;
    uint32_t pc = vector_instruction_pc(t);
    // The two prefetch words go in at the instruction's own address and the word after it; the
    // listed RAM follows, so a RAM entry for the same address wins.
    flat_poke16(pc, t.initial.prefetch[0]);
    flat_poke16(pc + 2, t.initial.prefetch[1]);
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, w);
    c68_set_reg(C68_SR, in[VREG_SR]);
    // The 15 entries are D0-D7 and A0-A6. A7 is not among them: the vectors give it as USP and
    // SSP, which are set by name below.
    for (int i = 0; i < 15; i++) c68_set_reg(C68_D0 + i, in[i]);
    c68_set_reg(C68_USP, in[VREG_USP]);
    c68_set_reg(C68_ISP, in[VREG_SSP]);
    c68_set_reg(C68_PC, pc);
    c68_set_irq(0);
    c68_set_stopped(0);
    flat_write_log = write_log;
    flat_write_log_count = 0;
    out.cycles = c68_execute(1);
    flat_write_log = nullptr;
    for (int i = 0; i < 15; i++) out.regs[i] = c68_get_reg(C68_D0 + i);
    out.regs[VREG_USP] = c68_get_reg(C68_USP);
    out.regs[VREG_SSP] = c68_get_reg(C68_ISP);
    out.regs[VREG_SR] = c68_get_reg(C68_SR);
    // A stopped processor prefetches nothing, so its PC is the vectors' PC as it stands.
    out.regs[VREG_PC] = c68_get_reg(C68_PC) + (c68_is_stopped() ? 0 : VECTOR_PREFETCH_AHEAD);
    out.memory_diff.clear();
    for (auto& [a, w] : t.final.ram) {
        uint32_t got = flat_peek16(a);
        // The first mismatch is kept and later ones are passed over, so the report stays one line
        // long.
        if (got != w && out.memory_diff.empty()) {
            char line[80];
            snprintf(line, sizeof line, "mem %06X: %04X, expected %04X", a, got, w);
            out.memory_diff = line;
        }
    }
    // Leave the memory clean for the next test.
    uint32_t logged = flat_write_log_count < 65536 ? flat_write_log_count : 65536;
    // The log holds addresses without sizes, so two bytes are cleared for each entry. The mask
    // wraps the second one: after 0xFFFFFF comes 0.
    for (uint32_t i = 0; i < logged; i++) flat_memory[write_log[i] & 0xFFFFFF] = 0, flat_memory[(write_log[i] + 1) & 0xFFFFFF] = 0;
    // These words were poked without logging, so the log cannot undo them and they are cleared by
    // address.
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, 0);
    flat_poke16(pc, 0);
    flat_poke16(pc + 2, 0);
}

// Returns an empty string for a match. sr_ignore masks SR bits alone, so a wrong register or
// memory word still shows.
std::string describe(const vector_test& t, const run_result& r, uint32_t sr_ignore)
{
    std::string s = vector_register_differences(r.regs, t.final.regs, sr_ignore);
    if (!r.memory_diff.empty()) s += " " + r.memory_diff;
    return s;
}

// Must point at the running test before a vector_case is judged, since initial_byte receives
// nothing but an address.
const vector_test* current_test;

uint8_t initial_byte(uint32_t address)
{
    // Big-endian: for the word 0x1234 the even address gives 0x12 and the odd one 0x34.
    uint16_t w = vector_ram_word(current_test->initial, address);
    return uint8_t(address & 1 ? w : w >> 8);
}

struct counts {
    long pass = 0, fail = 0, skip = 0, documented = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : testdata_path("m68000");
    testdata_require(dir);
    std::vector<std::string> files;
    if (!vector_file_stems(dir, &files)) {
        fprintf(stderr, "error: cannot open %s\n", dir.c_str());
        return 1;
    }
    if (files.empty()) {
        fprintf(stderr, "error: no vector files in %s\n", dir.c_str());
        return 1;
    }

    flat_memory_init();
    c68_init();
    c68_set_cpu_type(C68_CPU_68000);

    counts total_state, total_cycles;
    long tests_passed = 0, tests_failed = 0, tests_skipped = 0;
    int bad_files = 0;
    for (const std::string& stem : files) {
        std::vector<vector_test> tests;
        if (!load_vector_file(vector_file_path(dir, stem), tests)) {
            printf("%-16s unreadable\n", stem.c_str());
            bad_files++;
            continue;
        }
        counts state, cycles;
        std::string first_state, first_cycles;
        for (const vector_test& t : tests) {
            // The test is not run, but it enters both tallies as a skip.
            if (t.address_error) {
                state.skip++;
                cycles.skip++;
                tests_skipped++;
                continue;
            }
            run_result r;
            run_test(t, r);
            current_test = &t;
            const vector_case c = {stem.c_str(), uint16_t(t.initial.prefetch[0]), t.initial.regs, t.final.regs,
                                   initial_byte};
            bool state_ok = describe(t, r, 0).empty();
            bool state_doc = false;
            if (!state_ok) {
                // The false argument leaves out the rows that hold for native code alone.
                uint32_t ignore = documented_state_difference(c, false);
                // Apart from the whole-state case, the ignored bits must explain the entire
                // difference. For CHK the mask is 8 (N): a mismatch in N is accepted, but one in
                // D0 as well still fails.
                state_doc = ignore == DOCUMENTED_WHOLE_STATE || (ignore && describe(t, r, ignore).empty());
            }
            bool cycles_ok = uint32_t(r.cycles) == t.cycles;
            // Here a matching row accepts a mismatch of whatever size.
            bool cycles_doc = !cycles_ok && documented_cycle_difference(c, false);
            if (state_ok) state.pass++;
            else if (state_doc) state.documented++;
            else {
                state.fail++;
                if (first_state.empty()) first_state = t.name + ":" + describe(t, r, 0);
            }
            if (cycles_ok) cycles.pass++;
            else if (cycles_doc) cycles.documented++;
            else {
                cycles.fail++;
                if (first_cycles.empty())
                    first_cycles = t.name + ": " + std::to_string(r.cycles) + " cycles, expected " + std::to_string(t.cycles);
            }
            // State and cycles are judged separately, but the test passes only when both match or
            // are documented.
            bool failed = (!state_ok && !state_doc) || (!cycles_ok && !cycles_doc);
            if (failed) tests_failed++;
            else tests_passed++;
        }
        printf("%-16s state %3ld passed %3ld failed %3ld skipped %3ld documented | cycles %3ld passed %3ld failed %3ld skipped %3ld documented\n",
               stem.c_str(), state.pass, state.fail, state.skip, state.documented, cycles.pass, cycles.fail, cycles.skip,
               cycles.documented);
        if (!first_state.empty()) printf("  first state failure: %s\n", first_state.c_str());
        if (!first_cycles.empty()) printf("  first cycle failure: %s\n", first_cycles.c_str());
        total_state.pass += state.pass, total_state.fail += state.fail, total_state.documented += state.documented;
        total_cycles.pass += cycles.pass, total_cycles.fail += cycles.fail, total_cycles.documented += cycles.documented;
    }
    printf("state: %ld passed, %ld failed, %ld documented; cycles: %ld passed, %ld failed, %ld documented\n",
           total_state.pass, total_state.fail, total_state.documented, total_cycles.pass, total_cycles.fail,
           total_cycles.documented);
    // An unreadable file counts as one failure here, so it also makes the exit code 1.
    printf("%ld passed, %ld failed, %ld skipped\n", tests_passed, tests_failed + bad_files, tests_skipped);
    return tests_failed || bad_files ? 1 : 0;
}
