// Whole-file reads and writes shared by bundles, preferences and file URLs.
#pragma once

#include <cstddef>
#include <string>

namespace cf
{

enum class FileRead
{
    kOk,
    kMissing,
    kError,
    kTooLarge
};

// Reads the regular file at path into bytes. kMissing when there is no such file, kError when it
// cannot be read or is not a regular file (a FIFO or device is never waited on), kTooLarge (with
// bytes holding more than limit) when it is longer than limit.
FileRead readWholeFile(const std::string& path, size_t limit, std::string& bytes);

// Writes size bytes to fd, going on after interrupted or short writes; false on a failure.
bool writeAll(int fd, const void* data, size_t size);

} // namespace cf
