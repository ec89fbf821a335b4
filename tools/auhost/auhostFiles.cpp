/*
 * Opens the host's input files and writes its outputs so that a failed run leaves an existing
 * target as it was. Inputs are accepted only if they are regular files. Outputs collect in a
 * temporary file beside the target, which takes the target's name in commit. Call checkOutputPath
 * before creating an OutputFile, because the class itself does not compare its target with the
 * inputs. Failures are thrown as HostError with the path in the message.
 */
#include "auhostFiles.h"

#include "auhostUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

std::string systemError(int error)
{
    return std::strerror(error);
}

// What a file that is not a regular file is, in words.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// "a.wav" gives ".", "/a.wav" gives "/" and "out/a.wav" gives "out".
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test, self-assignment would close the descriptor and then keep its dead number.
    if (this != &other)
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int fd = descriptor_;
    // -1 means that nothing is owned, so the destructor leaves the returned descriptor open for
    // its new owner.
    descriptor_ = -1;
    return fd;
}

FileDescriptor openInputFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, so the kind of file can
    // be tested next.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw HostError("cannot open " + path + ": " + systemError(errno));
    struct stat info
    {
    };
    // Asks the open descriptor, not the path, so the answer concerns the very file that will be
    // read.
    if (::fstat(file.get(), &info) != 0)
        throw HostError("cannot read " + path + ": " + systemError(errno));
    if (!S_ISREG(info.st_mode))
        throw HostError(path + " is " + kindOf(info.st_mode) + ", not a regular file");
    // Reads of a regular file never wait; clear the flag so no reader sees EAGAIN.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw HostError("cannot read " + path + ": " + systemError(errno));
    return file;
}

std::vector<char> readInputFile(const std::string& path)
{
    FileDescriptor file = openInputFile(path);
    std::vector<char> bytes;
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal interrupted the read before data arrived; it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostError("cannot read " + path + ": " + systemError(errno));
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void checkOutputPath(const std::string& output, const std::vector<std::string>& inputs)
{
    struct stat target
    {
    };
    if (::stat(output.c_str(), &target) != 0)
        return; // a new file is no input
    if (!S_ISREG(target.st_mode))
        throw HostError("will not write " + output + ": it is " + kindOf(target.st_mode) +
                        ", not a regular file");
    for (const std::string& input : inputs)
    {
        struct stat source
        {
        };
        // Device and inode together identify a file, and stat follows links, so "a.wav", "./a.wav"
        // and a link to it all count as the same. An input that cannot be examined is passed over
        // here.
        if (::stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            throw HostError("will not write " + output + ": it is the input " + input);
    }
}

OutputFile::OutputFile(std::string path) : target_(std::move(path))
{
    // For "out/a.wav" this is "out/.a.wav.auhost-XXXXXX", and mkostemp replaces the X's in place.
    // Sharing the target's folder keeps both on one file system, which rename needs.
    std::string pattern = folderOf(target_) + "/." + nameOf(target_) + ".auhost-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw HostError("cannot write " + target_ + ": " + systemError(errno));
    file_ = FileDescriptor(fd);
    temporary_ = pattern;
    // A new file gets the permissions the user's mask gives; mkostemp made it private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022, for example, gives 0644.
    if (::fchmod(fd, 0666 & ~mask) != 0)
    {
        // Saved because unlink may change errno. The file is removed here since the destructor
        // does not run when a constructor throws.
        const int error = errno;
        ::unlink(temporary_.c_str());
        throw HostError("cannot write " + target_ + ": " + systemError(error));
    }
}

OutputFile::~OutputFile()
{
    if (!committed_)
        ::unlink(temporary_.c_str());
}

void OutputFile::write(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    // One call may take only part of the data, so the loop advances by what was written.
    while (size > 0)
    {
        const ssize_t put = ::write(file_.get(), bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw HostError("cannot write " + target_ + ": " + systemError(errno));
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

void OutputFile::commit()
{
    // Contents reach the disk before the name changes, so a crash does not leave the target's name
    // on unwritten data.
    if (::fsync(file_.get()) != 0)
        throw HostError("cannot write " + target_ + ": " + systemError(errno));
    // Released first, so the destructor does not close the number again, even when close fails.
    if (::close(file_.release()) != 0)
        throw HostError("cannot write " + target_ + ": " + systemError(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw HostError("cannot write " + target_ + ": " + systemError(errno));
    // Set only after the rename; a failure at an earlier step leaves the temporary file for the
    // destructor to remove.
    committed_ = true;
}
