// Scripted input: button presses on chosen frames, read from a text file.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver_internal.h"
#include "files/files.h"

script_event* script_events = nullptr;
int script_event_count = 0;

namespace {

int script_event_capacity = 0;

constexpr int SCRIPT_LINE_SIZE = 256;
constexpr int64_t SCRIPT_SINGLE_SPAN = 5;  // a line naming one frame N covers N to N+5

struct script_button {
    const char* name;
    int kind;     // 1 player 1 bits, 2 player 2 bits, 3-9 the single-byte inputs
    uint8_t bit;  // kinds 1 and 2 only
};

const script_button script_buttons[] = {
    {"up", 1, INPUT_UP},       {"down", 1, INPUT_DOWN},     {"left", 1, INPUT_LEFT},
    {"right", 1, INPUT_RIGHT}, {"a", 1, INPUT_A},           {"b", 1, INPUT_B},
    {"c", 1, INPUT_C},         {"d", 1, INPUT_D},
    {"p2up", 2, INPUT_UP},     {"p2down", 2, INPUT_DOWN},   {"p2left", 2, INPUT_LEFT},
    {"p2right", 2, INPUT_RIGHT}, {"p2a", 2, INPUT_A},       {"p2b", 2, INPUT_B},
    {"p2c", 2, INPUT_C},       {"p2d", 2, INPUT_D},
    {"start", 3, 0},           {"start2", 4, 0},            {"select", 5, 0},
    {"coin", 6, 0},            {"coin2", 7, 0},             {"service", 8, 0},
    {"test", 9, 0},
};

// input_state byte that each kind sets.
int kind_byte(int kind)
{
    switch (kind) {
    case 1: return INPUT_P1;
    case 2: return INPUT_P2;
    case 3: return INPUT_P1_START;
    case 4: return INPUT_P2_START;
    case 5: return INPUT_P1_SELECT;
    case 6: return INPUT_COIN1;
    case 7: return INPUT_COIN2;
    case 8: return INPUT_SERVICE;
    default: return INPUT_TEST;
    }
}

const script_button* find_button(const char* name)
{
    for (const script_button& b : script_buttons)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

// Splits the word at "+" and sets each named button; returns the unknown piece, or null.
const char* press_buttons(char* word, input_state* input)
{
    for (char* piece = std::strtok(word, "+"); piece; piece = std::strtok(nullptr, "+")) {
        const script_button* b = find_button(piece);
        if (!b)
            return piece;
        if (b->kind <= 2)
            input->bytes[kind_byte(b->kind)] |= b->bit;
        else
            input->bytes[kind_byte(b->kind)] = 1;
    }
    return nullptr;
}

// The array doubles when full, so a long script costs linear time, not quadratic.
int append_event(const script_event& event)
{
    if (script_event_count == INT_MAX)
        return -1;
    if (!script_events)
        script_event_capacity = 0;  // a new run starts from nothing
    if (script_event_count == script_event_capacity) {
        int capacity = script_event_capacity > INT_MAX / 2 ? INT_MAX
                       : script_event_capacity ? 2 * script_event_capacity : 64;
        void* grown = std::realloc(script_events, sizeof(script_event) * size_t(capacity));
        if (!grown)
            return -1;
        script_events = static_cast<script_event*>(grown);
        script_event_capacity = capacity;
    }
    script_events[script_event_count++] = event;
    return 0;
}

}  // namespace

int read_input_script(const char* path)
{
    // Only a regular file: /dev/zero would never end and a FIFO could wait for ever.
    FILE* file = open_regular(path);
    if (!file) {
        if (errno == FILE_NOT_REGULAR)
            std::fprintf(stderr, "error: %s is not a regular file\n", path);
        else
            std::fprintf(stderr, "error: cannot open %s\n", path);
        return 1;
    }
    char line[SCRIPT_LINE_SIZE];
    int line_number = 0;
    while (std::fgets(line, sizeof line, file)) {
        line_number++;
        if (char* hash = std::strchr(line, '#'))
            *hash = '\0';
        script_event event = {};
        char word[200];
        long first = 0, last = 0;
        if (std::sscanf(line, "%ld-%ld %199s", &first, &last, word) == 3) {
            event.first_frame = first;
            event.last_frame = last;
        } else if (std::sscanf(line, "%ld %199s", &first, word) == 2) {
            event.first_frame = first;
            // Saturate: a frame near the largest long still covers up to the limit.
            event.last_frame = first > INT64_MAX - SCRIPT_SINGLE_SPAN ? INT64_MAX
                                                                      : first + SCRIPT_SINGLE_SPAN;
        } else {
            continue;
        }
        if (const char* unknown = press_buttons(word, &event.input)) {
            // The name comes from the file: its control characters must not reach the terminal.
            char* shown = escape_text(unknown);
            std::fprintf(stderr, "%s:%d: unknown button '%s'\n", path, line_number, shown ? shown : "?");
            std::free(shown);
            std::fclose(file);
            return 1;
        }
        if (append_event(event) != 0) {
            std::fprintf(stderr, "error: out of memory reading %s\n", path);
            std::fclose(file);
            return 1;
        }
    }
    int failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "error: cannot read %s\n", path);
        return 1;
    }
    return 0;
}

void apply_script_events(int64_t frame_index, input_state* input)
{
    for (int i = 0; i < script_event_count; i++) {
        const script_event& event = script_events[i];
        if (event.first_frame <= frame_index && frame_index <= event.last_frame)
            for (int k = 0; k < INPUT_BYTES; k++)
                input->bytes[k] |= event.input.bytes[k];
    }
}
