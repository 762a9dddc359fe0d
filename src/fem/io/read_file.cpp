#include "fem/io/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fem::io {

namespace {

// What the file at a path is when it is no regular file.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string read_regular_file(const std::filesystem::path& path, const char* verb) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(std::string(verb) + " " + path.string() + ": " + why);
    };
    // Not blocking: opening a pipe for reading would wait for a writer, a terminal for a line.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A folder opens read-only on Linux; other systems refuse it here.
        struct stat st {};
        if (errno != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) fail(kind_of(st.st_mode));
        fail(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail(kind_of(st.st_mode));
    // Read at its size in one piece: a buffer grown by doubling would hold up to three copies
    // of a large file at once. A file that grows meanwhile is read to its end.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    char more[65536];
    for (;;) {
        const bool full = got == bytes.size();
        const ssize_t n = full ? ::read(fd.get(), more, sizeof more) : ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::strerror(errno));
        if (n == 0) break;
        if (full) bytes.append(more, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace fem::io
