/*
 * Replaces files by filling a temporary sibling and renaming it over the target, so readers see
 * either the old content or the new. Both entry points let make_sibling resolve links and create
 * the temporary file, take the mode from replacement_mode, then sync, set the mode and rename, in
 * that order. They differ in who writes the content: replace_file does it through the open
 * descriptor, replace_file_by lets a callback do it by name.
 */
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
    // The hop limit ends the walk when links form a cycle.
    for (int hops = 0; hops < 32; ++hops) {
        ssize_t n = ::readlink(current.c_str(), buf, sizeof(buf) - 1);
        // readlink also fails on a path that is not a link, which is the normal end of the chain.
        if (n < 0) break;
        std::string link(buf, static_cast<std::size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            auto slash = current.rfind('/');
            // A relative link counts from its own directory: /a/b/l pointing to ../c becomes
            // /a/b/../c.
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
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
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
        // The field is octal: 0022 reads as 022, which makes a new file's mode 0644.
        const auto r = std::from_chars(p, line.c_str() + line.size(), mask, 8);
        if (r.ec == std::errc()) return static_cast<mode_t>(mask & 0777);
    }
    // umask can only be read by setting it, so this fallback changes it briefly and the next call
    // restores it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The file a rename must replace and a new, empty temporary file beside it (descriptor
// open); 0, or the errno of the step that failed.
struct Sibling {
    std::string target, temp;
    int fd = -1;
};

int make_sibling(const std::string& path, Sibling& out) {
    if (path.empty()) return ENOENT;
    out.target = resolve_target(path);
    const auto slash = out.target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : out.target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? out.target : out.target.substr(slash + 1);
    // The temporary file shares the target's directory because rename cannot cross file systems;
    // data/x.json gives data/.x.json.tmpXXXXXX.
    out.temp = dir + "/." + base + ".tmpXXXXXX";

    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // mkstemp writes the chosen name into out.temp and creates the file for its owner only, hence
    // the later fchmod.
    out.fd = ::mkstemp(out.temp.data());
    return out.fd < 0 ? errno : 0;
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
    Sibling sib;
    if (const int code = make_sibling(path, sib)) return fail(code);
    const mode_t mode = replacement_mode(sib.target);

    int code = 0;
    // The data is synced before the rename, so a crash should not leave the target's name on
    // unwritten content.
    bool ok = write_all(sib.fd, bytes) && ::fsync(sib.fd) == 0 && ::fchmod(sib.fd, mode) == 0;
    if (!ok) code = errno;
    // A failed close counts as a failure too, but never overwrites an earlier errno.
    if (::close(sib.fd) != 0 && ok) ok = false, code = errno;
    if (ok && ::rename(sib.temp.c_str(), sib.target.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        ::unlink(sib.temp.c_str());
        return fail(code != 0 ? code : EIO);
    }
    return true;
}

int replace_file_by(const std::string& path, const std::function<void(const std::string& temp)>& write) {
    Sibling sib;
    if (const int code = make_sibling(path, sib)) return code;
    ::close(sib.fd);
    const std::string& target = sib.target;
    const std::string& tmpl = sib.temp;
    const mode_t mode = replacement_mode(target);
    try {
        write(tmpl);
    } catch (...) {
        ::unlink(tmpl.c_str());
        throw;
    }
    int code = 0;
    // Reopened by name because the callback may have put another file at this path; the first
    // descriptor would then refer to the old one.
    const int fd = ::open(tmpl.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
    } else {
        if (::fsync(fd) != 0 || ::fchmod(fd, mode) != 0) code = errno;
        ::close(fd);
    }
    if (code == 0 && ::rename(tmpl.c_str(), target.c_str()) != 0) code = errno;
    if (code != 0) ::unlink(tmpl.c_str());
    return code;
}

}  // namespace infra
