// Regular-file input and whole-or-nothing output.
#include "files/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LINK_HOPS_MAX = 40;  // as the kernel allows when it follows links itself
constexpr int LIVE_OUTPUTS = 20;   // the program's WAV, recording, screenshot and miss list at
                                   // once, or kelvane_translate's eighteen files

// Temporary files still open, for output_discard_all_now, which may run in a signal
// handler and so can only unlink names it already holds.
char live_temps[LIVE_OUTPUTS][PATH_MAX];

void remember_temp(const char* temp)
{
    if (std::strlen(temp) >= PATH_MAX)
        return;  // cannot happen: the name was just created
    for (char* slot : live_temps)
        if (!slot[0]) {
            std::strcpy(slot, temp);
            return;
        }
}

void forget_temp(const char* temp)
{
    for (char* slot : live_temps)
        if (std::strcmp(slot, temp) == 0)
            slot[0] = '\0';
}

char* copy_text(const char* text, size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// The length of path's folder part including its last slash; 0 for a bare name.
size_t folder_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? size_t(slash - path) + 1 : 0;
}

// The target of the output path: a chain of symbolic links is followed to its end,
// which may not exist yet, so the link stays and what it points at is replaced.
char* follow_links(const char* path)
{
    char* current = copy_text(path, std::strlen(path));
    for (int hops = 0; current && hops < LINK_HOPS_MAX; hops++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        size_t capacity = size_t(st.st_size) + 64;
        char* link = nullptr;
        ssize_t length;
        for (;;) {
            char* grown = static_cast<char*>(std::realloc(link, capacity));
            if (!grown) {
                std::free(link);
                std::free(current);
                return nullptr;
            }
            link = grown;
            length = readlink(current, link, capacity);
            if (length < 0 || size_t(length) < capacity)
                break;
            capacity *= 2;  // the link changed under us: read it again
        }
        if (length < 0) {
            std::free(link);
            std::free(current);
            return nullptr;
        }
        // A relative link is relative to the folder that holds it.
        size_t keep = link[0] == '/' ? 0 : folder_length(current);
        char* next = static_cast<char*>(std::malloc(keep + size_t(length) + 1));
        if (next) {
            std::memcpy(next, current, keep);
            std::memcpy(next + keep, link, size_t(length));
            next[keep + size_t(length)] = '\0';
        }
        std::free(link);
        std::free(current);
        current = next;
    }
    if (current) {
        std::free(current);
        errno = ELOOP;
    }
    return nullptr;
}

// 0 when target is missing or a regular file, else the error code.
int target_state(const char* target, mode_t* mode)
{
    struct stat st;
    if (stat(target, &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode))
        return FILE_NOT_REGULAR;
    *mode = st.st_mode & 07777;
    return 0;
}

// The longest file name the target's folder takes.
size_t name_limit(const char* target, size_t folder)
{
    char* dir = folder ? copy_text(target, folder) : nullptr;
    long limit = pathconf(dir ? dir : ".", _PC_NAME_MAX);
    std::free(dir);
    return limit > 0 ? size_t(limit) : NAME_MAX;
}

// ".NAME-XXXXXX.EXT" beside the target: hidden, and with the target's extension, which
// ffmpeg reads to choose the container. That adds eight characters, so a name near the
// folder's limit gets a short one of its own, ".kelvane-XXXXXX.EXT" (without EXT when
// even that is too long), and every name that can be written can be replaced whole.
char* temp_template(const char* target, size_t* suffix_length)
{
    size_t folder = folder_length(target);
    const char* base = target + folder;
    const char* dot = std::strrchr(base, '.');
    if (!dot || dot == base)
        dot = base + std::strlen(base);
    size_t stem = size_t(dot - base), suffix = std::strlen(dot);
    const size_t limit = name_limit(target, folder);
    const char* name = base;
    if (1 + stem + 7 + suffix > limit) {
        name = "kelvane";
        stem = 7;
        if (1 + stem + 7 + suffix > limit)
            suffix = 0;
    }
    char* temp = static_cast<char*>(std::malloc(folder + 1 + stem + 7 + suffix + 1));
    if (!temp)
        return nullptr;
    char* out = temp;
    std::memcpy(out, target, folder);
    out += folder;
    *out++ = '.';
    std::memcpy(out, name, stem);
    out += stem;
    std::memcpy(out, "-XXXXXX", 7);
    out += 7;
    std::memcpy(out, dot, suffix);
    out[suffix] = '\0';
    *suffix_length = suffix;
    return temp;
}

void release(output_file* out)
{
    if (out->temp) {
        forget_temp(out->temp);
        std::free(out->temp);
    }
    std::free(out->target);
    *out = output_file{};
}

}  // namespace

const char* file_error_text(int error)
{
    return error == FILE_NOT_REGULAR ? "not a regular file" : std::strerror(error);
}

char* join_path(const char* dir, const char* name)
{
    size_t d = std::strlen(dir), n = std::strlen(name);
    char* path = static_cast<char*>(std::malloc(d + 1 + n + 1));
    if (path) {
        std::memcpy(path, dir, d);
        path[d] = '/';
        std::memcpy(path + d + 1, name, n + 1);
    }
    return path;
}

FILE* open_regular(const char* path)
{
    // A device is never opened: opening alone can act (a terminal, a tape).
    struct stat before;
    if (stat(path, &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = FILE_NOT_REGULAR;
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? FILE_NOT_REGULAR : 0;
    FILE* file = error ? nullptr : fdopen(fd, "rb");
    if (!file) {
        if (!error)
            error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int output_check(const char* path)
{
    char* target = follow_links(path);
    if (!target)
        return -1;
    mode_t mode;
    int error = target_state(target, &mode);
    if (error != FILE_NOT_REGULAR)
        error = 0;  // other troubles with the file show when it is written
    // The temporary file is made in the target's folder: one that is missing or closed
    // to us is found now, not after a whole run.
    size_t folder = folder_length(target);
    char* dir = folder ? copy_text(target, folder) : nullptr;
    struct stat st;
    if (!error && folder && !dir)
        error = ENOMEM;
    else if (!error)
        error = stat(dir ? dir : ".", &st) != 0                                    ? errno
              : !S_ISDIR(st.st_mode)                                             ? ENOTDIR
              : faccessat(AT_FDCWD, dir ? dir : ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno
                                                                                 : 0;
    std::free(dir);
    std::free(target);
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

bool output_same_file(const char* a, const char* b)
{
    char* target_a = follow_links(a);
    char* target_b = target_a ? follow_links(b) : nullptr;
    bool same = false;
    if (target_a && target_b) {
        // A file that exists is known by its inode (a hard link or another spelling of
        // its path is the same file); one still to be made, by its folder and name.
        struct stat st_a, st_b;
        bool has_a = stat(target_a, &st_a) == 0, has_b = stat(target_b, &st_b) == 0;
        if (has_a || has_b) {
            same = has_a && has_b && st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
        } else {
            size_t folder_a = folder_length(target_a), folder_b = folder_length(target_b);
            char* dir_a = copy_text(target_a, folder_a);
            char* dir_b = copy_text(target_b, folder_b);
            same = dir_a && dir_b && std::strcmp(target_a + folder_a, target_b + folder_b) == 0 &&
                   stat(folder_a ? dir_a : ".", &st_a) == 0 && stat(folder_b ? dir_b : ".", &st_b) == 0 &&
                   st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
            std::free(dir_a);
            std::free(dir_b);
        }
    }
    std::free(target_a);
    std::free(target_b);
    return same;
}

int output_open(output_file* out, const char* path)
{
    *out = output_file{};
    out->target = follow_links(path);
    int error = out->target ? 0 : errno;
    // A new file gets the mode creating it would give; a replaced one keeps its own.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    if (!error)
        error = target_state(out->target, &mode);
    size_t suffix = 0;
    if (!error && !(out->temp = temp_template(out->target, &suffix)))
        error = errno;
    int fd = -1;
    if (!error) {
        // Made and recorded as one step: a signal that ends the program in between
        // would leave the file behind.
        sigset_t old_mask = block_all_signals();
        fd = mkostemps(out->temp, int(suffix), O_CLOEXEC);
        if (fd >= 0)
            remember_temp(out->temp);
        else
            error = errno;
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        if (error) {
            std::free(out->temp);
            out->temp = nullptr;
        }
    }
    if (!error) {
        out->mode = mode;  // given at the commit: a read-only mode would shut out ffmpeg
        if (!(out->file = fdopen(fd, "wb")))
            error = errno;
    }
    if (error) {
        if (fd >= 0 && !out->file)
            close(fd);
        output_discard(out);
        errno = error;
        return -1;
    }
    return 0;
}

void output_write(output_file* out, const void* bytes, size_t count)
{
    if (out->error || count == 0)
        return;
    if (std::fwrite(bytes, 1, count, out->file) != count)
        out->error = errno ? errno : EIO;
}

int output_flush(output_file* out)
{
    if (out->file && !out->error) {
        if (std::fflush(out->file) != 0)
            out->error = errno;
        // Durable before the rename, so a crash cannot leave the old name on an empty file.
        else if (fsync(fileno(out->file)) != 0 && errno != EINVAL)
            out->error = errno;
    }
    errno = out->error;
    return out->error ? -1 : 0;
}

int output_commit(output_file* out)
{
    output_flush(out);
    int error = out->error;
    if (out->file) {
        if (!error && fchmod(fileno(out->file), mode_t(out->mode)) != 0)
            error = errno;
        if (std::fclose(out->file) != 0 && !error)
            error = errno;
        out->file = nullptr;
    } else if (!error && chmod(out->temp, mode_t(out->mode)) != 0) {  // written by another process
        error = errno;
    }
    mode_t mode;
    if (!error)
        error = target_state(out->target, &mode);  // something else may have appeared there
    if (!error && rename(out->temp, out->target) != 0)
        error = errno;
    if (error) {
        output_discard(out);
        errno = error;
        return -1;
    }
    release(out);
    return 0;
}

void output_discard(output_file* out)
{
    if (out->file)
        std::fclose(out->file);
    out->file = nullptr;
    if (out->temp)
        unlink(out->temp);
    release(out);
}

void output_discard_all_now()
{
    for (char* slot : live_temps)
        if (slot[0])
            unlink(slot);
}

namespace {

constexpr struct crc32_table_type {
    uint32_t entry[256];
    constexpr crc32_table_type() : entry()
    {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
} crc32_table;

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; i++)
        crc = crc32_table.entry[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

namespace {

// Each byte of bytes as a message shows it, into out (room for 4 a byte); returns the end.
char* escape_into(char* out, const unsigned char* bytes, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\')
            *out++ = char(bytes[i]);
        else
            out += std::snprintf(out, 5, "\\x%02X", bytes[i]);
    }
    *out = '\0';
    return out;
}

}  // namespace

char* escape_text(const char* text)
{
    size_t length = std::strlen(text);
    char* out = static_cast<char*>(std::malloc(4 * length + 1));
    if (out)
        escape_into(out, reinterpret_cast<const unsigned char*>(text), length);
    return out;
}

// A value from a file may be of any length: a message shows its start, so a line of a
// megabyte is not echoed whole.
char* escape_start(const char* bytes, size_t length)
{
    const bool cut = length > SHOWN_MAX;
    char* out = static_cast<char*>(std::malloc(4 * SHOWN_MAX + 4));
    if (out) {
        char* end = escape_into(out, reinterpret_cast<const unsigned char*>(bytes), cut ? SHOWN_MAX : length);
        if (cut)
            std::memcpy(end, "...", 4);
    }
    return out;
}
