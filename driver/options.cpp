// Command line: exact long option names, values taken whatever they look like.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

namespace {

void print_usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [options]\n"
                 "  --rom-path DIR        game ROM files (default: roms)\n"
                 "  --bios-path DIR       system ROM files (default: the ROM path)\n"
                 "  --bios FILE           system ROM (default: sp-s2.sp1, MVS Asia/Europe)\n"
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

long read_number(const char* text)
{
    return std::strtol(text, nullptr, 10);  // saturates at the limits of a long
}

// The option names that carry a text value, and where the value goes.
const char** text_option(run_options* options, const char* name)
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

// Takes the value of a value option; 0 when the argument is not one.
int take_value(run_options* options, const char* name, const char* value)
{
    if (const char** field = text_option(options, name)) {
        *field = value;
        return 1;
    }
    if (std::strcmp(name, "--frames") == 0) {
        options->frames = read_number(value);
        return 1;
    }
    if (std::strcmp(name, "--scale") == 0) {
        long scale = read_number(value);
        options->scale = int(scale < INT_MIN ? INT_MIN : scale > INT_MAX ? INT_MAX : scale);
        return 1;
    }
    if (std::strcmp(name, "--screenshot") == 0) {
        const char* colon = std::strchr(value, ':');
        if (!colon || options->screenshot_count >= MAX_SCREENSHOTS)
            return -1;
        screenshot_request& request = options->screenshots[options->screenshot_count++];
        request.frame = read_number(value);
        request.path = colon + 1;
        return 1;
    }
    return 0;
}

}  // namespace

int parse_options(int argc, char** argv, run_options* options)
{
    const char* program = argc > 0 ? argv[0] : "kelvane";
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (int* flag = flag_option(options, arg)) {
            *flag = 1;
            continue;
        }
        if (i + 1 < argc) {
            int taken = take_value(options, arg, argv[i + 1]);
            if (taken > 0) {
                i++;
                continue;
            }
            if (taken < 0) {
                print_usage(program);
                return 2;
            }
        }
        // Not an option (or a value option with no value left): the end step.
        print_usage(program);
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            std::exit(0);
        return 2;
    }
    return 0;
}
