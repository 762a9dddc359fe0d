#include "core/infra/core_config.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/replace_file.hpp"

namespace core_config {

namespace {

std::optional<std::string>& path_override() {
    static std::optional<std::string> p;
    return p;
}

std::optional<int>& cpu_override() {
    static std::optional<int> n;
    return n;
}

// What stat tells of the settings file: a change to it shows in one of these.
struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};

    explicit FileState(const struct stat& st)
        : dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim), ctime(st.st_ctim) {}
    bool operator==(const FileState& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The settings as last read, and the file they came from. A file changed within a few
// seconds of its read is read again at the next call: a second change in the same tick of
// the file system's clock, of the same size, would leave its state as it was.
struct Cache {
    std::string path;
    std::optional<FileState> state;
    bool trusted = false;
    Json data = Json::object();
    std::optional<FileState> refused;  // the state last refused and logged
};

constexpr long kUntrustedSeconds = 2;

std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
Cache& cache() {
    static Cache c;
    return c;
}
std::atomic<std::uint64_t> g_reads{0};

// Refuses the file in `state`, with one log line for each state refused.
Json refuse(Cache& c, const std::string& path, const FileState& state, const std::string& why) {
    c.state.reset();
    if (c.path != path || c.refused != state) {
        c.refused = state;
        infra::get_logger("core_config").warning("settings file " + path + " " + why + ": the default settings are used");
    }
    c.path = path;
    return Json::object();
}

std::string too_large(off_t size) {
    return "holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxSettingsBytes) +
           " a settings file may hold";
}

// The settings in the file at `path`, read only when it changed. Never blocks: the file is
// opened without waiting and read only when it is a regular file within the size limit.
Json load(Cache& c, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        c.state.reset();
        return Json::object();
    }
    if (!S_ISREG(st.st_mode)) return refuse(c, path, FileState(st), "is not a regular file");
    if (st.st_size > static_cast<off_t>(kMaxSettingsBytes)) return refuse(c, path, FileState(st), too_large(st.st_size));
    if (c.path == path && c.trusted && c.state == FileState(st)) return c.data;

    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        c.state.reset();
        return Json::object();
    }
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {  // replaced since the stat above
        ::close(fd);
        return refuse(c, path, FileState(st), "is not a regular file");
    }
    std::string bytes;
    char buf[8192];
    while (ok && bytes.size() <= kMaxSettingsBytes) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ++g_reads;
    if (!ok) {
        c.state.reset();
        return Json::object();
    }
    const FileState state(st);
    if (bytes.size() > kMaxSettingsBytes) return refuse(c, path, state, too_large(static_cast<off_t>(bytes.size())));

    Json data = Json::object();
    try {
        Json v = infra::read_json(bytes, infra::JsonEncoding::Utf8);
        if (v.is_object()) data = std::move(v);
    } catch (...) {
    }
    const auto ns = [](const timespec& t) { return static_cast<long double>(t.tv_sec) * 1e9L + t.tv_nsec; };
    c.path = path;
    c.state = state;
    c.trusted = std::max(ns(state.mtime), ns(state.ctime)) + kUntrustedSeconds * 1e9L < ns(started);
    c.data = std::move(data);
    c.refused.reset();
    return c.data;
}

std::optional<std::int64_t> whole_number(const Json& n) {
    switch (n.type()) {
        case Json::value_t::number_integer: return n.get<std::int64_t>();
        case Json::value_t::number_unsigned: return num::to_whole(n);
        case Json::value_t::boolean: return n.get<bool>() ? 1 : 0;
        case Json::value_t::number_float: {
            const double x = n.get<double>();
            if (!std::isfinite(x)) return std::nullopt;
            return num::saturating_trunc(x);
        }
        case Json::value_t::string: return num::parse_int_text(n.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

}  // namespace

namespace detail {

std::string find_settings_path() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
        struct passwd pw {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            *found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    if (home.back() != '/') home += '/';
    return home + ".quorvel_settings.json";
}

void override_settings_path(std::optional<std::string> path) { path_override() = std::move(path); }
void override_cpu_count(std::optional<int> count) { cpu_override() = count; }
std::uint64_t settings_reads() { return g_reads.load(); }

}  // namespace detail

const std::string& _SETTINGS_PATH() {
    static const std::string path = detail::find_settings_path();
    return path;
}

std::string settings_path() { return path_override() ? *path_override() : _SETTINGS_PATH(); }

Json _read_all() {
    const std::string path = settings_path();
    if (path.empty()) return Json::object();
    try {
        std::lock_guard lock(cache_mutex());
        return load(cache(), path);
    } catch (...) {
        return Json::object();  // out of memory
    }
}

bool _write_all(const Json& data) {
    const std::string path = settings_path();
    if (path.empty()) return false;
    try {
        // A file that would be refused on reading is not written: the earlier one stays.
        const std::string text = infra::write_json(data, 2);
        if (text.size() > kMaxSettingsBytes) return false;
        std::lock_guard lock(cache_mutex());
        cache().state.reset();
        return infra::replace_file(path, text);
    } catch (...) {
        return false;
    }
}

Json get_setting(std::string_view key, const Json& def) {
    const Json data = _read_all();
    const auto it = data.find(std::string(key));
    if (it == data.end() || it->is_null()) return def;
    return *it;
}

Json set_setting(std::string_view key, const Json& value) {
    try {
        Json data = _read_all();
        data[std::string(key)] = value;
        _write_all(data);
    } catch (...) {
        // Out of memory is the only way here; the value is still the caller's answer.
    }
    return value;
}

int cpu_count() {
    if (cpu_override()) return std::max(1, *cpu_override());
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return 1;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

int max_cores() { return cpu_count(); }

int default_cores() { return std::max(1, cpu_count() - 1); }

int clamp_cores(const Json& n) {
    const auto w = whole_number(n);
    if (!w) return default_cores();
    const std::int64_t cpus = cpu_count();
    return static_cast<int>(std::max<std::int64_t>(1, std::min(*w, cpus)));
}

int get_core_count() {
    const Json data = _read_all();
    const auto it = data.find(std::string(_CORES_KEY));
    if (it == data.end() || it->is_null()) return default_cores();
    return clamp_cores(*it);
}

int set_core_count(const Json& n) {
    const int count = clamp_cores(n);
    try {
        Json data = _read_all();
        data[std::string(_CORES_KEY)] = count;
        _write_all(data);
    } catch (...) {
    }
    return count;
}

}  // namespace core_config
