// Reader of the single-instruction 68000 vector files: little-endian records
// with a magic number at the head of each (see the test data's README).
#include "cpu68k/tools/vector_file.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>

// Indexed by the VREG_ constants, so the order must stay that of the registers in the files.
const char* const vector_reg_names[VREG_COUNT] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                                  "A2", "A3", "A4", "A5", "A6", "USP", "SSP", "SR", "PC"};

namespace {

constexpr uint32_t FILE_MAGIC = 0x1A3F5D71;
constexpr uint32_t TEST_MAGIC = 0xABC12367;
constexpr uint32_t NAME_MAGIC = 0x89ABCDEF;
constexpr uint32_t STATE_MAGIC = 0x01234567;
constexpr uint32_t TRANSACTIONS_MAGIC = 0x456789AB;
const std::string FILE_SUFFIX = ".json.bin";

// A cursor over bytes it does not own; the buffer must outlive it.
struct reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    // n little-endian bytes; 0 and ok cleared past the end.
    uint32_t take(int n)
    {
        // ok stays false once cleared, so a caller can make several reads and check once at the
        // end.
        if (end - p < n) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        // Starts from the last byte, the most significant: 34 12 gives 0x1234.
        for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
        p += n;
        return v;
    }
    uint32_t u32() { return take(4); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint8_t u8() { return uint8_t(take(1)); }
};

bool read_state(reader& r, vector_snapshot& s)
{
    // The first word of the record is read past without a check.
    r.u32();
    if (r.u32() != STATE_MAGIC) return false;
    for (uint32_t& v : s.regs) v = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t count = r.u32();
    // Testing r.ok stops the loop when the data runs out, however large the count claims to be.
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
    // The record size includes its own four bytes, so start is the address of the size field.
    const uint8_t* start = r.p - 4;
    if (r.u32() != TEST_MAGIC) return false;
    r.u32();
    if (r.u32() != NAME_MAGIC) return false;
    uint32_t len = r.u32();
    // The name is copied straight from the buffer, outside take(), so its length needs its own
    // check.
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
        vector_transaction x = {};
        x.kind = r.u8();
        x.cycles = r.u32();
        // An idle entry is 5 bytes long, the others 25. Reading bus fields for an idle one would
        // put the rest of the list out of step.
        if (x.kind != VT_IDLE) {
            x.function_code = r.u32();
            x.address = r.u32();
            x.data = r.u32();
            x.uds = r.u32();
            x.lds = r.u32();
        }
        if (x.kind == VT_READ_ADDRESS_ERROR || x.kind == VT_WRITE_ADDRESS_ERROR) t.address_error = true;
        t.transactions.push_back(x);
    }
    // Goes to the end given by the record size, so bytes left after the transactions are skipped.
    r.p = start + size;
    return r.ok && r.p <= r.end;
}

}  // namespace

bool vector_file_stems(const std::string& dir, std::vector<std::string>* stems)
{
    stems->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The strict comparison rejects a file named just ".json.bin", which would give an empty
        // stem.
        if (n.size() > FILE_SUFFIX.size() && n.compare(n.size() - FILE_SUFFIX.size(), FILE_SUFFIX.size(), FILE_SUFFIX) == 0)
            stems->push_back(n);
    }
    closedir(d);
    // Sorted by file name, then the suffix dropped.
    std::sort(stems->begin(), stems->end());
    for (std::string& n : *stems) n.resize(n.size() - FILE_SUFFIX.size());
    return true;
}

std::string vector_file_path(const std::string& dir, const std::string& stem)
{
    return dir + "/" + stem + FILE_SUFFIX;
}

// Appends to tests without clearing it. On a false return, the tests read before the bad record
// are still there.
bool load_vector_file(const std::string& path, std::vector<vector_test>& tests)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    // Points into data, which stays unchanged until parsing ends.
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

uint32_t vector_instruction_pc(const vector_test& t)
{
    // A recorded PC of 0xC04 means the instruction is at 0xC00.
    return t.initial.regs[VREG_PC] - VECTOR_PREFETCH_AHEAD;
}

uint16_t vector_ram_word(const vector_snapshot& s, uint32_t address)
{
    // Bit 0 is dropped, so an odd address finds the word that holds its byte.
    for (auto& [a, w] : s.ram)
        if (a == (address & ~1u)) return w;
    return 0;
}

std::string vector_register_differences(const uint32_t* got, const uint32_t* want, uint32_t sr_ignore)
{
    std::string s;
    char line[120];
    for (int i = 0; i < VREG_COUNT; i++) {
        uint32_t w = want[i], g = got[i];
        if (i == VREG_SR) {
            // Masked on both sides, so an ignored bit neither counts as a difference nor appears
            // in the printed values.
            w &= ~sr_ignore;
            g &= ~sr_ignore;
        }
        if (w != g) {
            snprintf(line, sizeof line, " %s=%08X (expected %08X)", vector_reg_names[i], g, w);
            s += line;
        }
    }
    return s;
}
