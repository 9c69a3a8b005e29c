// Which code becomes which routine. Roots come from the vectors, the known
// entry points of the cartridge and the system ROM, every constant call and
// jump target, the jump tables the code shows plainly, and the uncovered-entry
// list. A routine is what its root reaches by falling through and by branches,
// with the code after each call and status-register write; each PC is an
// entry of one routine only, roots first.
#include <algorithm>
#include <map>
#include <set>

#include "translator/translator_internal.h"

namespace {

constexpr int VECTOR_COUNT = 64;
constexpr int JUMP_TABLE_LIMIT = 256;  // entries scanned in one table

// The cartridge header's jump instructions and the system ROM's call table.
constexpr uint32_t cartridge_entries[] = {0x000122, 0x000128, 0x00012E, 0x000134};
constexpr uint32_t system_table_first = 0xC00402, system_table_last = 0xC00444, system_table_step = 6;
constexpr uint16_t JMP_ABS_L = 0x4EF9;

bool readable(const code_image& image, uint32_t pc)
{
    instruction in;
    return fetch_instruction(image, pc, &in) && !ends_block_before(in);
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

struct analysis {
    const code_image* image;
    std::set<uint32_t> roots;
    std::vector<uint32_t> pending;  // roots not yet built
    std::map<uint32_t, routine_plan> routines;
    std::map<uint32_t, std::vector<uint32_t>> candidates;  // per root: further entries it offers
    std::map<uint32_t, uint32_t> owner;  // translated pc -> the lowest root whose routine holds it

    void add_root(uint32_t pc)
    {
        if ((pc & 1) || region_of(pc) < 0 || roots.count(pc) || !readable(*image, pc))
            return;
        roots.insert(pc);
        pending.push_back(pc);
    }

    // Jump tables in plain sight: a list of branches after JMP (d8,PC,Xn),
    // word offsets read by MOVE.W (d8,PC,Xn),Dm for JMP (d8,PC,Dm.W) from the
    // same base, and longs read by MOVEA.L (d8,PC,Xn),Am for JMP or JSR (Am).
    void jump_table(const instruction& in)
    {
        operand src, dst;
        instruction_operands(in, &src, &dst);
        int kind = in.d.kind;
        if ((kind == K_JMP || kind == K_JSR) && src.mode == EA_PCINDEX) {
            uint32_t p = src.value;
            for (int k = 0; k < JUMP_TABLE_LIMIT; k++) {
                instruction entry;
                if (!fetch_instruction(*image, p, &entry)) break;
                uint32_t target;
                if (!branch_target(entry, &target) && !jump_target(entry, &target)) break;
                if (entry.d.kind != K_BRA && entry.d.kind != K_JMP) break;
                add_root(p);
                p += uint32_t(entry.length);
            }
            return;
        }
        if (src.mode != EA_PCINDEX) return;
        instruction next;
        if (!fetch_instruction(*image, in.pc + uint32_t(in.length), &next)) return;
        operand nsrc, ndst;
        instruction_operands(next, &nsrc, &ndst);
        bool is_jump = next.d.kind == K_JMP || next.d.kind == K_JSR;
        if (kind == K_MOVE && in.d.size == 2 && dst.mode == EA_DREG && is_jump &&
            nsrc.mode == EA_PCINDEX && nsrc.value == src.value && !(nsrc.brief & 0x8800) &&
            ((nsrc.brief >> 12) & 7) == dst.reg) {
            for (int k = 0; k < JUMP_TABLE_LIMIT; k++) {
                instruction w;
                if (!fetch_instruction(*image, src.value + 2 * uint32_t(k), &w)) break;
                uint32_t target = src.value + uint32_t(int32_t(int16_t(w.words[0])));
                // A target inside the words read so far is no code: the table has ended.
                bool in_table = target - src.value < 2 * uint32_t(k + 1);
                if ((target & 1) || in_table || region_of(target) != region_of(in.pc) ||
                    !readable(*image, target))
                    break;
                add_root(target);
            }
        } else if (kind == K_MOVEA && in.d.size == 4 && is_jump && nsrc.mode == EA_IND &&
                   nsrc.reg == dst.reg) {
            for (int k = 0; k < JUMP_TABLE_LIMIT; k++) {
                instruction hi, lo;
                uint32_t at = src.value + 4 * uint32_t(k);
                if (!fetch_instruction(*image, at, &hi) || !fetch_instruction(*image, at + 2, &lo)) break;
                uint32_t target = uint32_t(hi.words[0]) << 16 | lo.words[0];
                if ((target & 1) || region_of(target) < 0 || !readable(*image, target)) break;
                add_root(target);
            }
        }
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
        std::vector<uint32_t> work{root};
        std::set<uint32_t> seen;
        std::vector<uint32_t>& offered = candidates[root];
        while (!work.empty()) {
            uint32_t pc = work.back();
            work.pop_back();
            if (!seen.insert(pc).second) continue;
            instruction in;
            if (!fetch_instruction(*image, pc, &in) || ends_block_before(in)) {
                plan.stop_points.push_back(pc);
                continue;
            }
            plan.code.push_back(in);
            uint32_t next = pc + uint32_t(in.length), target;
            if (branch_target(in, &target) && follows(root, target)) {
                work.push_back(target);
                if (target <= pc) offered.push_back(target);  // a back-edge: its budget exit re-enters here
            }
            if (call_target(in, &target) || jump_target(in, &target)) add_root(target);
            jump_table(in);
            if (pushes_return(in) || writes_sr(in)) {
                // Returned to, or re-entered after the engine's interrupt check.
                offered.push_back(next);
                if (follows(root, next)) work.push_back(next);
            } else if (!is_exit_only(in) && follows(root, next)) {
                work.push_back(next);
            } else if (!is_exit_only(in)) {
                plan.stop_points.push_back(next);
            }
        }
        std::sort(plan.code.begin(), plan.code.end(),
                  [](const instruction& a, const instruction& b) { return a.pc < b.pc; });
        for (const instruction& in : plan.code) {
            auto [it, added] = owner.emplace(in.pc, root);
            if (!added && root < it->second) it->second = root;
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
        a.add_root(read_long(image, CODE_REGION_P1, 4 * uint32_t(v)));
        a.add_root(read_long(image, CODE_REGION_SYSTEM, 4 * uint32_t(v)));
    }
    instruction in;
    for (uint32_t pc : cartridge_entries)
        if (fetch_instruction(image, pc, &in) && (in.d.kind == K_JMP || in.d.kind == K_BRA))
            a.add_root(pc);
    for (uint32_t pc = system_table_first; pc <= system_table_last; pc += system_table_step)
        if (fetch_instruction(image, pc, &in) && in.words[0] == JMP_ABS_L)
            a.add_root(pc);
    a.build_pending();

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
        } else {
            a.add_root(pc);
            a.build_pending();
        }
    }
    for (uint32_t pc : listed_entries) a.candidates[a.owner[pc]].push_back(pc);

    // Entries: every root first, then what each routine offers, in root order.
    std::set<uint32_t> taken(a.roots.begin(), a.roots.end());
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
