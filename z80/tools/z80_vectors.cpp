// Runs the single-instruction Z80 vectors (one JSON file per opcode) through the
// core with flat memory and recorded ports, and compares the final state.
// Usage: z80_vectors [directory]
#include <dirent.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "json_reader.h"
#include "testing/testdata.h"
#include "z80/z80.h"

namespace {

// Fields of the final state, as bits of an exclusion mask.
enum field_bit : uint32_t {
    // F_F stands for the whole flag byte; which flags differ is kept apart in an F-bit mask. A
    // trailing underscore marks the alternate register set. F_RAM and F_PORTS each cover all
    // addresses or port writes of a test.
    F_PC = 1u << 0, F_SP = 1u << 1, F_A = 1u << 2, F_F = 1u << 3, F_B = 1u << 4,
    F_C = 1u << 5, F_D = 1u << 6, F_E = 1u << 7, F_H = 1u << 8, F_L = 1u << 9,
    F_I = 1u << 10, F_R = 1u << 11, F_IX = 1u << 12, F_IY = 1u << 13, F_AF_ = 1u << 14,
    F_BC_ = 1u << 15, F_DE_ = 1u << 16, F_HL_ = 1u << 17, F_WZ = 1u << 18,
    F_IFF1 = 1u << 19, F_IFF2 = 1u << 20, F_IM = 1u << 21, F_RAM = 1u << 22,
    F_CYCLES = 1u << 23, F_PORTS = 1u << 24,
};

// Architectural F bits, for excluding single flags.
constexpr uint8_t F_BIT_Y = 0x20, F_BIT_H = 0x10, F_BIT_X = 0x08, F_BIT_PV = 0x04,
                  F_BIT_N = 0x02, F_BIT_C = 0x01, F_BIT_S = 0x80;
// Combined with ~F_BIT_Z this gives BF, which excuses every flag but Z.
constexpr uint8_t F_ALL = 0xFF;
constexpr uint8_t F_BIT_Z = 0x40;

// The core's deliberate differences from the measured silicon. Each row names
// the vector files (opcode bytes as in the file names) and exactly the fields
// and F bits that the core is meant to compute differently there.
struct deliberate_difference {
    // A key is a file name without ".json" and must match an entry exactly, spaces and letter case
    // included.
    const char *files;  // file keys separated by '|', e.g. "ed a2|ed b2"
    // Fields excused whatever their values. Differences in F are excused through f_bits instead,
    // so F_F is not set here.
    uint32_t fields;
    // A difference in F is excused only if all the differing bits are in this mask.
    uint8_t f_bits;
    const char *reason;
};

// difference_for returns the first row that lists a file, so a file belongs in one row only, with
// all its exclusions together.
const deliberate_difference differences[] = {
    {"37|3f|dd 37|dd 3f|fd 37|fd 3f", 0, F_BIT_X | F_BIT_Y,
     "SCF and CCF take X and Y from A alone"},
    {"dd e9|fd e9", F_WZ, 0, "JP (IX) and JP (IY) also load wz"},
    {"ed 40|ed 48|ed 50|ed 58|ed 60|ed 68|ed 70", F_WZ, F_BIT_X | F_BIT_Y,
     "IN r,(C) keeps X and Y; only IN A,(C) sets wz"},
    {"ed 78", 0, F_BIT_X | F_BIT_Y, "IN A,(C) keeps X and Y"},
    {"ed 41|ed 49|ed 51|ed 59|ed 61|ed 69|ed 71", F_WZ, 0, "only OUT (C),A sets wz"},
    {"ed 57|ed 5f", 0, F_BIT_X | F_BIT_Y, "LD A,I and LD A,R keep X and Y"},
    {"ed 4d", F_IFF1, 0, "RETI leaves IFF1 alone"},
    {"ed 4e|ed 6e", F_IM, 0, "ED 4E and ED 6E are unknown opcodes, not IM"},
    {"ed a2|ed aa|ed ab|ed b2|ed b3|ed ba|ed bb", F_WZ, uint8_t(F_ALL & ~F_BIT_Z),
     "block I/O sets only Z and N; wz from the decremented B, -2 for the decrementing forms"},
    {"ed a3", 0, uint8_t(F_ALL & ~F_BIT_Z), "OUTI sets only Z and N"},
    {"ed b0|ed b8", 0, F_BIT_X | F_BIT_Y, "LDIR and LDDR take X and Y from A + byte on every pass"},
    {"ed b1", 0, F_BIT_X | F_BIT_Y, "CPIR takes X and Y from A - byte - H on every pass"},
    {"ed b9", F_WZ, F_BIT_X | F_BIT_Y,
     "CPDR takes X and Y from A - byte - H on every pass; wz restored when it ends"},
};

struct port_event {
    uint16_t port;
    uint8_t value;
    char kind;
};

// Memory and port traffic shared by the core's callbacks, load_state, compare and main. Memory
// carries over between tests and is cleaned through touched, while main resets the port lists
// before each test.
struct machine {
    uint8_t memory[0x10000] = {};
    std::vector<port_event> port_reads;   // values to hand out, in order
    size_t next_read = 0;
    std::vector<port_event> port_writes;  // what the core wrote
    // Holds both the bytes a test sets up and those the core writes. An address may appear twice,
    // which only clears it twice.
    std::vector<uint16_t> touched;        // addresses to clear before the next test
};

machine vm;

uint8_t read_memory(void *, uint16_t address) { return vm.memory[address]; }
void write_memory(void *, uint16_t address, uint8_t value)
{
    vm.memory[address] = value;
    // Without this record a byte written here would still be in memory when the next test starts.
    vm.touched.push_back(address);
}
uint8_t read_port(z80_cpu *, uint8_t port)
{
    // Values are handed out by position, not by port number. Once the list is used up, reads give
    // FF.
    if (vm.next_read < vm.port_reads.size())
        return vm.port_reads[vm.next_read++].value;
    (void)port;
    return 0xFF;
}
void write_port(z80_cpu *, uint8_t port, uint8_t value)
{
    // The core passes an 8-bit port, so compare cuts the expected port to its low byte as well.
    vm.port_writes.push_back({port, value, 'w'});
}

// A key absent from the vector reads as 0, both when loading a state and when comparing one.
int64_t get(const json_value &state, const char *key)
{
    const json_value *v = state.find(key);
    return v ? v->as_int() : 0;
}

// Puts the core and memory into a test's initial state. The reset comes first because the
// assignments after it overwrite registers, and compare later takes cpu->cyc as the T-states of
// this one test.
void load_state(z80_cpu *cpu, const json_value &s)
{
    z80_reset(cpu);
    cpu->read_memory = read_memory;
    cpu->write_memory = write_memory;
    cpu->read_port = read_port;
    cpu->write_port = write_port;
    cpu->pc = uint16_t(get(s, "pc"));
    cpu->sp = uint16_t(get(s, "sp"));
    cpu->a = uint8_t(get(s, "a"));
    // The core keeps the live flags in its own form, so F is converted here and composed back in
    // compare. The alternate F is held as a plain byte.
    cpu->flag_bits = z80_flag_bits_from_f(uint8_t(get(s, "f")));
    cpu->b = uint8_t(get(s, "b"));
    cpu->c = uint8_t(get(s, "c"));
    cpu->d = uint8_t(get(s, "d"));
    cpu->e = uint8_t(get(s, "e"));
    cpu->h = uint8_t(get(s, "h"));
    cpu->l = uint8_t(get(s, "l"));
    cpu->i = uint8_t(get(s, "i"));
    cpu->r = uint8_t(get(s, "r"));
    cpu->ix = uint16_t(get(s, "ix"));
    cpu->iy = uint16_t(get(s, "iy"));
    cpu->wz = uint16_t(get(s, "wz"));
    // The alternate pairs come as 16-bit numbers with the first register on top: af_ of 1234 hex
    // gives alt_a 12 and alt_f 34.
    int64_t af = get(s, "af_"), bc = get(s, "bc_"), de = get(s, "de_"), hl = get(s, "hl_");
    cpu->alt_a = uint8_t(af >> 8);
    cpu->alt_f = uint8_t(af);
    cpu->alt_b = uint8_t(bc >> 8);
    cpu->alt_c = uint8_t(bc);
    cpu->alt_d = uint8_t(de >> 8);
    cpu->alt_e = uint8_t(de);
    cpu->alt_h = uint8_t(hl >> 8);
    cpu->alt_l = uint8_t(hl);
    cpu->status_bits.iff1 = get(s, "iff1") != 0;
    cpu->status_bits.iff2 = get(s, "iff2") != 0;
    cpu->im = uint8_t(get(s, "im"));
    // The vectors' "ei" marks that the previous instruction was EI; the core's
    // ei_delay covers only the EI step itself, so it starts clear.
    // Untouched memory reads 0; clearing only what the last test set keeps this fast.
    for (uint16_t address : vm.touched)
        vm.memory[address] = 0;
    // Must come before the RAM of this test is loaded, because that loop records its own addresses
    // for the next clearing.
    vm.touched.clear();
    if (const json_value *ram = s.find("ram"))
        for (const auto &pair : ram->items) {
            // Each entry is an [address, value] pair.
            uint16_t address = uint16_t(pair.items[0].as_int());
            vm.memory[address] = uint8_t(pair.items[1].as_int());
            vm.touched.push_back(address);
        }
}

// The result of one test. The masks decide between pass, excused and failed; detail is only text
// for the report.
struct comparison {
    uint32_t failed_fields = 0;
    uint8_t failed_f_bits = 0;
    std::string detail;
};

// Equal values leave out unchanged; a mismatch sets the field's bit and adds to the text, so one
// test can collect several.
void compare_value(comparison &out, uint32_t bit, const char *name, int64_t want, int64_t got)
{
    if (want == got)
        return;
    out.failed_fields |= bit;
    // The longest name passed in is like ram[FFFF], 9 characters. With two 16-digit values the
    // text takes 54, so 96 is enough.
    char line[96];
    snprintf(line, sizeof line, " %s want %04llX got %04llX;", name, (long long)want,
             (long long)got);
    out.detail += line;
}

// Compares the core, vm.memory and vm.port_writes with the test's "final" state. It has to run
// before the next test is set up, which resets all three.
comparison compare(const z80_cpu *cpu, const json_value &test)
{
    comparison out;
    const json_value &s = *test.find("final");
    uint8_t f = z80_compose_f(cpu->flag_bits);
    uint8_t want_f = uint8_t(get(s, "f"));
    // XOR leaves the flags that differ: 6C against a wanted 44 gives 28, that is Y and X.
    out.failed_f_bits = uint8_t(f ^ want_f);
    compare_value(out, F_PC, "pc", get(s, "pc"), cpu->pc);
    compare_value(out, F_SP, "sp", get(s, "sp"), cpu->sp);
    compare_value(out, F_A, "a", get(s, "a"), cpu->a);
    compare_value(out, F_F, "f", want_f, f);
    compare_value(out, F_B, "b", get(s, "b"), cpu->b);
    compare_value(out, F_C, "c", get(s, "c"), cpu->c);
    compare_value(out, F_D, "d", get(s, "d"), cpu->d);
    compare_value(out, F_E, "e", get(s, "e"), cpu->e);
    compare_value(out, F_H, "h", get(s, "h"), cpu->h);
    compare_value(out, F_L, "l", get(s, "l"), cpu->l);
    compare_value(out, F_I, "i", get(s, "i"), cpu->i);
    compare_value(out, F_R, "r", get(s, "r"), cpu->r);
    compare_value(out, F_IX, "ix", get(s, "ix"), cpu->ix);
    compare_value(out, F_IY, "iy", get(s, "iy"), cpu->iy);
    compare_value(out, F_AF_, "af'", get(s, "af_"), cpu->alt_a << 8 | cpu->alt_f);
    compare_value(out, F_BC_, "bc'", get(s, "bc_"), cpu->alt_b << 8 | cpu->alt_c);
    compare_value(out, F_DE_, "de'", get(s, "de_"), cpu->alt_d << 8 | cpu->alt_e);
    compare_value(out, F_HL_, "hl'", get(s, "hl_"), cpu->alt_h << 8 | cpu->alt_l);
    compare_value(out, F_WZ, "wz", get(s, "wz"), cpu->wz);
    compare_value(out, F_IFF1, "iff1", get(s, "iff1"), cpu->status_bits.iff1);
    compare_value(out, F_IFF2, "iff2", get(s, "iff2"), cpu->status_bits.iff2);
    compare_value(out, F_IM, "im", get(s, "im"), cpu->im);
    if (const json_value *ram = s.find("ram"))
        for (const auto &pair : ram->items) {
            uint16_t address = uint16_t(pair.items[0].as_int());
            char name[24];
            // All RAM mismatches share the bit F_RAM, so the address goes into the name to tell
            // them apart in the report.
            snprintf(name, sizeof name, "ram[%04X]", address);
            compare_value(out, F_RAM, name, pair.items[1].as_int(), vm.memory[address]);
        }
    // The array has one entry per T-state, so its length is the expected time: 4 entries mean 4
    // T-states.
    const json_value *cycles = test.find("cycles");
    compare_value(out, F_CYCLES, "tstates", cycles ? int64_t(cycles->items.size()) : 0,
                  int64_t(cpu->cyc));
    // Port writes: the low address byte and the value, in order.
    std::vector<port_event> want_writes;
    // An entry is [port, value, kind], with kind "r" or "w". A write to port 12FE hex is expected
    // as FE.
    if (const json_value *ports = test.find("ports"))
        for (const auto &e : ports->items)
            if (e.items[2].text == "w")
                want_writes.push_back({uint16_t(e.items[0].as_int() & 0xFF),
                                       uint8_t(e.items[1].as_int()), 'w'});
    // The sizes are compared first, so the loop can index both lists with k. It stops at the first
    // mismatch.
    bool ports_match = want_writes.size() == vm.port_writes.size();
    for (size_t k = 0; ports_match && k < want_writes.size(); ++k)
        ports_match = want_writes[k].port == vm.port_writes[k].port &&
                      want_writes[k].value == vm.port_writes[k].value;
    if (!ports_match) {
        out.failed_fields |= F_PORTS;
        out.detail += " port writes differ;";
    }
    return out;
}

// The exclusion row for a file key, or null.
const deliberate_difference *difference_for(const std::string &key)
{
    for (const auto &d : differences) {
        // Walks the entries of the row. In "37|3f" the bar is at offset 2, so n is 2 and the next
        // entry starts at 3; after the last entry p rests on the terminating NUL.
        const char *p = d.files;
        while (*p) {
            const char *bar = strchr(p, '|');
            size_t n = bar ? size_t(bar - p) : strlen(p);
            // Comparing the lengths too makes this a whole-entry match: key "37" does not match
            // "dd 37".
            if (key.size() == n && key.compare(0, n, p, n) == 0)
                return &d;
            p += n + (bar ? 1 : 0);
        }
    }
    return nullptr;
}

// Appends the file to out and returns false if it cannot be opened. An empty file leaves out
// empty, which json_parse then rejects.
bool read_file(const std::string &path, std::string &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    fclose(f);
    return true;
}

}  // namespace

// Runs every test of every vector file and prints one result line per file, then the totals. The
// exit status is 1 if a test fails or a file cannot be read or parsed; excused differences count
// as passed.
int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : testdata_path("z80/vectors");
    testdata_require(dir);
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The size test keeps the subtraction from wrapping and skips a file named just
            // ".json".
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    if (names.empty()) {
        fprintf(stderr, "error: no vector files in %s\n", dir.c_str());
        return 1;
    }
    // readdir gives no fixed order; sorting makes reports comparable between runs.
    std::sort(names.begin(), names.end());

    // The undefined ED codes each print a line; keep the report readable.
    if (!freopen("/dev/null", "w", stderr))
        return 1;

    long total_passed = 0, total_failed = 0, total_excused = 0;
    // Being static, it starts zeroed. load_state sets no page pointers, unlike cpm_load, so they
    // start out null here.
    static z80_cpu cpu;
    for (const auto &name : names) {
        std::string text, error;
        json_value doc;
        if (!read_file(dir + "/" + name, text) || !json_parse(text, doc, error)) {
            printf("%-12s unreadable: %s\n", name.c_str(), error.c_str());
            // The whole file counts as one failure, and the run goes on with the next.
            ++total_failed;
            continue;
        }
        // "ed a2.json" becomes "ed a2", the form used in the differences table.
        std::string key = name.substr(0, name.size() - 5);
        const deliberate_difference *excused = difference_for(key);
        long passed = 0, failed = 0, excused_count = 0;
        std::string first_failure;
        // What the table actually had to excuse in this file, to keep it tight.
        uint32_t used_fields = 0;
        uint8_t used_f_bits = 0;
        for (const auto &test : doc.items) {
            // load_state does not touch the port lists, so they are reset here. The values to be
            // read must be queued before the instruction runs.
            vm.port_reads.clear();
            vm.port_writes.clear();
            vm.next_read = 0;
            if (const json_value *ports = test.find("ports"))
                for (const auto &e : ports->items)
                    if (e.items[2].text == "r")
                        vm.port_reads.push_back({uint16_t(e.items[0].as_int()),
                                                 uint8_t(e.items[1].as_int()), 'r'});
            load_state(&cpu, *test.find("initial"));
            z80_run_instruction(&cpu);
            comparison c = compare(&cpu, test);
            uint32_t fields = c.failed_fields;
            uint8_t f_bits = c.failed_f_bits;
            // Taken before the exclusions are masked out, so that a test which passes only because
            // of them can be counted as excused.
            bool differs = fields != 0;
            if (excused) {
                // Records which exclusions were needed, also in tests that still fail for another
                // reason.
                used_fields |= fields & excused->fields;
                used_f_bits |= uint8_t(f_bits & excused->f_bits);
                fields &= ~excused->fields;
                f_bits &= uint8_t(~excused->f_bits);
                // F passes only when no unexcused bit is left. With X and Y excused, a difference
                // of 28 becomes 0 and clears F_F, while 29 leaves the carry bit 01 and the test
                // fails.
                if (!f_bits)
                    fields &= ~F_F;
            }
            if (fields) {
                ++failed;
                // One example per file is kept. Its detail lists every mismatch of that test,
                // excused ones included.
                if (first_failure.empty()) {
                    const json_value *tn = test.find("name");
                    first_failure = (tn ? tn->text : std::string("?")) + ":" + c.detail;
                }
            } else {
                ++passed;
                excused_count += differs;
            }
        }
        total_passed += passed;
        total_failed += failed;
        total_excused += excused_count;
        if (failed)
            printf("%-8s %3ld passed, %3ld failed  first: %s\n", key.c_str(), passed, failed,
                   first_failure.c_str());
        else
            printf("%-8s %3ld passed%s\n", key.c_str(), passed,
                   excused_count ? "  (deliberate differences excluded)" : "");
        // Reports exclusions that no test in this file needed, which shows that a row is wider
        // than it has to be. An unused F_WZ alone prints as fields 00040000.
        if (excused && ((excused->fields & ~used_fields) || (excused->f_bits & ~used_f_bits)))
            printf("         excluded but never different here: fields %08X, F bits %02X\n",
                   excused->fields & ~used_fields, unsigned(excused->f_bits & ~used_f_bits));
    }
    printf("deliberate differences excluded in %ld tests:\n", total_excused);
    // Lists every row of the table, whether or not this run used it.
    for (const auto &d : differences)
        printf("  %s: %s\n", d.files, d.reason);
    printf("%ld passed, %ld failed\n", total_passed, total_failed);
    return total_failed ? 1 : 0;
}
