#include "core/infra/replace_file.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace infra {

namespace {

std::string resolve_target(const std::string& path) {
    // Follow a symbolic link so the link itself survives; a missing target is fine.
    char buf[PATH_MAX];
    std::string current = path;
    for (int hops = 0; hops < 32; ++hops) {
        ssize_t n = ::readlink(current.c_str(), buf, sizeof(buf) - 1);
        if (n < 0) break;
        std::string link(buf, static_cast<std::size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            auto slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return current;
}

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The umask from /proc, which reads it without changing it; setting and restoring it
// would race with files other threads create meanwhile.
mode_t process_umask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        unsigned mask = 0;
        const char* p = line.c_str() + 6;
        while (*p == ' ' || *p == '\t') ++p;
        const auto r = std::from_chars(p, line.c_str() + line.size(), mask, 8);
        if (r.ec == std::errc()) return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string replacement_target(const std::string& path) { return resolve_target(path); }

unsigned replacement_mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    return 0666 & ~process_umask();
}

bool replace_file(const std::string& path, std::string_view bytes) { return replace_file(path, bytes, nullptr); }

bool replace_file(const std::string& path, std::string_view bytes, int* error) {
    auto fail = [error](int code) {
        if (error) *error = code;
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    const std::string target = resolve_target(path);
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmpl = dir + "/." + base + ".tmpXXXXXX";

    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return fail(errno);
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);

    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(errno);

    const mode_t mode = replacement_mode(target);

    int code = 0;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0 && ::fchmod(fd, mode) == 0;
    if (!ok) code = errno;
    if (::close(fd) != 0 && ok) ok = false, code = errno;
    if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return fail(code != 0 ? code : EIO);
    }
    return true;
}

}  // namespace infra
