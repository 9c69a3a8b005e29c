// Which code becomes which routine. Roots come from the vectors, the known
// entry points of the cartridge and the system ROM, runs of JMP (xxx).L,
// every constant call and jump target, what each routine's code names or
// computes and the tables it indexes (discover.cpp), the longs in the ROM's
// data that point at code (data_pointers.cpp), and the uncovered-entry list.
// A routine is what its root reaches by falling through and by branches,
// with the code after each call and status-register write, up to padding
// and the bound on straight runs (code_shape.cpp); each PC is an entry of one
// routine only, roots first.
//
// A root found where control surely goes (a vector, a call, a table entry)
// gets a routine of its own. An address the code only names, and a data
// pointer, becomes an entry of the routine that already translates it; it is
// dropped when it falls inside another instruction or when what it leads to
// is not all legal code (code_shape.cpp), and is a root otherwise.
#include <algorithm>
#include <map>
#include <set>

#include "translator/translator_internal.h"

namespace {

constexpr int VECTOR_COUNT = 64;
constexpr int CALL_TABLE_RUN = 4;  // JMP (xxx).L one after another that make a call table

// The cartridge header's jump instructions and the system ROM's call table.
constexpr uint32_t cartridge_entries[] = {0x000122, 0x000128, 0x00012E, 0x000134};
constexpr uint32_t system_table_first = 0xC00402, system_table_last = 0xC00444, system_table_step = 6;
constexpr uint16_t JMP_ABS_L = 0x4EF9;

bool readable(const code_image& image, uint32_t pc)
{
    instruction in;
    return fetch_instruction(image, pc, &in) && !ends_block_before(in) && !padding_at(image, pc);
}

uint32_t read_long(const code_image& image, int region, uint32_t offset)
{
    const uint8_t* p = nullptr;
    if (region == CODE_REGION_SYSTEM && image.system && offset + 4 <= SYSTEM_ROM_SIZE)
        p = image.system + offset;
    if (region == CODE_REGION_P1 && offset + 4 <= image.program_size)
        p = image.program + offset;
    return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 1;
}

bool jmp_abs_l(const code_image& image, uint32_t pc)
{
    uint16_t w;
    return read_image_word(image, pc, &w) && w == JMP_ABS_L;
}

struct analysis {
    const code_image* image;
    std::map<uint32_t, int> roots;  // root -> kind
    std::vector<uint32_t> pending;  // roots not yet built
    std::map<uint32_t, routine_plan> routines;
    std::map<uint32_t, std::vector<uint32_t>> candidates;  // per root: further entries it offers
    std::map<uint32_t, uint32_t> owner;  // translated pc -> the lowest root whose routine holds it
    std::map<uint32_t, uint32_t> spans;  // translated pc -> the end of its longest instruction
    std::map<uint32_t, register_use> uses;  // per root
    std::vector<found_address> named;    // addresses named or pointed at, not yet placed
    std::set<uint32_t> placed;           // named addresses already placed
    std::vector<uint32_t> named_entries;  // named addresses that became entries of other routines

    // A root must look like code, but for a listed one: a run has executed there.
    bool add_root(uint32_t pc, int kind)
    {
        if (roots.count(pc)) return true;
        bool ok = kind == ROOT_LISTED ? !(pc & 1) && region_of(pc) >= 0 && readable(*image, pc)
                                      : looks_like_code(*image, pc);
        if (!ok) return false;
        roots.emplace(pc, kind);
        pending.push_back(pc);
        return true;
    }

    // Same region, even and decodable: a branch there stays inside the routine.
    bool follows(uint32_t root, uint32_t pc)
    {
        return !(pc & 1) && region_of(pc) == region_of(root) && readable(*image, pc);
    }

    void build(uint32_t root)
    {
        routine_plan plan;
        plan.root = root;
        plan.root_kind = roots[root];
        std::vector<std::pair<uint32_t, int>> work{{root, 0}};  // pc, instructions since a control transfer
        std::set<uint32_t> seen;
        std::vector<uint32_t>& offered = candidates[root];
        while (!work.empty()) {
            auto [pc, run] = work.back();
            work.pop_back();
            if (!seen.insert(pc).second) continue;
            instruction in;
            if (!fetch_instruction(*image, pc, &in) || ends_block_before(in) || padding_at(*image, pc) ||
                run >= STRAIGHT_RUN_LIMIT) {
                plan.stop_points.push_back(pc);
                continue;
            }
            plan.code.push_back(in);
            int next_run = transfers_control(in) ? 0 : run + 1;
            uint32_t next = pc + uint32_t(in.length), target;
            if (branch_target(in, &target) && follows(root, target)) {
                work.push_back({target, 0});
                if (target <= pc) offered.push_back(target);  // a back-edge: its budget exit re-enters here
            }
            if (call_target(in, &target) || jump_target(in, &target)) add_root(target, ROOT_CALL);
            if (pushes_return(in) || writes_sr(in)) {
                // Returned to, or re-entered after the engine's interrupt check.
                offered.push_back(next);
                if (follows(root, next)) work.push_back({next, next_run});
            } else if (!is_exit_only(in) && follows(root, next)) {
                work.push_back({next, next_run});
            } else if (!is_exit_only(in)) {
                plan.stop_points.push_back(next);
            }
        }
        std::sort(plan.code.begin(), plan.code.end(),
                  [](const instruction& a, const instruction& b) { return a.pc < b.pc; });
        for (const instruction& in : plan.code) {
            auto [it, added] = owner.emplace(in.pc, root);
            if (!added && root < it->second) it->second = root;
            uint32_t& end = spans[in.pc];
            end = std::max(end, in.pc + uint32_t(in.length));
        }
        std::vector<found_address> found;
        discover_addresses(*image, plan, &found, &uses[root]);
        for (found_address& f : found) {
            if (f.firm) add_root(f.pc, f.kind);
            else named.push_back(std::move(f));
        }
        routines[root] = std::move(plan);
    }

    void build_pending()
    {
        while (!pending.empty()) {
            uint32_t root = pending.back();
            pending.pop_back();
            build(root);
        }
    }

    // Inside a translated instruction, past its first word.
    bool inside_instruction(uint32_t pc) const
    {
        auto it = spans.lower_bound(pc);
        for (int back = 0; back < MAX_INSTRUCTION_WORDS && it != spans.begin(); back++) {
            --it;
            if (it->first < pc && pc < it->second) return true;
        }
        return false;
    }

    // Per routine, the registers it is entered with that it or a subroutine it
    // hands them to reads through.
    std::map<uint32_t, uint8_t> reads_through() const
    {
        std::map<uint32_t, uint8_t> reads;
        for (const auto& [root, use] : uses) reads[root] = use.reads_through;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [root, use] : uses)
                for (size_t i = 0; i < use.passes.size(); i++) {
                    auto it = reads.find(use.passes[i].callee);
                    uint8_t bit = uint8_t(1 << use.passed_from[i]);
                    if (it != reads.end() && (it->second >> use.passes[i].reg & 1) && !(reads[root] & bit)) {
                        reads[root] |= bit;
                        changed = true;
                    }
                }
        }
        return reads;
    }

    // Named addresses, lowest first, until building their routines names no more.
    void place_named()
    {
        while (!named.empty()) {
            std::vector<found_address> batch;
            batch.swap(named);
            std::sort(batch.begin(), batch.end(),
                      [](const found_address& x, const found_address& y) { return x.pc < y.pc; });
            std::map<uint32_t, uint8_t> reads = reads_through();
            auto read_by_callee = [&](const found_address& f) {
                for (const handed_over& h : f.handed) {
                    auto it = reads.find(h.callee);
                    if (it != reads.end() && (it->second >> h.reg & 1)) return true;
                }
                return false;
            };
            for (const found_address& f : batch) {
                if (read_by_callee(f) || !placed.insert(f.pc).second || roots.count(f.pc)) continue;
                if (owner.count(f.pc)) {
                    named_entries.push_back(f.pc);
                } else if (!inside_instruction(f.pc) && leads_only_to_code(*image, f.pc) && add_root(f.pc, f.kind)) {
                    build_pending();
                }
            }
        }
    }

    std::vector<std::pair<uint32_t, uint32_t>> code_ranges() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> ranges(spans.begin(), spans.end());
        return ranges;
    }
};

bool in_code(const routine_plan& plan, uint32_t pc)
{
    auto it = std::lower_bound(plan.code.begin(), plan.code.end(), pc,
                               [](const instruction& in, uint32_t p) { return in.pc < p; });
    return it != plan.code.end() && it->pc == pc;
}

}  // namespace

std::vector<routine_plan> plan_routines(const code_image& image, const std::vector<uint32_t>& listed)
{
    analysis a;
    a.image = &image;
    for (int v = 1; v < VECTOR_COUNT; v++) {
        a.add_root(read_long(image, CODE_REGION_P1, 4 * uint32_t(v)), ROOT_VECTOR);
        a.add_root(read_long(image, CODE_REGION_SYSTEM, 4 * uint32_t(v)), ROOT_VECTOR);
    }
    instruction in;
    for (uint32_t pc : cartridge_entries)
        if (fetch_instruction(image, pc, &in) && (in.d.kind == K_JMP || in.d.kind == K_BRA))
            a.add_root(pc, ROOT_HEADER);
    for (uint32_t pc = system_table_first; pc <= system_table_last; pc += system_table_step)
        if (jmp_abs_l(image, pc)) a.add_root(pc, ROOT_CALL_TABLE);
    // Other call tables: JMP (xxx).L one after another, wherever they stand.
    for (int region = 0; region < CODE_REGION_COUNT; region++)
        for (uint32_t pc = code_region_base[region] + 0x80, end = pc + CODE_REGION_SIZE - 0x80; pc < end; pc += 2) {
            int run = 0;
            while (run < CALL_TABLE_RUN && jmp_abs_l(image, pc + 6 * uint32_t(run))) run++;
            if (run < CALL_TABLE_RUN) continue;
            for (; jmp_abs_l(image, pc); pc += 6) a.add_root(pc, ROOT_CALL_TABLE);
        }
    a.build_pending();
    a.place_named();

    // Longs in the data that point at code, once the code is known.
    std::vector<uint32_t> pointers;
    find_data_pointers(image, a.code_ranges(), &pointers);
    for (uint32_t pc : pointers) a.named.push_back({pc, ROOT_DATA_POINTER, false, {}});
    a.place_named();

    // Listed addresses, ascending and once each (a system ROM mirror stands for the first
    // copy): one that a routine translates becomes an entry of the lowest-rooted routine
    // that does; any other becomes a root, built at once so that the listed addresses
    // further inside its code join it as entries instead of starting routines of their own.
    std::vector<uint32_t> addresses;
    for (uint32_t pc : listed) {
        int region = region_of(pc);
        if ((pc & 1) || region < 0) continue;
        if (region == CODE_REGION_SYSTEM)
            pc = code_region_base[CODE_REGION_SYSTEM] + (pc - code_region_base[CODE_REGION_SYSTEM]) % SYSTEM_ROM_SIZE;
        addresses.push_back(pc);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::vector<uint32_t> listed_entries;
    for (uint32_t pc : addresses) {
        if (a.roots.count(pc)) continue;
        if (a.owner.count(pc)) {
            listed_entries.push_back(pc);
        } else if (a.add_root(pc, ROOT_LISTED)) {
            a.build_pending();
            a.place_named();
        }
    }
    for (uint32_t pc : listed_entries) a.candidates[a.owner[pc]].push_back(pc);
    for (uint32_t pc : a.named_entries) a.candidates[a.owner[pc]].push_back(pc);

    // Entries: every root first, then what each routine offers, in root order.
    std::set<uint32_t> taken;
    for (const auto& [root, kind] : a.roots) taken.insert(root);
    std::vector<routine_plan> out;
    for (auto& [root, plan] : a.routines) {
        plan.entries.push_back(root);
        std::vector<uint32_t>& offered = a.candidates[root];
        std::sort(offered.begin(), offered.end());
        for (uint32_t pc : offered)
            if (!(pc & 1) && in_code(plan, pc) && taken.insert(pc).second) plan.entries.push_back(pc);
        std::sort(plan.entries.begin(), plan.entries.end());
        std::sort(plan.stop_points.begin(), plan.stop_points.end());
        plan.stop_points.erase(std::unique(plan.stop_points.begin(), plan.stop_points.end()),
                               plan.stop_points.end());
        out.push_back(std::move(plan));
    }
    return out;
}
