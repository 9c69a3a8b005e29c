// Command line: exact long option names, each value checked: whole numbers in range,
// paths not empty, a recording's name that ffmpeg can write video to, no two outputs
// on one file, no output on an input, no option of one value given twice, and no
// option name taken for a missing value.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "driver/driver_internal.h"
#include "files/files.h"
#include "files/usage.h"

namespace {

// To stdout for --help, so that it can be paged; to stderr after a usage error.
void print_usage(FILE* stream, const char* program)
{
    std::fprintf(stream,
                 "usage: %s [options]\n"
                 "  --rom-path DIR        game ROM files (default: roms)\n"
                 "  --bios-path DIR       system ROM files (default: the ROM path)\n"
                 "  --bios FILE           system ROM: a name in the system ROM directory, or an\n"
                 "                        absolute path (default: sp-s2.sp1, MVS Asia/Europe)\n"
                 "  --headless            no window; run as fast as possible\n"
                 "  --record FILE.mp4     pipe frames to ffmpeg\n"
                 "  --frames N            stop after N frames\n"
                 "  --screenshot N:FILE   save frame N as PNG (repeatable)\n"
                 "  --input FILE          scripted input (see docs/running.md)\n"
                 "  --interp              run everything in the interpreter\n"
                 "  --verify              re-run every recompiled block in the interpreter and compare\n"
                 "  --dump-misses FILE    write interpreted entry points for the recompiler\n"
                 "  --scale N             window scale (default 3)\n"
                 "  --fullscreen          fullscreen, 4:3 letterboxed\n"
                 "  --wav FILE            write the audio to a WAV file\n"
                 "  --mute                no sound from the window\n",
                 program);
}

constexpr int SCALE_MAX = 16;  // 5120x3584: beyond any screen

// The containers that ffmpeg writes the recording's H.264 video to, by the name's
// extension (in any case, as ffmpeg matches it); any other name would only fail once
// the run had started.
const char* const video_extensions[] = {"mp4", "m4v", "mov", "mkv", "avi", "flv", "f4v",
                                        "ts",  "m2ts", "mts", "3gp", "3g2", "nut", "mpg",
                                        "mpeg", "vob", "h264", "264", "asf", "wmv"};

bool is_video_name(const char* path)
{
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    if (!dot || dot == base)
        return false;
    for (const char* extension : video_extensions)
        if (strcasecmp(dot + 1, extension) == 0)
            return true;
    return false;
}

// A whole number in base 10 of length characters: an optional sign and at least one
// digit, nothing else, within the range of int64_t.
bool read_whole_number(const char* text, size_t length, int64_t* value)
{
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == length)
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        uint64_t digit = uint64_t(text[i] - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// One line naming the option and the value, then the usage text; the result is 2.
int usage_error(const char* program, const char* option, const char* what, const char* value)
{
    char* shown = escape_text(value);
    std::fprintf(stderr, "error: %s takes %s, not '%s'\n", option, what, shown ? shown : "?");
    std::free(shown);
    print_usage(stderr, program);
    return 2;
}

// The option names that carry a path, and where the path goes.
const char** path_option(run_options* options, const char* name)
{
    struct text_field { const char* name; const char** field; };
    const text_field fields[] = {
        {"--rom-path", &options->rom_path},       {"--bios-path", &options->bios_path},
        {"--bios", &options->bios_file},          {"--record", &options->record_path},
        {"--input", &options->input_path},        {"--dump-misses", &options->dump_misses_path},
        {"--wav", &options->wav_path},
    };
    for (const text_field& f : fields)
        if (std::strcmp(name, f.name) == 0)
            return f.field;
    return nullptr;
}

int* flag_option(run_options* options, const char* name)
{
    struct flag_field { const char* name; int* field; };
    const flag_field flags[] = {
        {"--headless", &options->headless}, {"--interp", &options->interp},
        {"--verify", &options->verify},     {"--fullscreen", &options->fullscreen},
        {"--mute", &options->mute},
    };
    for (const flag_field& f : flags)
        if (std::strcmp(name, f.name) == 0)
            return f.field;
    return nullptr;
}

bool is_value_option(const char* name)
{
    run_options scratch;
    return path_option(&scratch, name) || std::strcmp(name, "--frames") == 0 ||
           std::strcmp(name, "--scale") == 0 || std::strcmp(name, "--screenshot") == 0;
}

bool is_option_name(const char* word)
{
    run_options scratch;
    return flag_option(&scratch, word) || is_value_option(word) || std::strcmp(word, "--help") == 0 ||
           std::strcmp(word, "-h") == 0;
}

// Takes the value of a value option: 0, or 2 after the usage error.
int take_value(const char* program, run_options* options, const char* name, const char* value)
{
    if (const char** field = path_option(options, name)) {
        if (!*value)
            return usage_error(program, name, "a path", value);
        if (std::strcmp(name, "--record") == 0 && !is_video_name(value))
            return usage_error(program, name, "a video file name ending in .mp4, .mkv, .mov or "
                               "another container that docs/running.md lists", value);
        *field = value;
        return 0;
    }
    int64_t number;
    if (std::strcmp(name, "--frames") == 0) {
        if (!read_whole_number(value, std::strlen(value), &number))
            return usage_error(program, name, "a whole number", value);
        options->frames = number;
        return 0;
    }
    if (std::strcmp(name, "--scale") == 0) {
        if (!read_whole_number(value, std::strlen(value), &number) || number < 1 || number > SCALE_MAX)
            return usage_error(program, name, "a whole number from 1 to 16", value);
        options->scale = int(number);
        return 0;
    }
    // --screenshot N:FILE
    const char* colon = std::strchr(value, ':');
    if (!colon || !read_whole_number(value, size_t(colon - value), &number) || number < 0 || !colon[1])
        return usage_error(program, name, "N:FILE, a frame number from 0 and a path", value);
    if (options->screenshot_count >= MAX_SCREENSHOTS)
        return usage_error(program, name, "at most 64 requests", value);
    screenshot_request& request = options->screenshots[options->screenshot_count++];
    request.frame = number;
    request.path = colon + 1;
    return 0;
}

struct named_file { const char* option; const char* path; };
constexpr int OUTPUTS_MAX = 3 + MAX_SCREENSHOTS;

// Every output the options name, in a fixed order; the count.
int list_outputs(const run_options& options, named_file* outputs)
{
    int count = 0;
    const named_file named[] = {{"--record", options.record_path}, {"--wav", options.wav_path},
                                {"--dump-misses", options.dump_misses_path}};
    for (const named_file& o : named)
        if (o.path)
            outputs[count++] = o;
    for (int i = 0; i < options.screenshot_count; i++)
        outputs[count++] = {"--screenshot", options.screenshots[i].path};
    return count;
}

int same_file_error(const char* program, const named_file& a, const named_file& b)
{
    std::fprintf(stderr, "error: %s '%s' and %s '%s' are the same file\n", a.option, printable(a.path).text(),
                 b.option, printable(b.path).text());
    print_usage(stderr, program);
    return 2;
}

// Two outputs on one file would have the later replace the earlier's. Screenshots may
// share one: each is written whole in its turn and reported with its frame.
int check_distinct_outputs(const char* program, const run_options& options)
{
    named_file outputs[OUTPUTS_MAX];
    int count = list_outputs(options, outputs);
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++) {
            if (std::strcmp(outputs[i].option, outputs[j].option) == 0 ||
                !output_same_file(outputs[i].path, outputs[j].path))
                continue;
            return same_file_error(program, outputs[i], outputs[j]);
        }
    return 0;
}

// The options that take one value: a second one would silently replace the first.
const char* const single_value_options[] = {"--rom-path", "--bios-path", "--bios", "--record", "--input",
                                            "--dump-misses", "--wav", "--frames", "--scale"};
constexpr int SINGLE_VALUE_OPTIONS = int(sizeof single_value_options / sizeof single_value_options[0]);


}  // namespace

int parse_options(int argc, char** argv, run_options* options)
{
    const char* program = argc > 0 ? argv[0] : "kelvane";
    const char* given[SINGLE_VALUE_OPTIONS] = {};  // the first value of each, once seen
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (int* flag = flag_option(options, arg)) {
            *flag = 1;
            continue;
        }
        if (is_value_option(arg)) {
            if (i + 1 >= argc || is_option_name(argv[i + 1])) {
                // The next word is another option: the value is missing, not that word.
                char* shown = i + 1 < argc ? escape_text(argv[i + 1]) : nullptr;
                if (shown)
                    std::fprintf(stderr, "error: %s is missing its value (the next word is the option '%s')\n",
                                 arg, shown);
                else
                    std::fprintf(stderr, "error: %s is missing its value\n", arg);
                std::free(shown);
                print_usage(stderr, program);
                return 2;
            }
            for (int k = 0; k < SINGLE_VALUE_OPTIONS; k++) {
                if (std::strcmp(arg, single_value_options[k]) != 0)
                    continue;
                if (given[k]) {
                    std::fprintf(stderr, "error: %s is given twice ('%s' and '%s'); it takes one value\n",
                                 arg, printable(given[k]).text(), printable(argv[i + 1]).text());
                    print_usage(stderr, program);
                    return 2;
                }
                given[k] = argv[i + 1];
            }
            if (take_value(program, options, arg, argv[++i]) != 0)
                return 2;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            errno = 0;
            print_usage(stdout, program);
            std::exit(help_written());
        }
        // Anything else ends the parse; arguments after it are not looked at.
        if (arg[0] == '-')
            unknown_option_line(arg, is_value_option);
        else
            std::fprintf(stderr, "error: unexpected argument '%s'\n", printable(arg).text());
        print_usage(stderr, program);
        return 2;
    }
    return check_distinct_outputs(program, *options);
}

int check_outputs_not_inputs(const char* program, const run_options& options, const game_record* game)
{
    named_file outputs[OUTPUTS_MAX];
    const int output_count = list_outputs(options, outputs);
    if (output_count == 0)
        return 0;
    char* paths[ROM_SET_FILES_MAX] = {};
    int system_files = 0;
    const int rom_count = rom_set_files(options.rom_path, options.bios_path, options.bios_file, game, paths,
                                        &system_files);
    int result = rom_count < 0 ? 1 : 0;
    if (rom_count < 0)
        std::fprintf(stderr, "error: out of memory\n");
    // --dump-misses reads its own file and writes it again by design: it is no input here.
    for (int i = 0; i < output_count && result == 0; i++) {
        for (int k = 0; k < rom_count && result == 0; k++)
            if (output_same_file(outputs[i].path, paths[k]))
                result = same_file_error(program, outputs[i],
                                         {k < system_files ? "the system ROM file" : "the ROM file", paths[k]});
        if (result == 0 && options.input_path && output_same_file(outputs[i].path, options.input_path))
            result = same_file_error(program, outputs[i], {"--input", options.input_path});
    }
    for (char* path : paths)
        std::free(path);
    return result;
}
