// Files the program reads and writes, kept whole. Inputs are read only from regular
// files (a FIFO or a device could block or never end). Outputs are written to a
// temporary file beside their path and renamed over it only once every byte is out,
// so a full disk or a failed run never destroys or fakes what was there.
//
// Failures return -1 (or null) with errno set; FILE_NOT_REGULAR joins errno's values
// for a path that names something other than a regular file, and file_error_text
// turns any of them into the reason printed after "error: ...: ".
//
// The process set-up that the program and kelvane_translate share, and the signals that
// end them, live here too (process.cpp): they are what keeps a signal from leaving a
// half-made file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csignal>

constexpr int FILE_NOT_REGULAR = 100000;  // above every errno value

const char* file_error_text(int error);                 // strerror, or "not a regular file"
char* escape_text(const char* text);  // malloc'ed copy for messages: control characters as \xNN
constexpr size_t SHOWN_MAX = 40;      // characters of a value from a file that a message echoes
char* escape_start(const char* bytes, size_t length);  // escape_text of at most SHOWN_MAX of length
                                                       // bytes (NULs too), then "..." when cut

// A path or value as a message shows it, escaped as escape_text does: the text lives
// as long as the object, so printable(path).text() serves one printf.
struct printable {
    char* escaped;
    explicit printable(const char* raw) : escaped(escape_text(raw)) {}
    printable(const char* bytes, size_t length) : escaped(escape_start(bytes, length)) {}  // cut to SHOWN_MAX
    ~printable() { std::free(escaped); }
    printable(const printable&) = delete;
    printable& operator=(const printable&) = delete;
    const char* text() const { return escaped ? escaped : "?"; }
};

char* join_path(const char* dir, const char* name);     // malloc'ed "dir/name", never cut short
FILE* open_regular(const char* path);                   // for reading, without waiting on a FIFO

struct output_file {
    FILE* file;     // the temporary file, open for writing; null once closed
    char* target;   // what it replaces: the given path with symbolic links followed
    char* temp;     // the temporary file beside target
    int error;      // errno of the first failed write, 0 while every write went through
    unsigned mode;  // what the file gets at the commit: the old file's mode, or a new file's
};

int output_check(const char* path);  // 0, or -1 when path names no regular file or its folder
                                     // takes no new file
bool output_same_file(const char* a, const char* b);   // the two paths would write one file
int output_open(output_file* out, const char* path);   // creates the temporary file; 0 or -1
void output_write(output_file* out, const void* bytes, size_t count);  // records a failure
int output_flush(output_file* out);  // every byte on disk; 0, or -1 after any failed write
                                     // (for outputs that must all be whole before one is renamed)
int output_commit(output_file* out);                   // 0 when the whole file replaced the target
void output_discard(output_file* out);                 // removes the temporary file, target untouched
void output_discard_all_now();                         // the same for every open output; signal-safe

// CRC-32 (the polynomial of PNG and zip): start with 0xFFFFFFFF, feed the bytes in
// any number of pieces, and invert the result.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t length);

// ---- formats.cpp: file formats that more than one program reads or writes ----

// WAV: the 44-byte header of a 16-bit PCM stereo file with data_bytes of samples
// at sample_rate frames a second, into out.
constexpr size_t WAV_HEADER_BYTES = 44;
void wav_header(uint8_t* out, uint32_t sample_rate, uint32_t data_bytes);
void put_le16(uint8_t* out, uint32_t value);  // little-endian, as WAV files hold samples

// The uncovered-entry list file: one 68000 address a line, written as six hexadecimal
// digits ("%06X"; lower case is read too), and empty lines. A file with any other line
// is something else, and is never taken for a list (nor replaced by one).
struct address_list {
    uint32_t* values;  // malloc'ed; free it
    size_t count;
    size_t capacity;
};
int address_list_append(address_list* list, uint32_t value);  // 0, or -1 when memory ran out
constexpr int ENTRY_LIST_MISSING_IS_EMPTY = 1;               // flag: a path with no file lists nothing
int entry_list_read(const char* path, address_list* list, int flags);
    // appends what a regular file lists; 0, or -1 with nothing appended after an "error: "
    // line naming the file and, for a line that is no address, its number and text

// ---- process.cpp: what the program and kelvane_translate set up first; the signals that end them ----

// First thing in main, before anything is opened. A closed descriptor 0-2 gets a stand-in
// on which a write to 1 or 2 (a read from 0) fails as on the closed one: otherwise the
// first file opened would become stderr and get the messages. SIGPIPE and SIGXFSZ are
// ignored, so that a write into a closed pipe or past a file-size limit (ulimit -f) fails
// and is reported, instead of ending the process with its files half made. 0, or -1
// after an "error: " line when a stand-in cannot be made.
int start_process();

// Blocks every signal, so that no handler sees a step half done; returns the mask to
// restore with sigprocmask(SIG_SETMASK, ...).
sigset_t block_all_signals();

// Signals that would end the process and can be caught: the stop requests (SIGINT,
// SIGTERM, SIGHUP) get on_stop, every other (SIGQUIT, SIGUSR1, SIGALRM, the real-time
// ones..., and the crash signals SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL) on_end.
// One that is ignored or handled when this is called keeps that: nohup means it, and a
// profiler's SIGPROF or a sanitizer's SIGSEGV is theirs. The handlers run on the calling
// (main) thread, which blocks every signal while it records a new temporary file: a
// signal another thread takes is passed on to it, unless that thread brought it on
// itself (a fault, abort) and cannot go on.
void catch_ending_signals(void (*on_end)(int), void (*on_stop)(int));
void end_by_signal(int sig);  // in a handler: output_discard_all_now, then sig's default action
