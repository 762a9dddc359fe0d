#include "core/infra/replace_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

}  // namespace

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

    mode_t mode = 0644;
    struct stat tst {};
    if (::stat(target.c_str(), &tst) == 0) {
        mode = tst.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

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
