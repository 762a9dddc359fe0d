#pragma once
// Per-user settings file "~/.quorvel_settings.json" and the worker count.
//
//   settings_path()              full path of the settings file ("" when there is no home)
//   get_setting(key, def)        stored value, or def when the key is missing or null
//   set_setting(key, value)      stores value (new keys appended, known keys in place), returns value
//   cpu_count()                  online logical processors, at least 1
//   max_cores()                  cpu_count()
//   default_cores()              cpu_count() - 1, at least 1
//   clamp_cores(n)               n as a whole number in 1..cpu_count(); default_cores() when
//                                n is not one (texts must be whole decimals; reals are cut)
//   get_core_count()             stored "cores" clamped to this machine, else default_cores()
//   set_core_count(n)            stores clamp_cores(n) as a JSON integer and returns it
//
// Nothing here throws or prints. A call reads the file again only when it changed (its
// size, times or inode differ, or it changed within seconds of the last read); every write
// replaces the whole file atomically (write_json with indent 2, then replace_file), keeping
// its permission bits and a symbolic link's target. The home folder is never created.
// The file holds a few keys: one over kMaxSettingsBytes, or anything but a regular file at
// its path (a FIFO, a device), is refused without being opened for reading, and the
// default settings are used, with one log line for each state of the file refused; a
// write that would pass the limit is not made. The file is opened without blocking.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace core_config {

inline constexpr std::string_view _CORES_KEY = "cores";
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

std::string settings_path();
Json get_setting(std::string_view key, const Json& def = nullptr);
Json set_setting(std::string_view key, const Json& value);

int cpu_count();
int max_cores();
int default_cores();
int clamp_cores(const Json& n);
int get_core_count();
int set_core_count(const Json& n);

// The whole settings object (empty when missing, unreadable or not an object), and its
// writer (false when the file could not be replaced).
Json _read_all();
bool _write_all(const Json& data);

// The path worked out once at start-up from $HOME, else the password database.
const std::string& _SETTINGS_PATH();

namespace detail {
// The path as the current environment gives it, not cached.
std::string find_settings_path();
// Test hooks: a settings path and a processor count in place of the machine's.
void override_settings_path(std::optional<std::string> path);
void override_cpu_count(std::optional<int> count);
// How many times the settings file's bytes were read so far.
std::uint64_t settings_reads();
}  // namespace detail

}  // namespace core_config
