// Runs the single-instruction 68000 vectors through the kit against a flat
// memory and compares registers, SR, memory and total cycles.
// Usage: m68k_vectors [directory]
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "cpu68k/tools/flat_memory.h"
#include "cpu68k/tools/vector_differences.h"
#include "testing/testdata.h"


namespace {

constexpr uint32_t FILE_MAGIC = 0x1A3F5D71;
constexpr uint32_t TEST_MAGIC = 0xABC12367;
constexpr uint32_t NAME_MAGIC = 0x89ABCDEF;
constexpr uint32_t STATE_MAGIC = 0x01234567;
constexpr uint32_t TRANSACTIONS_MAGIC = 0x456789AB;
constexpr int REG_COUNT = 19;  // D0-D7, A0-A6, USP, SSP, SR, PC
constexpr int REG_USP = 15, REG_SSP = 16, REG_SR = 17, REG_PC = 18;
constexpr uint32_t PREFETCH_AHEAD = 4;  // the vectors' PC runs two words ahead

struct cpu_snapshot {
    uint32_t regs[REG_COUNT];
    uint32_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

struct vector_test {
    std::string name;
    cpu_snapshot initial, final;
    uint32_t cycles;
    bool address_error;
};

struct reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u32()
    {
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    uint16_t u16()
    {
        if (end - p < 2) {
            ok = false;
            return 0;
        }
        uint16_t v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    uint8_t u8()
    {
        if (end - p < 1) {
            ok = false;
            return 0;
        }
        return *p++;
    }
};

bool read_state(reader& r, cpu_snapshot& s)
{
    r.u32();
    if (r.u32() != STATE_MAGIC) return false;
    for (uint32_t& v : s.regs) v = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t count = r.u32();
    for (uint32_t i = 0; i < count && r.ok; i++) {
        uint32_t a = r.u32();
        uint16_t w = r.u16();
        s.ram.emplace_back(a, w);
    }
    return r.ok;
}

bool read_test(reader& r, vector_test& t)
{
    uint32_t size = r.u32();
    const uint8_t* start = r.p - 4;
    if (r.u32() != TEST_MAGIC) return false;
    r.u32();
    if (r.u32() != NAME_MAGIC) return false;
    uint32_t len = r.u32();
    if (r.end - r.p < len) return false;
    t.name.assign(reinterpret_cast<const char*>(r.p), len);
    r.p += len;
    if (!read_state(r, t.initial) || !read_state(r, t.final)) return false;
    r.u32();
    if (r.u32() != TRANSACTIONS_MAGIC) return false;
    t.cycles = r.u32();
    uint32_t count = r.u32();
    t.address_error = false;
    for (uint32_t i = 0; i < count && r.ok; i++) {
        uint8_t kind = r.u8();
        r.u32();
        if (kind) {
            for (int k = 0; k < 5; k++) r.u32();
        }
        if (kind == 4 || kind == 5) t.address_error = true;
    }
    r.p = start + size;
    return r.ok && r.p <= r.end;
}

bool load_file(const std::string& path, std::vector<vector_test>& tests)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    reader r{data.data(), data.data() + data.size()};
    if (r.u32() != FILE_MAGIC) return false;
    uint32_t count = r.u32();
    for (uint32_t i = 0; i < count; i++) {
        vector_test t;
        if (!read_test(r, t)) return false;
        tests.push_back(std::move(t));
    }
    return true;
}

uint32_t write_log[65536];

struct run_result {
    uint32_t regs[REG_COUNT];
    int cycles;
    std::string memory_diff;
};

void run_test(const vector_test& t, run_result& out)
{
    const uint32_t* in = t.initial.regs;
    uint32_t pc = in[REG_PC] - PREFETCH_AHEAD;
    flat_poke16(pc, t.initial.prefetch[0]);
    flat_poke16(pc + 2, t.initial.prefetch[1]);
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, w);
    c68_set_reg(C68_SR, in[REG_SR]);
    for (int i = 0; i < 15; i++) c68_set_reg(C68_D0 + i, in[i]);
    c68_set_reg(C68_USP, in[REG_USP]);
    c68_set_reg(C68_ISP, in[REG_SSP]);
    c68_set_reg(C68_PC, pc);
    c68_set_irq(0);
    c68_set_stopped(0);
    flat_write_log = write_log;
    flat_write_log_count = 0;
    out.cycles = c68_execute(1);
    flat_write_log = nullptr;
    for (int i = 0; i < 15; i++) out.regs[i] = c68_get_reg(C68_D0 + i);
    out.regs[REG_USP] = c68_get_reg(C68_USP);
    out.regs[REG_SSP] = c68_get_reg(C68_ISP);
    out.regs[REG_SR] = c68_get_reg(C68_SR);
    // A stopped processor prefetches nothing, so its PC is the vectors' PC as it stands.
    out.regs[REG_PC] = c68_get_reg(C68_PC) + (c68_is_stopped() ? 0 : PREFETCH_AHEAD);
    out.memory_diff.clear();
    for (auto& [a, w] : t.final.ram) {
        uint32_t got = flat_peek16(a);
        if (got != w && out.memory_diff.empty()) {
            char line[80];
            snprintf(line, sizeof line, "mem %06X: %04X, expected %04X", a, got, w);
            out.memory_diff = line;
        }
    }
    // Leave the memory clean for the next test.
    uint32_t logged = flat_write_log_count < 65536 ? flat_write_log_count : 65536;
    for (uint32_t i = 0; i < logged; i++) flat_memory[write_log[i] & 0xFFFFFF] = 0, flat_memory[(write_log[i] + 1) & 0xFFFFFF] = 0;
    for (auto& [a, w] : t.initial.ram) flat_poke16(a, 0);
    flat_poke16(pc, 0);
    flat_poke16(pc + 2, 0);
}

const char* const reg_names[REG_COUNT] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                          "A2", "A3", "A4", "A5", "A6", "USP", "SSP", "SR", "PC"};

std::string describe(const vector_test& t, const run_result& r, uint32_t sr_ignore)
{
    std::string s;
    char line[120];
    for (int i = 0; i < REG_COUNT; i++) {
        uint32_t want = t.final.regs[i], got = r.regs[i];
        if (i == REG_SR) {
            want &= ~sr_ignore;
            got &= ~sr_ignore;
        }
        if (want != got) {
            snprintf(line, sizeof line, " %s=%08X (expected %08X)", reg_names[i], got, want);
            s += line;
        }
    }
    if (!r.memory_diff.empty()) s += " " + r.memory_diff;
    return s;
}

const vector_test* current_test;

uint8_t initial_byte(uint32_t address)
{
    for (auto& [a, w] : current_test->initial.ram)
        if (a == (address & ~1u)) return uint8_t(address & 1 ? w : w >> 8);
    return 0;
}

struct counts {
    long pass = 0, fail = 0, skip = 0, documented = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : testdata_path("m68000");
    testdata_require(dir);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        fprintf(stderr, "error: cannot open %s\n", dir.c_str());
        return 1;
    }
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 9 && n.compare(n.size() - 9, 9, ".json.bin") == 0) files.push_back(n);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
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
    for (const std::string& file : files) {
        std::vector<vector_test> tests;
        std::string stem = file.substr(0, file.size() - 9);
        if (!load_file(dir + "/" + file, tests)) {
            printf("%-16s unreadable\n", stem.c_str());
            bad_files++;
            continue;
        }
        counts state, cycles;
        std::string first_state, first_cycles;
        for (const vector_test& t : tests) {
            if (t.address_error) {
                state.skip++;
                cycles.skip++;
                tests_skipped++;
                continue;
            }
            run_result r;
            run_test(t, r);
            uint16_t opcode = uint16_t(t.initial.prefetch[0]);
            bool state_ok = describe(t, r, 0).empty();
            bool state_doc = false;
            if (!state_ok) {
                current_test = &t;
                uint32_t ignore = documented_state_difference(stem.c_str(), opcode, t.initial.regs, t.final.regs, initial_byte);
                state_doc = ignore == DOCUMENTED_WHOLE_STATE || (ignore && describe(t, r, ignore).empty());
            }
            bool cycles_ok = uint32_t(r.cycles) == t.cycles;
            bool cycles_doc = !cycles_ok && documented_cycle_difference(stem.c_str(), opcode, t.initial.regs, t.final.regs);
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
    printf("%ld passed, %ld failed, %ld skipped\n", tests_passed, tests_failed + bad_files, tests_skipped);
    return tests_failed || bad_files ? 1 : 0;
}
