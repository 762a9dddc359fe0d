#pragma once
// The per-user folder, its logs folder, the process-wide log set-up and the working
// folder. Nothing here fails towards the caller: folders fall back to private folders in
// the temporary folder, and the log falls back to the console alone.
#include <filesystem>

#include "core/infra/log.hpp"

namespace app_paths {

inline constexpr const char* APP_DIR_NAME = "Quorvel";
inline constexpr const char* LOG_FILE_NAME = "software_logs.txt";
inline constexpr std::uintmax_t LOG_MAX_BYTES = 2'000'000;
inline constexpr int LOG_BACKUPS = 3;

// True when built for shipping (the build's QVL_PACKAGED_BUILD mark).
bool is_packaged_build();

// `TMPDIR` when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// `$APPDATA/Quorvel` when APPDATA is set and not empty, else `~/.quorvel`; created on
// demand, with the fallbacks of _ensure.
std::filesystem::path user_data_dir();
std::filesystem::path logs_dir();

// `path` once it exists as a folder. Otherwise `<tmp>/Quorvel/<last part>`, used only when
// both levels are real folders owned by this user (mode 0700); otherwise a fresh private
// folder made by mkdtemp; the empty path when even that fails.
std::filesystem::path _ensure(const std::filesystem::path& path);

// Threshold from QVL_LOG_LEVEL (trimmed, any case), else WARNING when packaged, INFO not.
infra::LogLevel _default_level();
infra::LogLevel _default_level(bool packaged);

// Replaces the root log's sinks with the rotating file sink (when it opens) and the
// console sink. Returns the log file's path, or the empty path when console-only.
std::filesystem::path configure_logging();

// Makes `<user data root>/work` (0700) the current folder; when that cannot be made, a
// fresh private folder in the temporary folder, named in one WARNING record. Returns the
// folder now current (empty when even changing folder failed).
std::filesystem::path enter_working_folder();

}  // namespace app_paths
