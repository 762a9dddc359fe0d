/*
 * Creates the temporary folders of pool tasks and clears them away again. Building a root first
 * sweeps leftovers of dead processes, then makes and registers a folder of its own, which the
 * destructor removes. A thread-local pointer steers make_task_folder into a root while a scope is
 * alive.
 */
#include "core/infra/pool/scratch.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/infra/owner_pid.hpp"
#include "core/infra/pool/signal_cleanup.hpp"

namespace fs = std::filesystem;

namespace pool {
namespace {

// Borrowed, not copied: the string given to a scope must outlive it.
thread_local const std::string* t_root = nullptr;

std::string system_temp() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) p = "/tmp";
    return fs::absolute(p, ec).string();
}

std::string make_temp_dir(const std::string& base, const std::string& name) {
    std::string templ = (fs::path(base) / (name + "XXXXXX")).string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder under " + base + ": " + std::strerror(errno));
    return std::string(buf.data());
}

constexpr std::string_view kRootPrefix = "qvl_pool_";

}  // namespace

void remove_stale_scratch_roots(const std::string& base) {
    std::error_code ec;
    // An unreadable base ends the sweep quietly, since errors go to ec instead of being thrown.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kRootPrefix, 0) != 0) continue;
        const auto owner = infra::pid_in_name(name, kRootPrefix.size(), '_');
        if (!owner || !infra::process_gone(*owner)) continue;
        struct stat st {};
        // lstat does not follow links, so a symlink with a matching name is left alone, as are
        // other users' folders.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

ScratchRoot::ScratchRoot() {
    const std::string base = system_temp();
    remove_stale_scratch_roots(base);
    path_ = make_temp_dir(base, std::string(kRootPrefix) + std::to_string(::getpid()) + "_");
    register_scratch_root(path_);
}

ScratchRoot::~ScratchRoot() {
    std::error_code ec;
    // Removed before it is unregistered, so a signal in between still finds the path on record.
    fs::remove_all(path_, ec);
    unregister_scratch_root(path_);
}

TaskFolderScope::TaskFolderScope(const std::string& root) : previous_(t_root) { t_root = &root; }

// Restoring the earlier pointer lets scopes nest, provided they end in reverse order.
TaskFolderScope::~TaskFolderScope() { t_root = previous_; }

std::string make_task_folder(const std::string& prefix) {
    return make_temp_dir(t_root != nullptr ? *t_root : system_temp(), prefix);
}

}  // namespace pool
