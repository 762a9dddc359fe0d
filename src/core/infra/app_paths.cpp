/*
 * Finds or creates the folders the program writes to, then points logging and the current folder
 * at them. Paths under the user folder pass through _ensure, except the working folder, which is
 * made private directly. A folder that cannot be had travels as an empty path, which callers must
 * test before appending to it. enter_working_folder reports trouble through the logger, so
 * configure_logging has to run first for those records to reach its sinks.
 */
#include "core/infra/app_paths.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QVL_PACKAGED_BUILD
// A build that does not set the mark counts as unpackaged and so logs from INFO by default.
#define QVL_PACKAGED_BUILD 0
#endif

namespace fs = std::filesystem;

namespace app_paths {

namespace {

// Folds unset into empty, since a std::string must not be built from a null pointer.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A real folder (not a link) owned by us; tightened to 0700 when it is ours.
bool private_folder(const fs::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask covers the group and other bits: 0755 leaves 055 and is tightened, while 0700
    // leaves 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), 0700) != 0) return false;
    return true;
}

// EEXIST is accepted so a folder from an earlier run can be reused; private_folder then rejects a
// plain file or link of that name. mkdir makes one level only, so the parent must exist.
bool make_private_folder(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return private_folder(p);
}

fs::path fresh_private_folder() {
    // mkdtemp writes the final name over the X's in place, so the string must be writable and
    // holds the result afterwards.
    std::string templ = (temp_dir() / (std::string(APP_DIR_NAME) + "-XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) return {};
    return fs::path(templ);
}

}  // namespace

bool is_packaged_build() { return QVL_PACKAGED_BUILD != 0; }

fs::path temp_dir() {
    std::string t = env("TMPDIR");
    return t.empty() ? fs::path("/tmp") : fs::path(t);
}

fs::path _ensure(const fs::path& path) {
    std::error_code ec;
    if (!path.empty()) {
        fs::create_directories(path, ec);
        if (!ec && fs::is_directory(path, ec)) return path;
    }
    const fs::path base = temp_dir() / APP_DIR_NAME;
    const fs::path fallback = base / path.filename();
    // base comes first because fallback lies inside it. A failed ~/.quorvel/logs becomes
    // Quorvel/logs under the temporary folder.
    if (make_private_folder(base) && make_private_folder(fallback)) return fallback;
    return fresh_private_folder();
}

fs::path user_data_dir() {
    const std::string appdata = env("APPDATA");
    if (!appdata.empty()) return _ensure(fs::path(appdata) / APP_DIR_NAME);
    const std::string home = env("HOME");
    std::string dot = std::string(".") + APP_DIR_NAME;
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(dot.begin(), dot.end(), dot.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return _ensure((home.empty() ? fs::path("/") : fs::path(home)) / dot);
}

fs::path logs_dir() {
    const fs::path root = user_data_dir();
    // Without this stop, an empty root would turn into the relative path "logs" in the current
    // folder.
    if (root.empty()) return {};
    return _ensure(root / "logs");
}

infra::LogLevel _default_level(bool packaged) {
    std::string v = env("QVL_LOG_LEVEL");
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    v.erase(v.begin(), std::find_if_not(v.begin(), v.end(), blank));
    // base() of the reverse search points just past the last non-blank character. An all-blank
    // value is already empty by now, so nothing is erased.
    v.erase(std::find_if_not(v.rbegin(), v.rend(), blank).base(), v.end());
    std::transform(v.begin(), v.end(), v.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    using L = infra::LogLevel;
    // Only a whole level name matches; an empty or unknown value falls through to the build's
    // default.
    for (L l : {L::Debug, L::Info, L::Warning, L::Error, L::Critical})
        if (v == infra::level_name(l)) return l;
    return packaged ? L::Warning : L::Info;
}

infra::LogLevel _default_level() { return _default_level(is_packaged_build()); }

fs::path configure_logging() {
    const infra::LogLevel level = _default_level();
    const fs::path dir = logs_dir();
    std::vector<std::shared_ptr<infra::LogSink>> sinks;
    fs::path log_path;
    if (!dir.empty()) {
        const fs::path candidate = dir / LOG_FILE_NAME;
        if (auto file = infra::RotatingFileSink::open(candidate, LOG_MAX_BYTES, LOG_BACKUPS)) {
            sinks.push_back(std::move(file));
            // Set only once the file has opened, so a returned path means the file sink is in use.
            log_path = candidate;
        }
    }
    sinks.push_back(std::make_shared<infra::ConsoleSink>());
    infra::set_log_sinks(std::move(sinks));
    infra::set_log_level(level);
    return log_path;
}

fs::path enter_working_folder() {
    const fs::path root = user_data_dir();
    if (!root.empty()) {
        const fs::path work = root / "work";
        if (make_private_folder(work) && ::chdir(work.c_str()) == 0) return work;
    }
    const fs::path fresh = fresh_private_folder();
    auto log = infra::get_logger("app_paths");
    // A failed chdir leaves the current folder as it was, hence the empty result.
    if (fresh.empty() || ::chdir(fresh.c_str()) != 0) {
        log.warning("Could not make a working folder; staying in the current folder");
        return {};
    }
    log.warning("Working folder could not be made under the user folder; using " +
                fresh.string());
    return fresh;
}

}  // namespace app_paths
