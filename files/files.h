// Files the program reads and writes, kept whole. Inputs are read only from regular
// files (a FIFO or a device could block or never end). Outputs are written to a
// temporary file beside their path and renamed over it only once every byte is out,
// so a full disk or a failed run never destroys or fakes what was there.
//
// Failures return -1 (or null) with errno set; FILE_NOT_REGULAR joins errno's values
// for a path that names something other than a regular file, and file_error_text
// turns any of them into the reason printed after "error: ...: ".
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int FILE_NOT_REGULAR = 100000;  // above every errno value

const char* file_error_text(int error);                 // strerror, or "not a regular file"
char* join_path(const char* dir, const char* name);     // malloc'ed "dir/name", never cut short
FILE* open_regular(const char* path);                   // for reading, without waiting on a FIFO

struct output_file {
    FILE* file;    // the temporary file, open for writing; null once closed
    char* target;  // what it replaces: the given path with symbolic links followed
    char* temp;    // the temporary file beside target
    int error;     // errno of the first failed write, 0 while every write went through
};

int output_check(const char* path);                    // 0, or -1 when path names no regular file
int output_open(output_file* out, const char* path);   // creates the temporary file; 0 or -1
void output_write(output_file* out, const void* bytes, size_t count);  // records a failure
int output_commit(output_file* out);                   // 0 when the whole file replaced the target
void output_discard(output_file* out);                 // removes the temporary file, target untouched
void output_discard_all_now();                         // the same for every open output; signal-safe

// CRC-32 (the polynomial of PNG and zip): start with 0xFFFFFFFF, feed the bytes in
// any number of pieces, and invert the result.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t length);
