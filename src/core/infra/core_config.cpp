#include "core/infra/core_config.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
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

bool read_file(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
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

}  // namespace detail

const std::string& _SETTINGS_PATH() {
    static const std::string path = detail::find_settings_path();
    return path;
}

std::string settings_path() { return path_override() ? *path_override() : _SETTINGS_PATH(); }

Json _read_all() {
    const std::string path = settings_path();
    std::string bytes;
    if (path.empty() || !read_file(path, bytes)) return Json::object();
    try {
        Json v = infra::read_json(bytes, infra::JsonEncoding::Utf8);
        if (v.is_object()) return v;
    } catch (...) {
    }
    return Json::object();
}

bool _write_all(const Json& data) {
    const std::string path = settings_path();
    if (path.empty()) return false;
    try {
        return infra::replace_file(path, infra::write_json(data, 2));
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
