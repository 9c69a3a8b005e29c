// Statistics at exit, the NG_PROFILE listing of the most interpreted entry
// points, and the uncovered-entry list file that feeds the next translation.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "cpu68k/cpu68k.h"
#include "files/files.h"
#include "engine/engine_internal.h"

constexpr int profile_slots = 4096;
constexpr int profile_lines = 20;

struct profile_slot {
    uint32_t pc;     // the full PC at which a stepping run began
    uint64_t count;  // 0 = free
};

static profile_slot profile_table[profile_slots];

void profile_add(uint32_t entry, uint64_t n)
{
    uint32_t i = (entry * 0x9E3779B1u) & (profile_slots - 1);
    for (int tried = 0; tried < profile_slots; tried++, i = (i + 1) & (profile_slots - 1)) {
        profile_slot& slot = profile_table[i];
        if (slot.count == 0) {
            slot.pc = entry;
            slot.count = n;
            return;
        }
        if (slot.pc == entry) {
            slot.count += n;
            return;
        }
    }
}

// Lists the busiest entries, largest first; the profile is used up.
static void print_profile()
{
    for (int line = 0; line < profile_lines; line++) {
        int best = -1;
        for (int i = 0; i < profile_slots; i++)
            if (profile_table[i].count && (best < 0 || profile_table[i].count > profile_table[best].count))
                best = i;
        if (best < 0)
            return;
        char text[136];
        c68_disassemble(text, profile_table[best].pc, C68_CPU_68000);
        fprintf(stderr, "[profile] %10llu interpreted from $%06X  %s\n",
                (unsigned long long)profile_table[best].count, profile_table[best].pc, text);
        profile_table[best].count = 0;
    }
}

void exec_print_stats()
{
    if (verify_enabled)
        fprintf(stderr, "[verify] %llu blocks checked, %llu mismatches\n",
                (unsigned long long)blocks_verified, (unsigned long long)mismatch_count);
    if (getenv("NG_PROFILE"))
        print_profile();
    double total = double(native_instructions) + double(interpreted_instructions);
    double percent = total > 0 ? double(native_instructions) * 100.0 / total : 0.0;
    fprintf(stderr,
            "[exec] native blocks %llu, native instructions %llu, interpreted instructions %llu "
            "(%.2f%% native), %zu uncovered entry points\n",
            (unsigned long long)native_blocks, (unsigned long long)native_instructions,
            (unsigned long long)interpreted_instructions, percent, size_t(miss_count));
    // Listed and translated again from bank 0's bytes, these would stay uncovered run
    // after run with no word of why.
    if (uint64_t banked = banked_miss_count())
        fprintf(stderr,
                "[exec] %llu of the uncovered entry points %s reached in the bank window 0x200000-0x2FFFFF "
                "while a bank other than 0 was mapped; code there runs natively only from bank 0, so %s "
                "in the interpreter\n",
                (unsigned long long)banked, banked == 1 ? "was" : "were", banked == 1 ? "it stays" : "they stay");
}

int compare_u32(const void* a, const void* b)
{
    uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Writes the sorted list without repeats beside path and renames it over path only
// when every byte is out, so that a full disk or a failed write never destroys the
// list earlier runs built; a list reached through a symlink is replaced where it
// lives. Returns the number of lines, or -1 with errno set.
static long write_list(const char* path, const uint32_t* values, size_t count)
{
    output_file out;
    if (output_open(&out, path) != 0)
        return -1;
    long lines = 0;
    for (size_t i = 0; i < count; i++) {
        if (i > 0 && values[i] == values[i - 1])
            continue;
        char text[16];
        int length = snprintf(text, sizeof text, "%06X\n", values[i]);
        output_write(&out, text, size_t(length));
        lines++;
    }
    return output_commit(&out) == 0 ? lines : -1;
}

// Sorts values ascending and returns how many distinct ones they hold.
static size_t sort_distinct(uint32_t* values, size_t count)
{
    if (count)
        qsort(values, count, sizeof(uint32_t), compare_u32);
    size_t distinct = 0;
    for (size_t i = 0; i < count; i++)
        distinct += i == 0 || values[i] != values[i - 1];
    return distinct;
}

int dump_misses(const char* path)
{
    // A file that is no list is left alone, with the reader's line naming its first bad line.
    address_list list = {};
    if (entry_list_read(path, &list, ENTRY_LIST_MISSING_IS_EMPTY) != 0) {
        free(list.values);
        return -1;
    }
    size_t listed_before = sort_distinct(list.values, list.count);
    int error = 0;
    for (uint64_t i = 0; i < miss_count && error == 0; i++)
        error = address_list_append(&list, miss_list[i]) != 0 ? ENOMEM : 0;
    long lines = -1;
    if (error == 0) {
        sort_distinct(list.values, list.count);
        lines = write_list(path, list.values, list.count);
        if (lines < 0)
            error = errno;
    }
    free(list.values);
    if (error) {
        // The list that was there stays as it was.
        fprintf(stderr, "error: cannot write %s: %s\n", printable(path).text(), file_error_text(error));
        return -1;
    }
    // New: this run's entries that the file did not hold already.
    fprintf(stderr, "[exec] %zu new entry points; %s now lists %zu\n", size_t(lines) - listed_before,
            printable(path).text(), size_t(lines));
    return 0;
}
