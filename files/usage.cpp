// The tools' --help and usage errors, alike for every tool.
#include "files/usage.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/files.h"

int help_written()
{
    // A usage that never reached its reader is no success: the flush tells.
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
        int error = errno ? errno : EIO;
        std::fprintf(stderr, "error: cannot write the usage text to stdout: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}

int print_help(const char* usage)
{
    errno = 0;
    std::fputs(usage, stdout);
    return help_written();
}

int usage_error(const char* usage, const char* format, ...)
{
    std::fputs("error: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n%s", usage);
    return 2;
}

int tool_arguments(int argc, char** argv, const char* usage, int positional_max)
{
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return print_help(usage);
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1])
            return usage_error(usage, "unknown option '%s'", printable(argv[i]).text());
        if (++positional > positional_max)
            return usage_error(usage, "unexpected argument '%s'", printable(argv[i]).text());
    }
    return -1;
}
