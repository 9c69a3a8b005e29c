// Discovery: the patterns by which programs reach their code, as the labels of
// discovery.s name them (a pattern in, the roots and entries it must give
// out), and images that hold no code at all, which must make small programs.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "c_O2_labels.h"
#include "c_Os_labels.h"
#include "discovery_labels.h"
#include "translator/translator_internal.h"

namespace {

std::vector<uint8_t> read_file(const std::string& name)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen((std::string(DISCOVERY_DIR) + "/" + name).c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

// What the translator made of an image.
struct outcome {
    std::vector<routine_plan> plans;
    std::map<uint32_t, int> roots;    // root -> kind
    std::set<uint32_t> entries;
    std::set<uint32_t> translated;    // every instruction's address, in any routine
    size_t instructions = 0;
};

outcome translate(const code_image& image, const std::vector<uint32_t>& listed = {})
{
    outcome o;
    o.plans = plan_routines(image, listed);
    for (const routine_plan& p : o.plans) {
        o.roots[p.root] = p.root_kind;
        for (uint32_t e : p.entries) EXPECT_TRUE(o.entries.insert(e).second) << std::hex << e << " entered twice";
        for (const instruction& in : p.code) o.translated.insert(in.pc);
        o.instructions += p.code.size();
    }
    return o;
}

const char* const kind_words[ROOT_KIND_COUNT] = {
    "vector", "header", "calltable", "call", "table", "constant", "datapointer", "listed",
};

// root_KIND_...: a root found first as KIND; entry_...: an entry; data_...:
// neither an entry nor any routine's instruction.
TEST(Discovery, EachPatternGivesItsRootsAndEntries)
{
    std::vector<uint8_t> p1 = read_file("p1.bin"), sys = read_file("sys.bin");
    ASSERT_FALSE(p1.empty());
    ASSERT_FALSE(sys.empty());
    std::vector<uint8_t> program(2 * CODE_REGION_SIZE), system(SYSTEM_ROM_SIZE);
    std::copy(p1.begin(), p1.end(), program.begin());
    std::copy(sys.begin(), sys.end(), system.begin());
    code_image image{program.data(), program.size(), system.data()};
    outcome o = translate(image);

    int checked = 0;
    for (const fixture_label& label : PATTERN_LABELS) {
        std::string name = label.name;
        uint32_t pc = label.address;
        if (name.rfind("root_", 0) == 0) {
            std::string kind = name.substr(5, name.find('_', 5) - 5);
            auto it = o.roots.find(pc);
            if (it == o.roots.end()) ADD_FAILURE() << name << " is no root";
            else EXPECT_EQ(kind_words[it->second], kind) << name;
        } else if (name.rfind("entry_", 0) == 0) {
            EXPECT_EQ(o.entries.count(pc), 1u) << name << " is no entry";
            EXPECT_EQ(o.roots.count(pc), 0u) << name << " is a root";
        } else if (name.rfind("data_", 0) == 0) {
            EXPECT_EQ(o.entries.count(pc), 0u) << name << " is an entry";
            EXPECT_EQ(o.translated.count(pc), 0u) << name << " is translated";
        } else {
            continue;
        }
        checked++;
    }
    EXPECT_GT(checked, 60);
    // Nothing but the labelled roots: no data became a routine.
    std::set<uint32_t> labelled;
    for (const fixture_label& label : PATTERN_LABELS) labelled.insert(label.address);
    for (const auto& [root, kind] : o.roots)
        EXPECT_TRUE(kind == ROOT_CALL || labelled.count(root)) << std::hex << root << " is an unnamed root";
}

// Compiled C reaches its functions through switch tables, tables of pointers
// in constants and in initialised data, callbacks stored at run time, pointers
// passed as arguments and an interrupt handler's hook: with no entry list,
// every function is an entry.
TEST(Discovery, CompiledFunctionsAreEntries)
{
    struct level {
        const char* file;
        const fixture_label* labels;
        size_t count;
    };
    const level levels[] = {{"c_O2.bin", C_O2_LABELS, std::size(C_O2_LABELS)},
                            {"c_Os.bin", C_Os_LABELS, std::size(C_Os_LABELS)}};
    for (const level& l : levels) {
        SCOPED_TRACE(l.file);
        std::vector<uint8_t> bytes = read_file(l.file);
        ASSERT_FALSE(bytes.empty());
        std::vector<uint8_t> program(CODE_REGION_SIZE);
        std::copy(bytes.begin(), bytes.end(), program.begin());
        code_image image{program.data(), program.size(), nullptr};
        outcome o = translate(image);
        size_t functions = 0;
        for (size_t i = 0; i < l.count; i++) {
            if (l.labels[i].name[0] == '_' && l.labels[i].name[1] == '_') continue;  // the linker's marks
            EXPECT_EQ(o.entries.count(l.labels[i].address), 1u) << l.labels[i].name << " is no entry";
            functions++;
        }
        EXPECT_GT(functions, 20u);
    }
}

// A megabyte of program ROM and a system ROM that hold no code, with vector
// tables that point anywhere: each translates into a small program, with no
// instruction translated in padding.
TEST(Discovery, ImagesWithoutCodeMakeSmallPrograms)
{
    struct image_case {
        const char* name;
        int fill;              // 0x00, 0xFF, or -1: random bytes
        int vectors;           // 0: as filled, 1: all at 0x000400 and 0xC00400, 2: each a random even address
        bool system_code_at_80;  // a system ROM with code at $C00080-$C000FF, which reads as vectors
    };
    const image_case cases[] = {
        {"zeros", 0x00, 0, false},       {"zeros, vectors at 0x400", 0x00, 1, false},
        {"0xFF", 0xFF, 0, false},        {"0xFF, vectors at 0x400", 0xFF, 1, false},
        {"random", -1, 0, false},        {"random, vectors at 0x400", -1, 1, false},
        {"random, random vectors", -1, 2, false},
        {"zeros, system ROM code at $C00080", 0x00, 0, true},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(12345);
        std::vector<uint8_t> program(CODE_REGION_SIZE), system(SYSTEM_ROM_SIZE);
        for (std::vector<uint8_t>* rom : {&program, &system})
            for (uint8_t& b : *rom) b = c.fill >= 0 ? uint8_t(c.fill) : uint8_t(random());
        auto put_long = [](std::vector<uint8_t>& rom, uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) rom[at + uint32_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        for (uint32_t v = 1; v < 64 && c.vectors; v++) {
            put_long(program, 4 * v, c.vectors == 1 ? 0x000400 : uint32_t(random()) % CODE_REGION_SIZE & ~1u);
            put_long(system, 4 * v, c.vectors == 1 ? 0xC00400 : 0xC00000 + (uint32_t(random()) % SYSTEM_ROM_SIZE & ~1u));
        }
        if (c.system_code_at_80)
            for (uint32_t at = 0x80; at < 0x100; at += 4)  // ori.b #$xx,d4 and the like: longs $0004xxxx
                put_long(system, at, 0x00040000 + at * 0x100);
        code_image image{program.data(), program.size(), system.data()};

        auto start = std::chrono::steady_clock::now();
        outcome o = translate(image);
        size_t text = 0;
        for (const routine_plan& p : o.plans) text += write_routine(p, "r").code.size();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("[ image    ] %-36s %5zu routines, %6zu instructions, %8zu bytes of C++, %.2f s\n", c.name,
               o.plans.size(), o.instructions, text, seconds);
        for (uint32_t pc : o.translated) EXPECT_FALSE(padding_at(image, pc)) << std::hex << pc;
        EXPECT_LT(o.instructions, 2000u);
        EXPECT_LT(text, 1u << 20);
        if (c.fill >= 0) {
            EXPECT_EQ(o.plans.size(), 0u);
        }
    }
}

}  // namespace
