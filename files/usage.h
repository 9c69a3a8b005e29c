// What a tool says about its command line: --help's text on stdout, where a pager or
// a file takes it, and a usage error on stderr, the line saying what is wrong first.
#pragma once

// usage on stdout: 0, or 1 after an "error: " line when stdout did not take all of it
// (a full disk, a closed descriptor).
int print_help(const char* usage);
// The same check for a usage already printed to stdout.
int help_written();

// "error: ", the line (printf's format; escape what the user gave, as printable does),
// then the usage, on stderr; returns 2, the exit status of a usage error.
int usage_error(const char* usage, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "error: unknown option 'ARG'" on stderr, without the usage. ARG written --name=value,
// where --name takes a value, gets "; write --name value" after it: the value is the
// next argument (quoted for the shell where it needs it).
void unknown_option_line(const char* arg, bool (*takes_value)(const char* name));

// The command line of a tool that takes at most positional_max plain words and no
// options but --help (or -h): -1 to go on, else the status to exit with.
int tool_arguments(int argc, char** argv, const char* usage, int positional_max);
