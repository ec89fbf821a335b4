// Whole-file reads and writes shared by bundles, preferences and file URLs.
#include "cf/cfFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cf
{

// Moves whole files between descriptors and memory. Reading opens the path, accepts only a regular
// file, and appends chunks until end of file, an error or the limit; writing loops until each byte
// is handed over. Both retry calls interrupted by a signal.
FileRead readWholeFile(const std::string& path, size_t limit, std::string& bytes)
{
    bytes.clear();
    // Non-blocking, so that opening a FIFO put in the file's place does not hang.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? FileRead::kMissing : FileRead::kError;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return FileRead::kError;
    }
    char chunk[65536];
    FileRead result = FileRead::kOk;
    for (;;)
    {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result = FileRead::kError;
            break;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
        // Tested after the append, so bytes can exceed limit by up to one chunk of 65536.
        if (bytes.size() > limit)
        {
            result = FileRead::kTooLarge;
            break;
        }
    }
    close(fd);
    return result;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as a failure; retrying it could loop forever.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace cf
