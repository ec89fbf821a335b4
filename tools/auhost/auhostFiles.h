// The test host's files: inputs opened without blocking and accepted only as regular files,
// outputs that never land on an input and appear whole or not at all.
#pragma once

#include <string>
#include <vector>

// A file descriptor, closed with this object.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : descriptor_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    // Hands the descriptor over; this object then closes nothing.
    int release();

private:
    int descriptor_ = -1;
};

// Opens path for reading. The open never waits (a FIFO without a writer does not hang the
// host), and anything but a regular file (a FIFO, a device, a folder, a socket) is refused.
// Throws HostError naming the path and what it is.
FileDescriptor openInputFile(const std::string& path);

// The whole content of a regular file, opened as openInputFile does. Throws HostError.
std::vector<char> readInputFile(const std::string& path);

// Refuses, before anything is written, an output path that names one of the inputs (also
// through a symbolic or hard link) or that exists and is not a regular file. Throws HostError.
void checkOutputPath(const std::string& output, const std::vector<std::string>& inputs);

// An output written to a temporary file beside its path and renamed into place by commit, so a
// failed run leaves the path as it was. The temporary file is removed unless committed.
class OutputFile
{
public:
    // Creates the temporary file in the folder of path. Throws HostError.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary file's descriptor, open for writing.
    int descriptor() const { return file_.get(); }
    const std::string& path() const { return target_; }

    // Writes all bytes to the temporary file. Throws HostError.
    void write(const void* data, std::size_t size);
    // Flushes the temporary file to disk and renames it onto the path. Throws HostError.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    FileDescriptor file_;
    bool committed_ = false;
};
