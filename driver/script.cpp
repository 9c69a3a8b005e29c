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

// The walk over the events, so that a frame costs what its own events cost, however
// long the script: the events by first frame (indices into script_events, lines with
// the same first frame in file order), the next one not yet started, and the ones
// started and not yet over.
int* script_order = nullptr;
int* script_active = nullptr;
int script_ordered_count = 0;
int script_cursor = 0;
int script_active_count = 0;
int64_t script_walk_frame = INT64_MIN;  // the frame last applied; a lower one starts the walk over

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

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum number_result { NUMBER_OK, NO_NUMBER, NUMBER_OUT_OF_RANGE };

// A frame number at *text after any blanks: an optional sign and decimal digits, as
// many as there are. On NUMBER_OK *text moves past it.
number_result read_frame_number(const char** text, int64_t* value)
{
    const char* p = *text;
    while (is_blank(*p))
        p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return NO_NUMBER;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t magnitude = 0;
    bool too_large = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        uint64_t digit = uint64_t(*p - '0');
        too_large = too_large || magnitude > (limit - digit) / 10;
        magnitude = magnitude * 10 + digit;
    }
    if (too_large)
        return NUMBER_OUT_OF_RANGE;
    *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    *text = p;
    return NUMBER_OK;
}

// The first word at text after any blanks, cut off where it ends; null when none.
char* take_word(char* text)
{
    while (is_blank(*text))
        text++;
    if (!*text)
        return nullptr;
    char* end = text;
    while (*end && !is_blank(*end))
        end++;
    *end = '\0';
    return text;
}

enum line_result { LINE_EVENT, LINE_SKIPPED, LINE_OUT_OF_RANGE };

// "FIRST-LAST WORD" covers the frames FIRST to LAST; "FRAME WORD" covers FRAME to
// FRAME+5. Anything else, and a line without a word, is skipped; "100-200" alone is
// the frame 100 with the word "-200".
line_result read_event_line(char* line, script_event* event, char** word)
{
    const char* p = line;
    int64_t first, last;
    number_result first_read = read_frame_number(&p, &first);
    if (first_read != NUMBER_OK)
        return first_read == NO_NUMBER ? LINE_SKIPPED : LINE_OUT_OF_RANGE;
    char* rest = line + (p - line);
    if (*p == '-') {
        const char* q = p + 1;
        number_result last_read = read_frame_number(&q, &last);
        if (last_read == NUMBER_OUT_OF_RANGE)
            return LINE_OUT_OF_RANGE;
        if (last_read == NUMBER_OK && (*word = take_word(line + (q - line)))) {
            event->first_frame = first;
            event->last_frame = last;
            return LINE_EVENT;
        }
    }
    if (!(*word = take_word(rest)))
        return LINE_SKIPPED;
    event->first_frame = first;
    // Saturate: a frame near the largest number still covers up to the limit.
    event->last_frame = first > INT64_MAX - SCRIPT_SINGLE_SPAN ? INT64_MAX : first + SCRIPT_SINGLE_SPAN;
    return LINE_EVENT;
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

int compare_first_frames(const void* a, const void* b)
{
    int i = *static_cast<const int*>(a), k = *static_cast<const int*>(b);
    int64_t first_i = script_events[i].first_frame, first_k = script_events[k].first_frame;
    if (first_i != first_k)
        return first_i < first_k ? -1 : 1;
    return i < k ? -1 : i > k;  // the line's place keeps the sort stable
}

void restart_walk()
{
    script_cursor = 0;
    script_active_count = 0;
    script_walk_frame = INT64_MIN;
}

// Orders every event read so far for the walk: 0, or -1 when memory ran out.
int order_script_events()
{
    size_t bytes = sizeof(int) * size_t(script_event_count ? script_event_count : 1);
    int* order = static_cast<int*>(std::realloc(script_order, bytes));
    if (order)
        script_order = order;
    int* active = static_cast<int*>(std::realloc(script_active, bytes));
    if (active)
        script_active = active;
    script_ordered_count = 0;
    restart_walk();
    if (!order || !active)
        return -1;
    for (int i = 0; i < script_event_count; i++)
        script_order[i] = i;
    std::qsort(script_order, size_t(script_event_count), sizeof(int), compare_first_frames);
    script_ordered_count = script_event_count;
    return 0;
}

}  // namespace

int read_input_script(const char* path)
{
    // Only a regular file: /dev/zero would never end and a FIFO could wait for ever.
    FILE* file = open_regular(path);
    if (!file) {
        if (errno == FILE_NOT_REGULAR)
            std::fprintf(stderr, "error: %s is not a regular file\n", printable(path).text());
        else
            std::fprintf(stderr, "error: cannot open %s: %s\n", printable(path).text(), std::strerror(errno));
        return 1;
    }
    // Lines of any length are read whole.
    char* line = nullptr;
    size_t capacity = 0;
    long long line_number = 0;
    int result = 0;
    while (result == 0 && getline(&line, &capacity, file) >= 0) {
        line_number++;
        // An editor may start the file with a UTF-8 byte-order mark; it is no part of the line.
        char* text = line_number == 1 && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0 ? line + 3 : line;
        if (char* hash = std::strchr(text, '#'))
            *hash = '\0';
        script_event event = {};
        char* word = nullptr;
        line_result read = read_event_line(text, &event, &word);
        if (read == LINE_SKIPPED)
            continue;
        if (read == LINE_OUT_OF_RANGE) {
            std::fprintf(stderr, "%s:%lld: frame number out of range (the largest is %lld)\n",
                         printable(path).text(), line_number, (long long)INT64_MAX);
            result = 1;
        } else if (const char* unknown = press_buttons(word, &event.input)) {
            // The name comes from the file: its control characters must not reach the terminal,
            // and a name of a megabyte is shown by its start.
            std::fprintf(stderr, "%s:%lld: unknown button '%s'\n", printable(path).text(), line_number,
                         printable(unknown, std::strlen(unknown)).text());
            result = 1;
        } else if (append_event(event) != 0) {
            std::fprintf(stderr, "error: out of memory reading %s\n", printable(path).text());
            result = 1;
        }
    }
    if (result == 0 && std::ferror(file)) {
        // getline also fails when a line outgrows memory.
        std::fprintf(stderr, "error: cannot read %s: %s\n", printable(path).text(),
                     std::strerror(errno ? errno : EIO));
        result = 1;
    }
    if (result == 0 && order_script_events() != 0) {
        std::fprintf(stderr, "error: out of memory reading %s\n", printable(path).text());
        result = 1;
    }
    std::free(line);
    std::fclose(file);
    return result;
}

void release_script_events()
{
    std::free(script_events);
    std::free(script_order);
    std::free(script_active);
    script_events = nullptr;
    script_order = nullptr;
    script_active = nullptr;
    script_event_count = 0;
    script_event_capacity = 0;
    script_ordered_count = 0;
    restart_walk();
}

void apply_script_events(int64_t frame_index, input_state* input)
{
    // A run's frames only go forward; any other caller going back starts from the top.
    if (frame_index < script_walk_frame)
        restart_walk();
    script_walk_frame = frame_index;
    while (script_cursor < script_ordered_count &&
           script_events[script_order[script_cursor]].first_frame <= frame_index)
        script_active[script_active_count++] = script_order[script_cursor++];
    // ORing makes the order of the active events irrelevant: one that is over takes the last one's place.
    for (int i = 0; i < script_active_count;) {
        const script_event& event = script_events[script_active[i]];
        if (event.last_frame < frame_index) {
            script_active[i] = script_active[--script_active_count];
            continue;
        }
        for (int k = 0; k < INPUT_BYTES; k++)
            input->bytes[k] |= event.input.bytes[k];
        i++;
    }
}
