// The fixture machine: the page table and its slow paths that native routines
// and the services use over the machine layer's processor state, the
// interpreter kit's memory functions, and the three runs of a case.
#include "translator/tests/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "translated/translated.h"

// Holds the memory a fixture runs in and runs each case three times, comparing the results. In
// run_case, machine_reset rebuilds RAM, banks, maps and cpu_state, setup adjusts them, and then
// the native callback or the interpreter kit executes. An access that finds no page in page_table
// falls to a slow path, which looks in live, logs the access and hands a write without a page to
// the devices. In logged mode page_table stays null, while live still says where the data is. All
// of this state is global, so every run has to begin with machine_reset.
uint8_t* page_table[2 * BUS_PAGE_COUNT];  // in place of the bus's

namespace {

constexpr uint32_t PAGE = 0x10000;
constexpr uint32_t LOAD_ADDRESS = 0x1000;
constexpr int64_t EXCEPTION_CYCLES = 34;
// RAM: the code page and what follows it up to 0x10FFFF, the latched page and the last page.
constexpr int RAM_PAGES[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                             0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x40, 0xFF};

// Covers the whole 24-bit address space, so a masked address indexes it directly; only the pages
// in RAM_PAGES are ever mapped.
std::vector<uint8_t> ram(size_t(1) << 24);
uint8_t banks[2][PAGE];
std::vector<uint8_t> fixtures;
uint8_t* live[2 * BUS_PAGE_COUNT];  // the map as it stands, also while no page is mapped
bool logging;
std::vector<bus_event> log_records;
int kit_step = -1;  // while the interpreter runs: its instruction, which stamps the accesses

void set_page(int index, uint8_t* page)
{
    live[index] = page;
    page_table[index] = logging ? nullptr : page;
}

void note(bool write, int size, uint32_t address, uint32_t value)
{
    // While the kit runs, the stamp is an instruction index and not a cycle count, because
    // cpu_state.cycle_count does not follow the interpreter. run_case later turns the index into a
    // count through count_at_access.
    log_records.push_back({write, size, address, value, kit_step >= 0 ? kit_step : cpu_state.cycle_count});
}

// Writes that find no page: the two devices, or nothing.
void device_write(uint32_t address, uint32_t value)
{
    // Any address from 0x2FFFF0 to 0x2FFFFF selects a bank, by byte or word: writing 3 maps bank
    // 1. Only the read side of the window changes, so later writes there still find no page and
    // arrive here. The latch is the reverse: it maps the write side of a page that could already
    // be read.
    if ((address & 0xFFFFF0) == (BANK_REGISTER & 0xFFFFF0))
        set_page(BUS_READ_PAGES + (WINDOW >> 16), banks[value & 1]);
    else if ((address & 0xFFFFFE) == LATCH)
        set_page(LATCHED_PAGE >> 16, &ram[LATCHED_PAGE]);
}

void load_fixtures()
{
    if (!fixtures.empty())
        return;
    FILE* f = fopen(FIXTURE_BINARY, "rb");
    // ASSERT_NE returns from the function it stands in, which is why this one returns void.
    ASSERT_NE(f, nullptr) << FIXTURE_BINARY;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        fixtures.insert(fixtures.end(), buffer, buffer + n);
    fclose(f);
}

void kit_ready()
{
    static bool ready;
    if (!ready) {
        c68_init();
        c68_set_cpu_type(C68_CPU_68000);
        ready = true;
    }
}

void state_to_kit(const cpu_state_record& s)
{
    c68_set_reg(C68_SR, cpu_compose_sr(s));  // first: S decides which pointer USP and ISP name
    for (int r = 0; r < 8; r++) {
        c68_set_reg(C68_D0 + r, s.d[r]);
        c68_set_reg(C68_A0 + r, s.a[r]);
    }
    // The loop above wrote A7 to the active stack pointer; other_sp is the inactive one, USP in
    // supervisor state and ISP in user state.
    c68_set_reg(s.s ? C68_USP : C68_ISP, s.other_sp);
    c68_set_reg(C68_PC, s.pc);
    // The kit keeps its state between cases, so a stop or a pending interrupt from an earlier one
    // is cleared here.
    c68_set_stopped(0);
    c68_set_irq(0);
}

void state_from_kit(cpu_state_record* s)
{
    // An SR of 0x2704, for example, gives z = 1, s = 1 and irq_mask = 7, the rest 0. The two
    // counts are not in the kit's registers and stay as they were.
    uint32_t sr = c68_get_reg(C68_SR);
    s->x = (sr >> 4) & 1;
    s->n = (sr >> 3) & 1;
    s->z = (sr >> 2) & 1;
    s->v = (sr >> 1) & 1;
    s->c = sr & 1;
    s->s = (sr >> 13) & 1;
    s->t = (sr >> 15) & 1;
    s->irq_mask = (sr >> 8) & 7;
    for (int r = 0; r < 8; r++) {
        s->d[r] = c68_get_reg(C68_D0 + r);
        s->a[r] = c68_get_reg(C68_A0 + r);
    }
    s->other_sp = c68_get_reg(s->s ? C68_USP : C68_ISP);
    s->pc = c68_get_reg(C68_PC);
}

}  // namespace

// ---- the slow paths: the live map while logging, else the devices ----

uint8_t bus_read8_slow(uint32_t address)
{
    // Bits 24-31 are dropped, so 0xFF100003 is the same byte as 0x100003 and the page index stays
    // inside the table.
    address &= 0xFFFFFF;
    const uint8_t* page = live[BUS_READ_PAGES + (address >> 16)];
    uint8_t value = page ? page[address & 0xFFFF] : 0xFF;
    note(false, 1, address, value);
    return value;
}

uint16_t bus_read16_slow(uint32_t address)
{
    // With bit 0 cleared the offset is at most 0xFFFE, so the second byte of the word is always in
    // the same page.
    address &= 0xFFFFFE;
    const uint8_t* page = live[BUS_READ_PAGES + (address >> 16)];
    uint16_t value = page ? uint16_t(page[address & 0xFFFF] << 8 | page[(address & 0xFFFF) + 1]) : 0xFFFF;
    note(false, 2, address, value);
    return value;
}

void bus_write8_slow(uint32_t address, uint32_t value)
{
    address &= 0xFFFFFF;
    // The value is masked before it is logged, or unused upper bits of a register could make two
    // equal writes look different when logs are compared.
    note(true, 1, address, value & 0xFF);
    if (uint8_t* page = live[address >> 16])
        page[address & 0xFFFF] = uint8_t(value);
    else
        device_write(address, value & 0xFF);
}

void bus_write16_slow(uint32_t address, uint32_t value)
{
    address &= 0xFFFFFE;
    note(true, 2, address, value & 0xFFFF);
    if (uint8_t* page = live[address >> 16]) {
        page[address & 0xFFFF] = uint8_t(value >> 8);
        page[(address & 0xFFFF) + 1] = uint8_t(value);
    } else {
        device_write(address, value & 0xFFFF);
    }
}

// ---- the interpreter kit's memory: the same bus; instruction words unlogged ----

uint32_t interp_read8(uint32_t a) { return bus_read8(a); }
uint32_t interp_read16(uint32_t a) { return bus_read16(a); }
uint32_t interp_read32(uint32_t a) { return bus_read32(a); }
void interp_write8(uint32_t a, uint32_t v) { bus_write8(a, v); }
void interp_write16(uint32_t a, uint32_t v) { bus_write16(a, v); }
void interp_write32(uint32_t a, uint32_t v) { bus_write32(a, v); }
// Native routines do not fetch their instructions, so a logged fetch would have no counterpart in
// the native access list.
uint32_t interp_fetch16(uint32_t a) { return peek16(a); }
uint32_t interp_fetch32(uint32_t a) { return peek16(a) << 16 | peek16(a + 2); }
// PC-relative operands are data, so unlike the fetches they go over the bus and can appear in the
// log.
uint32_t interp_read_pcrel8(uint32_t a) { return bus_read8(a); }
uint32_t interp_read_pcrel16(uint32_t a) { return bus_read16(a); }
uint32_t interp_read_pcrel32(uint32_t a) { return bus_read32(a); }
uint32_t interp_read_dasm16(uint32_t a) { return peek16(a); }
uint32_t interp_read_dasm32(uint32_t a) { return peek16(a) << 16 | peek16(a + 2); }

// ---- the machine ----

void machine_reset(map_mode mode)
{
    load_fixtures();
    // Must be set before the first set_page below, which decides by it whether page_table gets the
    // page or null.
    logging = mode == map_mode::logged;
    for (int page : RAM_PAGES)
        memset(&ram[uint32_t(page) * PAGE], 0, PAGE);
    std::copy(fixtures.begin(), fixtures.end(), ram.begin() + LOAD_ADDRESS);
    for (int bank = 0; bank < 2; bank++)
        for (uint32_t i = 0; i < PAGE; i += 2) {
            // Each word shows its bank and place: the high byte is 0xB0 or 0xB1, the low byte the
            // word index modulo 256. Offset 0x246 in bank 1 reads 0xB123.
            banks[bank][i] = uint8_t(0xB0 + bank);
            banks[bank][i + 1] = uint8_t(i >> 1);
        }
    // Clears every entry first, so a bank or an open latch from the previous run does not survive.
    for (int i = 0; i < 2 * BUS_PAGE_COUNT; i++)
        set_page(i, nullptr);
    for (int page : RAM_PAGES) {
        set_page(page, &ram[uint32_t(page) * PAGE]);
        set_page(BUS_READ_PAGES + page, &ram[uint32_t(page) * PAGE]);
    }
    // Only the write side is closed, after the loop has mapped both; reads of the page find RAM
    // from the start.
    set_page(LATCHED_PAGE >> 16, nullptr);  // until the latch opens it
    set_page(BUS_READ_PAGES + (WINDOW >> 16), banks[0]);
    // Each vector gets its own address, so the PC after an exception tells which one was taken:
    // vector 4 leads to 0xE010. All of them lie within 0x100 bytes of HANDLERS, which run_case
    // relies on.
    for (uint32_t v = 2; v < 64; v++)
        poke32(4 * v, HANDLERS + 4 * v);
    poke32(STACK_TOP, NO_ROUTINE);
    log_records.clear();

    cpu_state = cpu_state_record{};
    cpu_state.s = 1;
    cpu_state.irq_mask = 7;
    cpu_state.a[6] = NO_ROUTINE;
    cpu_state.a[7] = STACK_TOP;
    cpu_state.other_sp = OTHER_STACK;
    cpu_state.cycle_count = START_CYCLES;
    cpu_state.instruction_count = START_INSTRUCTIONS;
    cpu_state.target_cycle = FAR_AWAY;
}

uint32_t peek16(uint32_t address)
{
    // Reads through live, so the result is the same in both modes and the window shows its current
    // bank.
    address &= 0xFFFFFE;
    const uint8_t* page = live[BUS_READ_PAGES + (address >> 16)];
    return page ? uint32_t(page[address & 0xFFFF] << 8 | page[(address & 0xFFFF) + 1]) : 0xFFFF;
}

void poke16(uint32_t address, uint32_t value)
{
    // Stores straight into RAM, past the maps and the log, so a setup can fill the latched page
    // while its latch is closed. A page outside RAM_PAGES is neither visible to reads nor cleared
    // by machine_reset.
    address &= 0xFFFFFE;
    ram[address] = uint8_t(value >> 8);
    ram[address + 1] = uint8_t(value);
}

void poke32(uint32_t address, uint32_t value)
{
    poke16(address, value >> 16);
    poke16(address + 2, value);
}

uint16_t window_word(int bank, uint32_t address)
{
    uint32_t offset = address & 0xFFFE;
    return uint16_t(banks[bank][offset] << 8 | banks[bank][offset + 1]);
}

const std::vector<bus_event>& access_log() { return log_records; }

std::vector<uint8_t> memory_snapshot()
{
    std::vector<uint8_t> out;
    for (int page : RAM_PAGES)
        out.insert(out.end(), ram.begin() + uint32_t(page) * PAGE, ram.begin() + uint32_t(page + 1) * PAGE);
    out.insert(out.end(), &banks[0][0], &banks[0][0] + sizeof banks);
    return out;
}

native_routine routine_for(uint32_t pc)
{
    // The binary search needs entry_table sorted by pc. It yields the first entry not below p, so
    // the equality test is what rejects an address between two entries. A pc of 0xFF001001 is
    // looked up as 0x001000.
    uint32_t p = pc & 0xFFFFFE;
    const entry_point* end = entry_table + entry_count;
    const entry_point* e =
        std::lower_bound(entry_table, end, p, [](const entry_point& x, uint32_t v) { return x.pc < v; });
    return e != end && e->pc == p ? e->routine : nullptr;
}

int run_blocks(int64_t target, int limit)
{
    // The target is only stored for the routines; the loop itself does not look at it and stops at
    // the limit or at a PC such as NO_ROUTINE.
    cpu_state.target_cycle = target;
    int blocks = 0;
    while (blocks < limit) {
        native_routine routine = routine_for(cpu_state.pc);
        if (!routine)
            break;
        routine();
        blocks++;
    }
    return blocks;
}

std::string describe(const cpu_state_record& s, bool with_counts)
{
    char text[512];
    int n = snprintf(text, sizeof text,
                     "D %08X %08X %08X %08X %08X %08X %08X %08X\nA %08X %08X %08X %08X %08X %08X %08X %08X\n"
                     "PC %08X other_sp %08X XNZVC %d%d%d%d%d S %d T %d mask %d",
                     s.d[0], s.d[1], s.d[2], s.d[3], s.d[4], s.d[5], s.d[6], s.d[7], s.a[0], s.a[1], s.a[2],
                     s.a[3], s.a[4], s.a[5], s.a[6], s.a[7], s.pc, s.other_sp, s.x, s.n, s.z, s.v, s.c, s.s, s.t,
                     s.irq_mask);
    if (with_counts)
        snprintf(text + n, sizeof text - size_t(n), " cycles %lld instructions %llu",
                 static_cast<long long>(s.cycle_count), static_cast<unsigned long long>(s.instruction_count));
    return text;
}

std::string describe(const std::vector<bus_event>& log)
{
    // A word write of 0x1234 to 0x3BFFFE becomes "W16 3BFFFE 1234".
    std::string s;
    for (const bus_event& a : log) {
        char line[64];
        snprintf(line, sizeof line, "%s%d %06X %04X\n", a.write ? "W" : "R", 8 * a.size, a.address, a.value);
        s += line;
    }
    return s;
}

outcome run_case(const std::function<void()>& setup, const std::function<int()>& run, bool compare_cycles)
{
    outcome out;
    machine_reset(map_mode::mapped);
    setup();
    // Taken after setup, so the difference in instruction_count covers the run alone.
    out.start = cpu_state;
    out.blocks = run();
    out.end = cpu_state;
    // The log and the memory have to be copied now, since the next machine_reset clears both.
    out.slow = access_log();
    std::vector<uint8_t> mapped_memory = memory_snapshot();

    // No page mapped: the same results, every access in the log.
    machine_reset(map_mode::logged);
    // setup runs once for each of the three runs and must produce the same start every time.
    setup();
    run();
    // This comparison includes the cycle and instruction counts.
    EXPECT_EQ(describe(cpu_state), describe(out.end)) << "with no page mapped";
    EXPECT_TRUE(memory_snapshot() == mapped_memory) << "memory with no page mapped";
    out.all = access_log();

    // The interpreter, for the instructions the native run executed.
    machine_reset(map_mode::logged);
    setup();
    kit_ready();
    state_to_kit(cpu_state);
    cpu_state_record kit = cpu_state;
    // The count each access must see: the whole of its instruction, the
    // exception entry's own cycles not yet (they come after the frame).
    std::vector<int64_t> count_at_access;
    // Each call with a budget of one cycle counts as one instruction. kit_step is the global that
    // note reads, so the loop variable itself stamps the accesses.
    for (kit_step = 0; uint64_t(kit_step) < out.end.instruction_count - out.start.instruction_count; kit_step++) {
        kit.cycle_count += c68_execute(1);
        // The unsigned subtraction checks both ends at once: PC 0xE010 gives 0x10, an exception,
        // while 0x1000 wraps to 0xFFFF3000.
        bool raised = c68_get_reg(C68_PC) - HANDLERS < 0x100;
        count_at_access.push_back(kit.cycle_count - (raised ? EXCEPTION_CYCLES : 0));
    }
    // Back to -1, or the accesses of later native runs would be stamped with an index.
    kit_step = -1;
    state_from_kit(&kit);
    // The counts are left out because kit.instruction_count is never advanced; the cycles are
    // compared separately below.
    EXPECT_EQ(describe(kit, false), describe(out.end, false)) << "interpreter (above) and native code (below)";
    bool same_accesses = describe(access_log()) == describe(out.all);
    EXPECT_EQ(describe(access_log()), describe(out.all)) << "accesses in the interpreter and in native code";
    if (compare_cycles) {
        EXPECT_EQ(kit.cycle_count, out.end.cycle_count) << "cycles in the interpreter and in native code";
        // Entry i of both logs is the same access only if the logs agree, hence the guard. The
        // cycles field of the interpreter's entry is the instruction index into count_at_access.
        for (size_t i = 0; same_accesses && i < out.all.size(); i++)
            EXPECT_EQ(out.all[i].cycles, count_at_access[size_t(access_log()[i].cycles)])
                << "cycle_count at access " << i << " (" << std::hex << out.all[i].address << ")";
    }
    EXPECT_TRUE(memory_snapshot() == mapped_memory) << "memory after the interpreter";
    return out;
}

// The outcome's blocks is 1, or 0 when no routine starts at the PC that setup left.
outcome run_one_block(const std::function<void()>& setup, int64_t target)
{
    return run_case(setup, [target] { return run_blocks(target, 1); });
}
