// Dispatch tables and slice execution: interrupts between blocks, native
// routines by PC, and the interpreter wherever no routine exists.
#include <cstdio>
#include <cstdlib>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "engine/engine_internal.h"
#include "machine/machine.h"

// The three PC ranges that hold translatable ROM code, one slot per word.
constexpr uint32_t p1_base = code_region_base[CODE_REGION_P1];
constexpr uint32_t p2_base = code_region_base[CODE_REGION_WINDOW];
constexpr uint32_t system_base = code_region_base[CODE_REGION_SYSTEM];
constexpr uint32_t region_size = CODE_REGION_SIZE;
constexpr uint32_t region_slots = region_size / 2;       // 524,288
constexpr uint32_t system_slots = SYSTEM_ROM_SIZE / 2;   // 65,536: the 128 KB system ROM's mirrors share them
constexpr uint32_t miss_bits = 2 * region_slots + system_slots;

// The longest 68000 instruction is 10 bytes: a PC at most that far ahead may
// be plain sequential flow, anything else was reached by a jump.
constexpr uint32_t note_jump_limit = 10;

static native_routine* dispatch_p1;
static native_routine* dispatch_p2;
static native_routine* dispatch_system;
static uint8_t* miss_bitmap;
// One bit per window slot: reached while a bank other than 0 was mapped.
static uint8_t* banked_bitmap;

int interp_only;
uint64_t native_blocks, native_instructions, interpreted_instructions;
uint32_t miss_list[miss_list_capacity];
uint64_t miss_count;

static void* alloc_zeroed(size_t count, size_t size)
{
    void* p = calloc(count, size);
    if (!p) {
        // exec_init has no failure path; the run cannot start without the tables.
        fprintf(stderr, "error: out of memory for the dispatch tables\n");
        exit(1);
    }
    return p;
}

// Slot index into the miss bitmap (p1 slots, then p2, then system), or -1.
static int64_t miss_bit(uint32_t p)
{
    if (p - p1_base < region_size)
        return (p - p1_base) >> 1;
    if (p - p2_base < region_size)
        return region_slots + ((p - p2_base) >> 1);
    if (p - system_base < region_size)
        return 2 * region_slots + ((p >> 1) & (system_slots - 1));
    return -1;
}

static native_routine* slot_for(uint32_t p)
{
    if (p - p1_base < region_size)
        return &dispatch_p1[(p - p1_base) >> 1];
    if (p - p2_base < region_size)
        return &dispatch_p2[(p - p2_base) >> 1];
    if (p - system_base < region_size)
        return &dispatch_system[(p >> 1) & (system_slots - 1)];
    return nullptr;
}

void exec_init(const entry_point* entry_table, uint64_t count, int interp_only_flag)
{
    static int kit_ready;
    // The program calls this once; a further call (tests) replaces the tables.
    free(dispatch_p1);
    free(dispatch_p2);
    free(dispatch_system);
    free(miss_bitmap);
    free(banked_bitmap);
    dispatch_p1 = static_cast<native_routine*>(alloc_zeroed(region_slots, sizeof(native_routine)));
    dispatch_p2 = static_cast<native_routine*>(alloc_zeroed(region_slots, sizeof(native_routine)));
    dispatch_system = static_cast<native_routine*>(alloc_zeroed(system_slots, sizeof(native_routine)));
    miss_bitmap = static_cast<uint8_t*>(alloc_zeroed(miss_bits / 8, 1));
    banked_bitmap = static_cast<uint8_t*>(alloc_zeroed(region_slots / 8, 1));
    interp_only = interp_only_flag;
    for (uint64_t i = 0; i < count; i++) {
        native_routine* slot = slot_for(entry_table[i].pc & 0xFFFFFE);
        if (slot)
            *slot = entry_table[i].routine;
    }
    if (!kit_ready) {
        interp_init();
        kit_ready = 1;
    }
    machine_hooks.shorten_slice = cpu_shorten_slice;
    machine_hooks.irq_changed = interp_update_irq;
}

native_routine routine_for(uint32_t pc)
{
    native_routine* slot = slot_for(pc & 0xFFFFFE);
    return slot ? *slot : nullptr;
}

// The window's routines translate bank 0; any other bank is interpreted.
int bank_allows(uint32_t pc)
{
    return bank_offset == 0 || (pc & 0xFFFFFE) - p2_base >= region_size;
}

static native_routine native_at(uint32_t pc)
{
    return bank_allows(pc) ? routine_for(pc) : nullptr;
}

void note_miss(uint32_t pc)
{
    uint32_t p = pc & 0xFFFFFE;
    int64_t bit = miss_bit(p);
    if (bit < 0)
        return;
    // The list holds each window PC once whatever the bank; the exit line tells which
    // of them no translation can make native, so the mark is kept apart.
    if (bank_offset != 0 && p - p2_base < region_size) {
        uint32_t slot = (p - p2_base) >> 1;
        banked_bitmap[slot >> 3] |= uint8_t(1u << (slot & 7));
    }
    uint8_t mask = uint8_t(1u << (bit & 7));
    if (miss_bitmap[bit >> 3] & mask)
        return;
    miss_bitmap[bit >> 3] |= mask;
    if (miss_count < miss_list_capacity)
        miss_list[miss_count++] = p;
}

uint64_t banked_miss_count()
{
    uint64_t n = 0;
    for (uint64_t i = 0; i < miss_count; i++) {
        uint32_t p = miss_list[i];
        if (p - p2_base >= region_size)
            continue;
        uint32_t slot = (p - p2_base) >> 1;
        n += (banked_bitmap[slot >> 3] >> (slot & 7)) & 1;
    }
    return n;
}

// Autovectored interrupt entry; irq_pending stays set until the game
// acknowledges through the LSPC, and the raised mask keeps it from repeating.
static void take_interrupt(int level)
{
    uint16_t old_sr = cpu_compose_sr();
    cpu_state.stopped = 0;
    cpu_set_sr(uint16_t(((old_sr | 0x2000) & 0x78FF) | level << 8));
    push_exception_frame(cpu_state.pc, old_sr);
    cpu_state.pc = read_vector_long(0x60 + 4 * uint32_t(level));
    cpu_state.cycle_count += interrupt_entry_cycles;
}

static void run_native(native_routine routine)
{
    if (verify_enabled) {
        verify_block(routine);
        return;
    }
    uint64_t start = cpu_state.instruction_count;
    routine();
    native_instructions += cpu_state.instruction_count - start;
    native_blocks++;
}

static void run_interp_only()
{
    while (cpu_state.cycle_count < cpu_state.target_cycle) {
        if (interp_is_stopped())
            break;
        int64_t budget = cpu_state.target_cycle - cpu_state.cycle_count;
        if (budget > interp_budget_max)
            budget = interp_budget_max;
        cpu_state.cycle_count += int32_t(c68_execute(int(budget)));
    }
}

// One instruction at a time until native code can take over, listing where
// interpretation began and where jumps landed for the next translation.
static void run_stepping()
{
    uint32_t entry = cpu_state.pc;
    uint32_t prev = entry;
    uint64_t steps = 0;
    note_miss(entry);
    while (cpu_state.cycle_count < cpu_state.target_cycle) {
        if (interp_is_stopped())
            break;
        cpu_state.cycle_count += int32_t(c68_execute(1));
        interpreted_instructions++;
        steps++;
        uint32_t npc = c68_get_reg(C68_PC);
        if (native_at(npc))
            break;
        if (npc < prev || npc > prev + note_jump_limit)
            note_miss(npc);
        if (cpu_state.cycle_count >= cpu_state.target_cycle)
            break;
        prev = npc;
    }
    profile_add(entry, steps);
}

void cpu_execute(int64_t target)
{
    cpu_state.target_cycle = target;
    if (cpu_state.cycle_count >= target)
        return;
    for (;;) {
        int level = pending_level(irq_pending);
        if (level > cpu_state.irq_mask)
            take_interrupt(level);
        else if (cpu_state.stopped) {
            cpu_state.cycle_count = cpu_state.target_cycle;
            return;
        }
        native_routine routine = interp_only ? nullptr : native_at(cpu_state.pc);
        if (routine) {
            run_native(routine);
        } else {
            cpu_state_to_interp();
            if (interp_only)
                run_interp_only();
            else
                run_stepping();
            cpu_state_from_interp();
        }
        // Read again: a device may have lowered the target during the block.
        if (cpu_state.cycle_count >= cpu_state.target_cycle)
            return;
    }
}
