// --verify: every native block runs with its bus accesses logged, then the
// interpreter replays the same number of instructions from the same start,
// its data accesses matched against the log, and the two results compared.
// The native results always stand; the replay changes nothing in the machine.
#include <cstdarg>
#include <cstdio>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"

constexpr int replay_log_max = 64;      // interpreter accesses kept for the report
constexpr int replay_ring_size = 48;    // replayed PCs kept for the report
constexpr uint64_t reports_max = 20;    // mismatches printed in full

int replay_active;
uint64_t blocks_verified, mismatch_count;
void (*replay_step_observer)(uint32_t pc, int cycles);

static const bus_access* native_log;
static uint64_t native_log_size, native_log_pos;
static bus_access replay_log[replay_log_max];
static uint64_t replay_log_count;
static int replay_failed;
static char replay_message[256];
static uint32_t replay_pc_ring[replay_ring_size];

// A snapshot of the processor for the two runs; the registers are the record's
// fields from d to stopped, while the three counters always stay live.
using cpu_regs = cpu_state_record;

static cpu_regs save_regs()
{
    return cpu_state;
}

static void load_regs(const cpu_regs& r)
{
    cpu_regs live = cpu_state;
    cpu_state = r;
    cpu_state.instruction_count = live.instruction_count;
    cpu_state.target_cycle = live.target_cycle;
    cpu_state.cycle_count = live.cycle_count;
}

static void fail(const char* format, ...)
{
    if (replay_failed)
        return;
    replay_failed = 1;
    va_list args;
    va_start(args, format);
    vsnprintf(replay_message, sizeof replay_message, format, args);
    va_end(args);
}

static void record(uint8_t is_write, int size, uint32_t address, uint32_t value)
{
    if (replay_log_count < replay_log_max)
        replay_log[replay_log_count] = {is_write, uint8_t(size), address, value};
    replay_log_count++;
}

static const char* kind(const bus_access& e)
{
    return e.is_write ? "write" : "read";
}

// A word access drops address bit 0 on the bus, and the native block's log
// holds the address its slow path received: match the interpreter's the same
// way, or a word at an odd address would be a mismatch both sides agree on.
static uint32_t bus_address(uint32_t address, int size)
{
    return address & (size == 1 ? 0xFFFFFF : 0xFFFFFE);
}

uint32_t replay_read(uint32_t address, int size)
{
    uint32_t a = bus_address(address, size);
    record(0, size, a, 0);
    if (native_log_pos >= native_log_size) {
        fail("interpreter read%d $%06X after native's last access", size * 8, a);
        return 0;
    }
    const bus_access& e = native_log[native_log_pos];
    if (!e.is_write && e.address == a && e.size == size) {
        native_log_pos++;
        return e.value;
    }
    fail("interpreter read%d $%06X where native did %s%d $%06X", size * 8, a, kind(e), e.size * 8,
         e.address);
    return 0;
}

void replay_write(uint32_t address, int size, uint32_t value)
{
    uint32_t a = bus_address(address, size);
    record(1, size, a, value);
    if (native_log_pos >= native_log_size) {
        fail("interpreter write%d $%06X=%X after native's last access", size * 8, a, value);
        return;
    }
    const bus_access& e = native_log[native_log_pos];
    if (e.is_write && e.address == a && e.size == size && e.value == value) {
        native_log_pos++;
        return;
    }
    fail("interpreter write%d $%06X=%X where native did %s%d $%06X=%X", size * 8, a, value, kind(e),
         e.size * 8, e.address, e.value);
}

static void format_access(char* text, size_t size, const bus_access* e)
{
    if (e)
        snprintf(text, size, "%s%d $%06X=%X", e->is_write ? "W" : "R", e->size * 8, e->address,
                 e->value);
    else
        text[0] = 0;
}

static int regs_differ(const cpu_regs& a, const cpu_regs& b)
{
    for (int i = 0; i < 8; i++)
        if (a.d[i] != b.d[i] || a.a[i] != b.a[i])
            return 1;
    return a.other_sp != b.other_sp || a.x != b.x || a.n != b.n || a.z != b.z || a.v != b.v ||
           a.c != b.c || a.s != b.s || a.irq_mask != b.irq_mask ||
           ((a.pc ^ b.pc) & 0xFFFFFF) != 0;
}

static void report(uint32_t entry_pc, uint64_t count, uint64_t replayed, const cpu_regs& native,
                   const cpu_regs& interp)
{
    fprintf(stderr, "[verify] MISMATCH in block entered at $%06X (%llu instructions)\n", entry_pc,
            (unsigned long long)count);
    if (replay_failed) {
        fprintf(stderr, "  bus: %s\n", replay_message);
        uint64_t lines = native_log_size > replay_log_count ? native_log_size : replay_log_count;
        for (uint64_t j = 0; j < lines && j < replay_log_max; j++) {
            char left[48], right[48];
            format_access(left, sizeof left, j < native_log_size ? &native_log[j] : nullptr);
            format_access(right, sizeof right, j < replay_log_count ? &replay_log[j] : nullptr);
            fprintf(stderr, "    native %-24s interp %s\n", left, right);
        }
    }
    for (int r = 0; r < 8; r++) {
        if (native.d[r] != interp.d[r])
            fprintf(stderr, "  D%d native %08X interp %08X\n", r, native.d[r], interp.d[r]);
        if (native.a[r] != interp.a[r])
            fprintf(stderr, "  A%d native %08X interp %08X\n", r, native.a[r], interp.a[r]);
    }
    if (native.pc != interp.pc)
        fprintf(stderr, "  PC native %06X interp %06X\n", native.pc, interp.pc);
    if (native.other_sp != interp.other_sp)
        fprintf(stderr, "  other SP native %08X interp %08X\n", native.other_sp, interp.other_sp);
    if (cpu_compose_sr(native) != cpu_compose_sr(interp))
        fprintf(stderr, "  SR native %04X interp %04X (XNZVC)\n", cpu_compose_sr(native),
                cpu_compose_sr(interp));
    uint64_t first = replayed > replay_ring_size ? replayed - replay_ring_size : 0;
    for (uint64_t k = first; k < replayed; k++) {
        char text[136];
        uint32_t pc = replay_pc_ring[k % replay_ring_size];
        c68_disassemble(text, pc, C68_CPU_68000);
        fprintf(stderr, "    %06X  %s\n", pc, text);
    }
}

void verify_block(native_routine routine)
{
    uint64_t start = cpu_state.instruction_count;
    cpu_regs snapshot = save_regs();

    bus_log_begin();
    routine();
    const bus_access* log;
    uint64_t log_size = bus_log_end(&log);
    cpu_regs native = save_regs();
    uint64_t count = cpu_state.instruction_count - start;
    int64_t native_end = cpu_state.cycle_count;

    // Replay from the block's start at the block's end time, with no interrupt.
    load_regs(snapshot);
    cpu_state.stopped = 0;
    cpu_state_to_interp();
    c68_set_irq(0);
    native_log = log;
    native_log_size = log_size;
    native_log_pos = 0;
    replay_failed = 0;
    replay_log_count = 0;
    replay_active = 1;
    uint64_t replayed = 0;
    while (replayed < count && !interp_is_stopped()) {
        uint32_t pc = c68_get_reg(C68_PC);
        replay_pc_ring[replayed % replay_ring_size] = pc;
        int cycles = c68_execute(1);
        if (replay_step_observer)
            replay_step_observer(pc, cycles);
        replayed++;
    }
    replay_active = 0;
    cpu_state_from_interp();
    cpu_regs interp = save_regs();

    if (!replay_failed && native_log_pos != native_log_size)
        fail("interpreter made %zu accesses, native %zu", size_t(native_log_pos),
             size_t(native_log_size));
    if (replay_failed || regs_differ(native, interp)) {
        mismatch_count++;
        if (mismatch_count <= reports_max)
            report(snapshot.pc, count, replayed, native, interp);
    }

    cpu_state.cycle_count = native_end;
    blocks_verified++;
    load_regs(native);
    native_instructions += count;
    native_blocks++;
}
