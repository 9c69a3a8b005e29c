// kelvane_difftest: random 68000 programs, translated by kelvane_translate as
// the build translates the game, compiled into a shared object, and run block
// by block against the interpreter. Each native block runs twice from the same
// machine: once with the page table as the program has it, once through the
// engine's own verification replay (accesses logged and matched, registers and
// flags compared, its report on a difference). The two native runs must leave
// the same machine, and the block's cycles must equal what the interpreter
// charged for the same instructions, less the multiply's data-dependent part.
//
// Usage: kelvane_difftest [--seed N] [--blocks N] [--program K] [--runs N] [--jobs N]
//                         [--work DIR] [--keep] [--inject-fault value|cycles]
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/decode.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "files/files.h"
#include "files/usage.h"
#include "translator/tests/difftest/difftest_gen.h"
#include "translator/tests/difftest/difftest_machine.h"

// Drives the test batch by batch: build_batch generates programs, has them translated and
// compiled, and loads the result, then run_program takes each one from block to block, through
// check_block where a native routine exists and fall_back where none does. Globals tie the steps
// together: opt holds the command line, steps what the interpreter replayed, total the summary,
// and context the text for failures and signals. A batch's images and library must outlive its
// runs, because the memory map and the entry table point into them. The first failure ends the run
// with status 1.
extern char** environ;

namespace {

constexpr uint64_t DEFAULT_SEED = 0x6B656C76616E6531ull;
constexpr uint32_t FLAT_START = 0x80;        // the translator's flat image starts above the vectors
constexpr uint32_t FLAT_END = 0x100000;      // the first program ROM, as the translator reads it
// A program still looping after this many checked blocks is simply cut off, and the run counts as
// passed.
constexpr int MAX_BLOCKS_PER_RUN = 400;
// Reaching this limit, unlike the one on blocks, is a failure: the program neither ended nor came
// back to native code.
constexpr int MAX_FALLBACK_STEPS = 5000;
constexpr unsigned RUN_SECONDS = 120;        // a run that takes longer is hung

struct options {
    uint64_t seed = DEFAULT_SEED;
    // A goal for the whole run, tested after each block; it is not applied when a single program
    // is chosen.
    uint64_t blocks = 10000;
    int64_t program = -1;  // only this program
    int runs = 3;          // initial states per program
    int jobs = 8;
    std::string work;
    bool keep = false;
    std::string fault;
};

options opt;

// The monotonic clock has no meaningful zero, so only differences between two calls are of use,
// but setting the system time cannot disturb them.
double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// ---- where a failure or a crash is told ----

char context[512];

void set_context(uint64_t program, int run, int block, uint32_t pc)
{
    // Formatted before the block runs, because snprintf may not be called safely from a signal
    // handler; on_signal then only has to write out the finished text.
    snprintf(context, sizeof context,
             "[difftest] seed 0x%" PRIX64 " program %" PRIu64 " run %d block %d (entered at $%06X)\n"
             "[difftest] reproduce: kelvane_difftest --seed 0x%" PRIX64 " --program %" PRIu64 "\n",
             opt.seed, program, run, block, pc, opt.seed, program);
}

void on_signal(int sig)
{
    const char* what = sig == SIGALRM ? "[difftest] HUNG: no block ends\n" : "[difftest] DIED in a block\n";
    ssize_t ignored = write(2, what, strlen(what));
    ignored = write(2, context, strlen(context));
    (void)ignored;
    // With the default action back in place, raising the signal again ends the process by that
    // same signal, so the caller sees the real cause. A hang exits with status 1 instead, through
    // _exit, which skips the exit handlers.
    signal(sig, SIG_DFL);
    if (sig == SIGALRM) _exit(1);
    raise(sig);
}

// ---- running tools ----

int run_command(const std::vector<std::string>& args, const std::string& log)
{
    // The pointers refer to the strings in args, which stay alive through the spawn; the list must
    // end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending lets compilers that run side by side, and the tools that follow them, share one
    // log. Descriptor 1 has to be opened before it is copied to 2, since the actions are carried
    // out in order.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number rather than setting errno. The -1 goes into the
    // caller's list like a pid, and wait_all counts it as a failure.
    if (status != 0) return -1;
    return pid;
}

bool wait_all(std::vector<int>& pids)
{
    bool ok = true;
    for (int pid : pids) {
        int status = 0;
        // A pid of -1 must not get as far as waitpid, where it would mean any child. Death by a
        // signal counts as failure too, and the loop goes on after one so that the other children
        // are still collected.
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    pids.clear();
    return ok;
}

std::string read_file(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads the same as an empty one.
    if (!f) return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

bool write_file(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // Buffered data may reach the disk only at the close, so its result counts as well. The close
    // stands first in the condition so that it also happens after a short write.
    return fclose(f) == 0 && ok;
}

std::vector<std::string> split(const std::string& all, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(separator, start);
        if (end == std::string::npos) end = all.size();
        // Empty pieces are dropped, so doubled separators do no harm: "-O2  -g" split at spaces
        // gives two flags, not three.
        if (end > start) parts.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string unit_path(const std::string& dir, int unit)
{
    char name[32];
    snprintf(name, sizeof name, "/unit_%02d.cpp", unit);
    return dir + name;
}

// The test-only faults: every MOVEQ translated with a wrong constant, or
// every 4-cycle instruction charged 6.
void inject_fault(const std::string& dir)
{
    for (int unit = 1; unit <= 16; unit++) {
        std::string path = unit_path(dir, unit), text = read_file(path), out;
        bool moveq = false;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (opt.fault == "value") {
                // The translator's comment naming a moveq arms the flag, and the next indented
                // assignment of a hex constant to a data register uses it up. This leans on the
                // exact layout of the generated text, down to the eight spaces.
                if (line.find("  // ") != std::string::npos && line.find("moveq") != std::string::npos) moveq = true;
                size_t eq = line.find(" = 0x");
                if (moveq && eq != std::string::npos && line.find("        d") == 0) {
                    // Flipping the lowest bit makes sure the constant is a different one:
                    // 0x00000005 becomes 4.
                    line.replace(eq, 5, " = 1 ^ 0x");
                    moveq = false;
                }
            } else if (opt.fault == "cycles") {
                size_t at = line.find("cycles += 4; instructions += 1;");
                // Twelve characters is the length of "cycles += 4;", so the instruction count
                // behind it on the line stays as it was.
                if (at != std::string::npos) line.replace(at, 12, "cycles += 6;");
            }
            out += line + "\n";
        }
        write_file(path, out.data(), out.size());
    }
}

void remove_folder(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        // Goes one level deep, which is enough for a folder of plain files; a subfolder with
        // contents would stay, and with it the folder itself.
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) remove((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// ---- one batch: translate, compile, load ----

struct batch {
    // The memory map is given pointers into these two vectors, so they must not be resized or
    // freed while the batch's programs run.
    std::vector<uint8_t> program, system;
    std::vector<uint32_t> listed;
    // Indexed from the batch's first program: program k starts at starts[k - first].
    std::vector<uint32_t> starts;
    uint64_t first = 0;
    void* library = nullptr;
    // Points into the loaded library and is worthless once that is closed.
    const entry_point* entries = nullptr;
    uint64_t entry_count = 0;
};

double translate_seconds, compile_seconds, run_seconds;

bool build_batch(batch& b, uint64_t first, uint64_t count, const std::string& dir)
{
    b.first = first;
    b.listed.clear();
    b.starts.clear();
    build_fixed_image(&b.program, &b.system, &b.listed);
    // Slots repeat every 380 programs, so program 380 would land on program 0 at $001000. A batch
    // must therefore not run past a multiple of DT_SLOTS, which main sees to when it picks the
    // count.
    for (uint64_t k = first; k < first + count; k++)
        b.starts.push_back(generate_program(program_seed(opt.seed, k), slot_base(k), b.program.data(), &b.listed));

    double t0 = now();
    std::string flat = dir + "/programs.bin", list = dir + "/entries.txt", log = dir + "/build.log";
    // The file begins at address $80, matching the --load value below: the common end at $000E00
    // is found at file offset $D80.
    if (!write_file(flat, b.program.data() + FLAT_START, FLAT_END - FLAT_START)) return false;
    std::string entries;
    for (uint32_t pc : b.listed) {
        char line[16];
        snprintf(line, sizeof line, "%06X\n", pc);
        entries += line;
    }
    if (!write_file(list, entries.data(), entries.size())) return false;
    // run_command appends, so a log left by an earlier batch in this folder has to go first.
    remove(log.c_str());
    std::vector<int> pids;
    pids.push_back(run_command({DIFFTEST_TRANSLATE, "--flat", flat, "--load", "0x80", "--entries", list, "--out", dir},
                               log));
    if (!wait_all(pids)) {
        fprintf(stderr, "error: kelvane_translate failed; see %s\n", log.c_str());
        return false;
    }
    // The fault goes in between translating and compiling, so the translator itself stays
    // untouched and the rest of the run is the ordinary one.
    if (!opt.fault.empty()) inject_fault(dir);
    double t1 = now();
    translate_seconds += t1 - t0;

    // The sixteen units and the entry table, compiled as the build compiles
    // translated code, then linked into one shared object.
    std::vector<std::string> flags = split(DIFFTEST_CXX_FLAGS, ' ');
    std::vector<std::string> objects;
    for (int unit = 0; unit <= 16; unit++) {
        // Unit 0 stands for the entry table; the translated units are numbered from 1.
        std::string source = unit ? unit_path(dir, unit) : dir + "/entry_table.cpp";
        std::string object = source + ".o";
        std::vector<std::string> args{DIFFTEST_CXX};
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back("-fPIC");
        for (const std::string& include : split(DIFFTEST_INCLUDE_DIRS, ':')) args.insert(args.end(), {"-I", include});
        args.insert(args.end(), {"-c", source, "-o", object});
        pids.push_back(run_command(args, log));
        objects.push_back(object);
        if (int(pids.size()) >= opt.jobs && !wait_all(pids)) break;
    }
    if (!wait_all(pids)) {
        fprintf(stderr, "error: compiling the translated units failed; see %s\n", log.c_str());
        return false;
    }
    char name[64];
    // The name carries the batch's first program number, since dlopen hands back the copy it
    // already has when a library it still holds is opened again.
    snprintf(name, sizeof name, "/programs_%" PRIu64 ".so", first);
    std::string library = dir + name;
    std::vector<std::string> args{DIFFTEST_CXX};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"-shared", "-o", library});
    args.insert(args.end(), objects.begin(), objects.end());
    pids.push_back(run_command(args, log));
    if (!wait_all(pids)) {
        fprintf(stderr, "error: linking the translated units failed; see %s\n", log.c_str());
        return false;
    }
    compile_seconds += now() - t1;

    // RTLD_NOW makes a missing function an error here instead of a crash in the middle of some
    // block.
    b.library = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!b.library) {
        fprintf(stderr, "error: %s\n", dlerror());
        return false;
    }
    // dlsym gives the address of the variable entry_table, which itself holds a pointer, hence the
    // extra dereference below.
    auto table = static_cast<const entry_point* const*>(dlsym(b.library, "entry_table"));
    auto entry_count = static_cast<const uint64_t*>(dlsym(b.library, "entry_count"));
    if (!table || !entry_count) {
        fprintf(stderr, "error: the translated units have no entry table\n");
        return false;
    }
    b.entries = *table;
    b.entry_count = *entry_count;
    return true;
}

// ---- checking one block ----

struct step {
    uint32_t pc;
    int cycles;
};
// Holds the last replayed block alone, because check_block empties it before each replay. It is
// global since the observer is a plain function and cannot carry a pointer to it.
std::vector<step> steps;

void observe(uint32_t pc, int cycles) { steps.push_back({pc, cycles}); }

uint16_t code_word(const batch& b, uint32_t pc)
{
    // The 68000 has 24 address lines, so $FF001000 is the word at $001000. Words are stored high
    // byte first: $4E then $71 gives $4E71. An address outside the flat image yields 0 rather than
    // a read past it.
    pc &= 0xFFFFFF;
    return pc + 1 < FLAT_END ? uint16_t(b.program[pc] << 8 | b.program[pc + 1]) : 0;
}

// The part of a step's cycles that native code leaves out: a multiply's
// data-dependent time, the interpreter's count less the opcode's table cost.
int data_dependent(const batch& b, const step& s)
{
    const c68_decoded& d = c68_decode_table()[code_word(b, s.pc)];
    // If the table says 38 cycles for a MULU and the interpreter took 54, the 16 between them are
    // left out; any other class gives 0.
    return d.kind == K_MULU || d.kind == K_MULS ? s.cycles - d.cycles : 0;
}

struct totals {
    uint64_t programs = 0, runs = 0, blocks = 0, instructions = 0, fallback = 0;
    uint64_t kinds[K_COUNT] = {};       // replayed steps by class
    uint64_t modes[EA_IMM + 1] = {};    // operands by addressing mode
};
totals total;

void tally(const batch& b)
{
    for (const step& s : steps) {
        const c68_decoded& d = c68_decode_table()[code_word(b, s.pc)];
        total.kinds[d.kind]++;
        // Mode values above EA_IMM are no operand mode to count and would also lie outside the
        // array.
        if (d.src_mode <= EA_IMM) total.modes[d.src_mode]++;
        if (d.dst_mode <= EA_IMM) total.modes[d.dst_mode]++;
    }
}

// What the run exercised: the classes and addressing modes never replayed.
void print_coverage()
{
    static const char* const mode_names[EA_IMM + 1] = {"Dn", "An", "(An)", "(An)+", "-(An)", "(d16,An)",
                                                       "(d8,An,Xn)", "(xxx).W", "(xxx).L", "(d16,PC)",
                                                       "(d8,PC,Xn)", "#imm"};
    int kinds = 0;
    std::string missing;
    for (int k = 0; k < K_COUNT; k++) {
        // A class never reached is named in the output but is no failure; it tells what this seed
        // and block count left untested.
        if (total.kinds[k]) kinds++;
        else missing += std::string(" ") + c68_kind_name(k);
    }
    printf("[difftest] classes replayed: %d of %d;%s%s\n", kinds, int(K_COUNT), missing.empty() ? "" : " never:",
           missing.c_str());
    std::string modes;
    for (int m = 0; m <= EA_IMM; m++) {
        char item[48];
        snprintf(item, sizeof item, " %s %" PRIu64, mode_names[m], total.modes[m]);
        modes += item;
    }
    printf("[difftest] operands by mode:%s\n", modes.c_str());
}

void print_block(const batch& b, const machine_snapshot& entry, const std::string& difference)
{
    fprintf(stderr, "[difftest] FAILURE\n%s", context);
    fprintf(stderr, "[difftest] first difference: %s\n", difference.c_str());
    // The registers come from the entry snapshot, because the machine has already moved on by the
    // time a difference is known.
    const cpu_state_record& c = entry.cpu;
    fprintf(stderr, "[difftest] state at entry:");
    for (int r = 0; r < 8; r++) fprintf(stderr, " D%d=%08X", r, c.d[r]);
    fprintf(stderr, "\n[difftest]                ");
    for (int r = 0; r < 8; r++) fprintf(stderr, " A%d=%08X", r, c.a[r]);
    fprintf(stderr, "\n[difftest]                 SR=%04X other SP=%08X cycle=%lld target=%lld\n",
            cpu_compose_sr(c), c.other_sp, (long long)c.cycle_count, (long long)c.target_cycle);
    // The block's instructions in address order, each once.
    std::vector<uint32_t> pcs;
    // A loop of three instructions taken five times is fifteen steps but is listed as three lines.
    for (const step& s : steps) pcs.push_back(s.pc);
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    fprintf(stderr, "[difftest] the block (%zu steps, %zu instructions):\n", steps.size(), pcs.size());
    for (uint32_t pc : pcs) {
        char text[136];
        c68_disassemble(text, pc, C68_CPU_68000);
        fprintf(stderr, "    %06X  %s\n", pc, text);
    }
    (void)b;
}

// Runs one native block from the machine as it stands; false after a report.
bool check_block(const batch& b, native_routine routine, int64_t target)
{
    // On the heap because a snapshot is large: the palette and VRAM alone take 24 KB, and RAM and
    // the page table come on top.
    machine_snapshot* entry = new machine_snapshot;
    machine_snapshot* plain = new machine_snapshot;
    machine_snapshot* verified = new machine_snapshot;
    // Set before the snapshot is taken, so that both native runs begin with the same slice end.
    cpu_state.target_cycle = target;
    machine_save(entry);

    // The block as the program runs it: the page table in place.
    routine();
    machine_save(plain);

    // The same block through the engine's verification replay.
    machine_load(*entry);
    steps.clear();
    uint64_t mismatches = mismatch_count;
    mismatch_count = 0;  // so that its report always prints
    replay_step_observer = observe;
    verify_block(routine);
    replay_step_observer = nullptr;
    bool verify_failed = mismatch_count != 0;
    // The earlier count is added back so that the total survives: 3 before and 1 from this block
    // leave 4.
    mismatch_count += mismatches;
    machine_save(verified);

    std::string difference;
    // The counts are taken from the replayed run. The plain run is held to the same figures
    // further down, since machine_difference also compares the cycle and instruction counters.
    int64_t native_cycles = verified->cpu.cycle_count - entry->cpu.cycle_count;
    uint64_t count = verified->cpu.instruction_count - entry->cpu.instruction_count;
    int64_t interp_cycles = 0, left_out = 0;
    for (const step& s : steps) {
        interp_cycles += s.cycles;
        left_out += data_dependent(b, s);
    }
    char line[256];
    // Each test relies on those before it: cycle sums mean little when the two sides ran different
    // numbers of instructions, so the first that fails is the one reported.
    if (verify_failed) {
        difference = "the verification replay's report above";
    } else if (count != steps.size()) {
        snprintf(line, sizeof line, "native counted %llu instructions, the interpreter ran %zu",
                 (unsigned long long)count, steps.size());
        // With 120 interpreted cycles, 16 of them data-dependent, the native block must have
        // charged exactly 104.
        difference = line;
    } else if (native_cycles != interp_cycles - left_out) {
        snprintf(line, sizeof line,
                 "cycles: native %lld, interpreter %lld less %lld of multiplier-dependent time = %lld",
                 (long long)native_cycles, (long long)interp_cycles, (long long)left_out,
                 (long long)(interp_cycles - left_out));
        difference = line;
    } else {
        std::string d = machine_difference(*plain, *verified);
        if (!d.empty()) difference = "the block with the page table and the logged block differ: " + d;
    }
    if (difference.empty()) {
        // A taken back-edge that is not the block's last step found the budget left.
        int64_t cycle = entry->cpu.cycle_count;
        // Stops one short of the end, as the last step has no successor: a back-edge taken there
        // is one that left the block, which is always allowed.
        for (size_t i = 0; i + 1 < steps.size(); i++) {
            // Added before the branch is judged, so cycle is the native count just after that
            // instruction.
            cycle += steps[i].cycles - data_dependent(b, steps[i]);
            const c68_decoded& d = c68_decode_table()[code_word(b, steps[i].pc)];
            bool branch = d.kind == K_BRA || d.kind == K_BCC || d.kind == K_DBCC;
            uint32_t next = steps[i + 1].pc;
            if (!branch || next > steps[i].pc || next == steps[i].pc + d.length) continue;
            // A shortening binds only from the cycle it was made. With the target at 1000 and one
            // made at cycle 400 for 450, a back-edge at 390 is held to 1000, one at 440 may still
            // go on, and one at 450 should have ended the block.
            int64_t limit = target;
            for (const shortening& s : shortenings)
                if (s.at_cycle <= cycle && s.target < limit) limit = s.target;
            if (cycle >= limit) {
                snprintf(line, sizeof line,
                         "the back-edge at $%06X went on at cycle %lld with the slice ending at %lld",
                         steps[i].pc, (long long)cycle, (long long)limit);
                difference = line;
                break;
            }
        }
    }
    bool ok = difference.empty();
    if (!ok) print_block(b, *entry, difference);
    // Must come before the next replay, which empties steps; a failing block is counted too.
    tally(b);
    total.blocks++;
    total.instructions += count;
    delete entry;
    delete plain;
    delete verified;
    return ok;
}

// Interprets from a PC with no routine until native code can take over.
bool fall_back()
{
    cpu_state_to_interp();
    int n = 0;
    for (; n < MAX_FALLBACK_STEPS; n++) {
        // The interpreter's cycles are added by hand, so that the line counter and the next slice
        // target carry on from the right time.
        cpu_state.cycle_count += c68_execute(1);
        uint32_t pc = c68_get_reg(C68_PC);
        // The same test as in run_program, so the PC reached here is one it can run natively at
        // once. It comes after the step, so each call moves the program on by at least one
        // instruction.
        if ((pc & 0xFFFFFF) == DT_END_PC || (bank_allows(pc) && routine_for(pc))) break;
    }
    cpu_state_from_interp();
    // Leaving the loop on the first step has n at 0 after one instruction, hence the one added.
    total.fallback += uint64_t(n + 1);
    return n < MAX_FALLBACK_STEPS;
}

// One run of program k from the state its seed gives; false after a report.
bool run_program(const batch& b, uint64_t k, int run, rng& targets)
{
    // Using run + 1 keeps run 0 from sharing the seed the program itself was generated from, and
    // gives each run its own start state.
    uint64_t seed = program_seed(opt.seed ^ 0x52554E53ull * uint64_t(run + 1), k);
    set_initial_state(seed, b.starts[k - b.first]);
    // One alarm covers the whole run, not each block; both ways of passing cancel it.
    alarm(RUN_SECONDS);
    for (int block = 0; block < MAX_BLOCKS_PER_RUN; block++) {
        uint32_t pc = cpu_state.pc;
        if ((pc & 0xFFFFFF) == DT_END_PC) {
            alarm(0);
            return true;
        }
        set_context(k, run, block, pc & 0xFFFFFF);
        native_routine routine = bank_allows(pc) ? routine_for(pc) : nullptr;
        if (!routine) {
            if (!fall_back()) {
                fprintf(stderr, "[difftest] FAILURE: the interpreter ran %d instructions from $%06X without "
                                "reaching native code\n%s",
                        MAX_FALLBACK_STEPS, pc & 0xFFFFFF, context);
                return false;
            }
            // Cancels the loop's increment, so interpreted stretches do not use up the block
            // limit.
            block--;
            continue;
        }
        // About one block in seven gets a budget so long that its loops can run on; the others get
        // 0 to 299 cycles. At 0 the slice is already over, so a taken back-edge has to leave the
        // block.
        int64_t target = cpu_state.cycle_count + (targets.chance(15) ? 100000 : targets.below(300));
        if (!check_block(b, routine, target)) return false;
        if (total.blocks >= opt.blocks && opt.program < 0) break;
    }
    alarm(0);
    return true;
}

// -1 to go on, else the exit status: 0 after --help, 2 after a usage error.
int parse(int argc, char** argv, const char* usage)
{
    // A pass of its own, so that a request for help wins even when a bad option stands before it.
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return print_help(usage);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--keep") {
            opt.keep = true;
            continue;
        }
        static const char* const valued[] = {"--seed", "--blocks", "--program", "--runs", "--jobs", "--work",
                                             "--inject-fault"};
        if (std::find_if(std::begin(valued), std::end(valued), [&](const char* name) { return a == name; }) ==
            std::end(valued))
            return usage_error(usage, a[0] == '-' ? "unknown option '%s'" : "unexpected argument '%s'",
                               printable(argv[i]).text());
        // Comes after the name check, so an unknown option at the very end is reported as unknown
        // and not as lacking a value.
        if (i + 1 >= argc) return usage_error(usage, "%s is missing its value", argv[i]);
        const char* v = argv[++i];
        // Base 0 accepts the 0x form that the reproduce line prints.
        if (a == "--seed") opt.seed = strtoull(v, nullptr, 0);
        else if (a == "--blocks") opt.blocks = strtoull(v, nullptr, 0);
        else if (a == "--program") opt.program = int64_t(strtoull(v, nullptr, 0));
        else if (a == "--runs") opt.runs = atoi(v);
        else if (a == "--jobs") opt.jobs = atoi(v);
        else if (a == "--work") opt.work = v;
        else opt.fault = v;
    }
    // atoi gives 0 for text that is no number, so such a value is turned away here too.
    if (opt.runs <= 0 || opt.jobs <= 0) return usage_error(usage, "--runs and --jobs take a number from 1 up");
    if (!opt.fault.empty() && opt.fault != "value" && opt.fault != "cycles")
        return usage_error(usage, "--inject-fault takes value or cycles, not '%s'",
                           printable(opt.fault.c_str()).text());
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    char usage[1024];
    snprintf(usage, sizeof usage,
            "usage: kelvane_difftest [--seed N] [--blocks N] [--program K] [--runs N] [--jobs N]\n"
            "                        [--work DIR] [--keep] [--inject-fault value|cycles]\n"
            "  --seed N      random seed of the programs and their start states (default 0x%" PRIX64 ")\n"
            "  --blocks N    native blocks to check (default 10000)\n"
            "  --program K   run program K of the seed alone (as a failure names it)\n"
            "  --runs N      start states per program (default 3)\n"
            "  --jobs N      compilers run at once (default 8)\n"
            "  --work DIR    where the generated sources go (default: a new folder in /tmp)\n"
            "  --keep        keep them afterwards (they are kept after a failure)\n"
            "  --inject-fault value|cycles  a deliberately wrong translation, for the test that it is caught\n",
            DEFAULT_SEED);
    if (int status = parse(argc, argv, usage); status >= 0) return status;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGALRM}) signal(sig, on_signal);
    std::string dir = opt.work;
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/kelvane_difftest_XXXXXX";
        if (!mkdtemp(pattern)) {
            fprintf(stderr, "error: cannot make a work folder in /tmp\n");
            return 1;
        }
        dir = pattern;
    } else {
        mkdir(dir.c_str(), 0755);
    }
    double start = now();
    bool ok = true;
    uint64_t next = opt.program >= 0 ? uint64_t(opt.program) : 0;
    rng targets(opt.seed ^ 0x7461726765747300ull);
    // With a chosen program, next starts equal to it and moves on by one after the batch, so the
    // loop body runs once.
    while (ok && (opt.program >= 0 ? next == uint64_t(opt.program) : total.blocks < opt.blocks)) {
        // Enough programs for the blocks still wanted, at about 10 blocks a run, within the slots.
        uint64_t count = 1;
        if (opt.program < 0) {
            // For 10000 blocks at 3 runs this asks for 333 + 4 = 337 programs. The next batch
            // would start at program 337 with 43 slots left and gets at most 43, so no two
            // programs of a batch share a slot.
            uint64_t wanted = (opt.blocks - total.blocks) / (10 * uint64_t(opt.runs)) + 4;
            uint64_t slots_left = DT_SLOTS - next % DT_SLOTS;
            count = std::min<uint64_t>(wanted, slots_left);
        }
        batch* b = new batch;
        if (!build_batch(*b, next, count, dir)) {
            ok = false;
            delete b;
            break;
        }
        double t0 = now();
        // Repeated for each batch, since the map and the entry table of the last one point to
        // memory that has since been freed or unloaded.
        machine_init(b->program.data(), b->system.data());
        exec_init(b->entries, b->entry_count, 0);
        exec_set_verify(1);
        for (uint64_t k = next; ok && k < next + count; k++) {
            total.programs++;
            for (int run = 0; ok && run < opt.runs; run++) {
                total.runs++;
                ok = run_program(*b, k, run, targets);
            }
            if (total.blocks >= opt.blocks && opt.program < 0) break;
        }
        run_seconds += now() - t0;
        exec_set_verify(0);
        // The native routines live in this library, so none may be looked up or called from here
        // until the next exec_init.
        dlclose(b->library);
        delete b;
        next += count;
    }
    printf("[difftest] seed 0x%" PRIX64 ": %" PRIu64 " programs, %" PRIu64 " runs, %" PRIu64
           " native blocks of %" PRIu64 " instructions checked (%" PRIu64 " interpreted between them); "
           "translate %.1f s, compile %.1f s, run %.1f s, total %.1f s\n",
           opt.seed, total.programs, total.runs, total.blocks, total.instructions, total.fallback,
           translate_seconds, compile_seconds, run_seconds, now() - start);
    print_coverage();
    if (!ok) {
        fprintf(stderr, "[difftest] generated sources kept in %s\n", dir.c_str());
        return 1;
    }
    // A folder named with --work belongs to the user and is left alone, with or without --keep.
    if (!opt.keep && opt.work.empty()) remove_folder(dir);
    printf("[difftest] 0 disagreements\n");
    return 0;
}
