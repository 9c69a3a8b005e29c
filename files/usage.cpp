// The tools' --help and usage errors, alike for every tool.
#include "files/usage.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

namespace {

// The value as one shell word that a message shows as it is, malloc'ed: bare when the
// shell leaves all its characters alone, else in single quotes, or in double quotes
// when it holds a single quote. Null for a value that needs more (a backslash, which
// messages escape, a control character, or both kinds of quote).
char* shell_word(const char* value)
{
    bool plain = true;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c; c++) {
        if (*c < 0x20 || *c == 0x7F || *c == '\\')
            return nullptr;
        plain = plain && (std::isalnum(*c) || std::strchr("%+,-./:=@_", *c));
    }
    const char* quote = plain ? "" : std::strchr(value, '\'') ? "\"" : "'";
    if (*quote == '"' && std::strpbrk(value, "\"$`!"))
        return nullptr;
    size_t length = std::strlen(value) + 2 * std::strlen(quote) + 1;
    char* word = static_cast<char*>(std::malloc(length));
    if (word)
        std::snprintf(word, length, "%s%s%s", quote, value, quote);
    return word;
}

}  // namespace

void unknown_option_line(const char* arg, bool (*takes_value)(const char* name))
{
    std::fprintf(stderr, "error: unknown option '%s'", printable(arg).text());
    const char* equals = std::strchr(arg, '=');
    char name[32];
    size_t length = equals ? size_t(equals - arg) : 0;
    // An empty value would only be refused next.
    if (equals && equals[1] && length >= 3 && length < sizeof name && std::strncmp(arg, "--", 2) == 0) {
        std::memcpy(name, arg, length);
        name[length] = '\0';
        char* word = takes_value(name) ? shell_word(equals + 1) : nullptr;
        if (word)
            std::fprintf(stderr, "; write %s %s", name, word);
        std::free(word);
    }
    std::fputc('\n', stderr);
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
