/*
 * Gives read-only access to a whole file's bytes: a regular, non-empty file is mapped into memory,
 * and anything else (an empty file, a pipe, a failed mapping) is read into an owned string
 * instead. data_ and size_ describe the bytes either way, while mapped_ tells the destructor and
 * ReleaseBefore whether there is a mapping to undo or trim.
 */
#include "support/MappedFile.h"

#include "support/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

MappedFile::MappedFile(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("Cannot open file \"" + path + "\"", std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::string reason = std::strerror(errno);
        ::close(fd);
        throw FileError("Cannot open file \"" + path + "\"", reason);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError("Cannot open file \"" + path + "\"", "it is a folder");
    }
    // mmap rejects a length of zero, so empty and non-regular files go straight to the copy below.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void *p =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            ::close(fd);
            data_ = static_cast<const char *>(p);
            size_ = static_cast<std::size_t>(st.st_size);
            mapped_ = true;
            ::madvise(p, size_, MADV_SEQUENTIAL);
            return;
        }
    }
    ::close(fd);
    copy_ = ReadWholeFile(path);
    data_ = copy_.data();
    size_ = copy_.size();
}

MappedFile::~MappedFile() {
    if (mapped_)
        ::munmap(const_cast<char *>(data_), size_);
}

void MappedFile::ReleaseBefore(std::size_t offset) {
    if (!mapped_)
        return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds down to whole pages: offset 10000 with 4096-byte pages gives 8192, so the page still
    // holding offset stays resident.
    std::size_t end = (std::min(offset, size_) / page) * page;
    if (end <= released_)
        return;
    ::madvise(const_cast<char *>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

} // namespace support
