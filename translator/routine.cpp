// One routine as a C++ function: the registers it uses and the five flags in
// locals, one multi-way branch over its entries, its instructions in address
// order with labels where control arrives, and the tails that store the
// locals back and leave (plain, through cpu_set_sr, or through cpu_exception).
#include <algorithm>
#include <cstdio>

#include "translator/translator_internal.h"

namespace {

std::string label(uint32_t pc)
{
    char s[16];
    snprintf(s, sizeof s, "L_%06X", pc);
    return s;
}

std::string hex6(uint32_t pc)
{
    char s[16];
    snprintf(s, sizeof s, "0x%06X", pc);
    return s;
}

bool uses_flags(const std::string& body)
{
    return body.find("f.") != std::string::npos || body.find(", f)") != std::string::npos;
}

// One line per register of the set (bit i: D0-D7, then A0-A7), from a format
// that names the register's local twice and its index in cpu_state once.
std::string register_lines(uint16_t set, const char* format)
{
    std::string s;
    for (int i = 0; i < 16; i++)
        if (set >> i & 1) {
            char kind = i < 8 ? 'd' : 'a', line[64];
            snprintf(line, sizeof line, format, kind, i & 7, kind, i & 7);
            s += line;
        }
    return s;
}

// The stores of every local the routine may have changed.
std::string store_back(const emit_context& cx)
{
    std::string s = register_lines(cx.regs_written, "    cpu_state.%c[%d] = %c%d;\n");
    static const char* const names[5] = {"x", "n", "z", "v", "c"};
    for (int i = 0; i < 5; i++)
        if (cx.flags_written >> i & 1)
            s += std::string("    cpu_state.") + names[i] + " = f." + names[i] + ";\n";
    s += "    cpu_state.cycle_count = cycles;\n";
    s += "    cpu_state.instruction_count = instructions;\n";
    return s;
}

}  // namespace

bool routine_translates(const emit_context& cx, uint32_t pc)
{
    const std::vector<instruction>& code = cx.plan->code;
    auto it = std::lower_bound(code.begin(), code.end(), pc,
                               [](const instruction& in, uint32_t p) { return in.pc < p; });
    return it != code.end() && it->pc == pc;
}

void emit_goto(emit_context& cx, uint32_t target)
{
    std::string line = cx.indent;
    if (routine_translates(cx, target)) {
        cx.labels.push_back(target);
        line += "goto " + label(target) + ";\n";
    } else {
        // Not translated here: the engine dispatches the target.
        cx.uses_leave = true;
        char text[64];
        snprintf(text, sizeof text, target > 0xFFFFFF ? "next_pc = 0x%08X;\n" : "next_pc = 0x%06X;\n", target);
        line += text + cx.indent + "goto leave;\n";
    }
    cx.out += line;
}

routine_text write_routine(const routine_plan& plan, const std::string& name)
{
    emit_context cx;
    cx.plan = &plan;
    for (uint32_t e : plan.entries)
        cx.labels.push_back(e);

    // The body first, instruction by instruction, so that the locals and the
    // labels it needs are known.
    std::vector<std::string> parts(plan.code.size());
    bool flags_used = false;
    for (size_t i = 0; i < plan.code.size(); i++) {
        const instruction& in = plan.code[i];
        cx.out.clear();
        cx.out += "    {\n";
        cx.indent = "        ";
        emit_instruction(cx, in);
        cx.out += "    }\n";
        if (!is_exit_only(in)) {
            uint32_t next = in.pc + uint32_t(in.length);
            bool adjacent = i + 1 < plan.code.size() && plan.code[i + 1].pc == next;
            if (!adjacent) {
                cx.indent = "    ";
                emit_goto(cx, next);
            }
        }
        // Looked for in the code only: a disassembly such as $be0f.w is no flag use.
        flags_used = flags_used || uses_flags(cx.out);
        parts[i] = "    // " + std::string(label(in.pc).c_str() + 2) + "  " + disassemble(in) + "\n" + cx.out;
    }
    std::sort(cx.labels.begin(), cx.labels.end());

    std::string body;
    for (size_t i = 0; i < plan.code.size(); i++) {
        if (std::binary_search(cx.labels.begin(), cx.labels.end(), plan.code[i].pc))
            body += label(plan.code[i].pc) + ":\n";
        body += parts[i];
    }

    std::string s;
    s += "// $" + std::string(hex6(plan.root).c_str() + 2) + ", entered at";
    for (uint32_t e : plan.entries)
        s += " $" + std::string(hex6(e).c_str() + 2);
    s += "\nvoid " + name + "()\n{\n";
    s += register_lines(cx.regs_used, "    uint32_t %c%d = cpu_state.%c[%d];\n");
    if (flags_used)
        s += "    flag_bytes f = {cpu_state.x, cpu_state.n, cpu_state.z, cpu_state.v, cpu_state.c};\n";
    s += "    int64_t cycles = cpu_state.cycle_count;\n";
    s += "    uint64_t instructions = cpu_state.instruction_count;\n";
    s += "    uint32_t next_pc = 0;\n";
    if (cx.uses_set_sr) s += "    uint32_t new_sr = 0;\n";
    if (cx.uses_raise) s += "    int vector = 0;\n";
    s += "    switch (cpu_state.pc) {\n";
    for (uint32_t e : plan.entries)
        s += "    case " + hex6(e) + ": goto " + label(e) + ";\n";
    s += "    default: bad_entry_fatal(cpu_state.pc);\n";
    s += "    }\n";
    s += body;
    std::string stores = store_back(cx);
    if (cx.uses_leave)
        s += "leave:\n" + stores + "    cpu_state.pc = next_pc;\n    return;\n";
    if (cx.uses_set_sr)
        s += "set_sr:\n" + stores + "    cpu_set_sr(uint16_t(new_sr));\n    cpu_state.pc = next_pc;\n    return;\n";
    if (cx.uses_raise)
        s += "raise:\n" + stores + "    cpu_exception(vector, next_pc);\n    return;\n";
    s += "}\n";
    return {s, cx.support};
}
