#pragma once
// The project archive (.qvl): a ZIP file holding project_data.json, the results file of the
// project's motor family and that family's FEMM model and solution files, all at top level.
// Failures are thrown as std::runtime_error carrying the text shown to the user.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace qvl_io {

extern const std::set<std::string> _IM_1PH_FAMILIES;
extern const std::set<std::string> _IM_3PH_FAMILIES;
extern const std::vector<std::string> _SHARED_PREFIXES;
// Family key ("pmsm", "im_3ph", "im_1ph") to its own file prefixes.
extern const std::vector<std::pair<std::string, std::vector<std::string>>> _FAMILY_FILE_PREFIXES;
extern const std::string _PMSM_RESULTS;
extern const std::string _IM_RESULTS;

// Limits of an archive being opened, checked against its central directory before anything
// is touched and again while the members inflate: the members that will be read or
// extracted may not unpack past kMaxMemberBytes each (kMaxJsonMemberBytes for the project
// data and the results, which are held in memory) nor past kMaxArchiveBytes together, and
// none past kRatioFloorBytes may unpack to more than kMaxCompressionRatio times its
// compressed size.
inline constexpr std::uint64_t kMaxMemberBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxJsonMemberBytes = 32ull << 20;
inline constexpr std::uint64_t kMaxArchiveBytes = 2ull << 30;
inline constexpr double kMaxCompressionRatio = 200.0;
inline constexpr std::uint64_t kRatioFloorBytes = 8ull << 20;
// An archive of more entries than this is refused before anything is listed or written, so
// an open writes at most this many files. A project the program saves holds its data, its
// results and the model and solution files of its family's studies: some twenty entries.
inline constexpr std::uint64_t kMaxMembers = 10'000;
// A save's temporary archive (".<name>.<pid>.XXXXXX.qvl_tmp") or an open's staging folder
// (".qvl_stage_<pid>_XXXXXX") left by a killed program is removed by the next save or open
// in that folder (an open looks beside the archive and in its destination) once its owner
// is gone, and in any case once it is this old. Nothing of another name is touched.
inline constexpr long long kStaleTemporarySeconds = 24 * 3600;

// "pmsm", "im_3ph" or "im_1ph" from `Mot_Family` (compared exactly).
std::string infer_motor_family(const Json& all_data);
std::string _FAMILY_RESULTS_JSON(const std::string& family);
// Ends in .FEM or .ANS, any letter case.
bool _is_femm_file(const std::string& filename);
bool _file_belongs_to_family(const std::string& filename, const std::string& family);
std::set<std::string> _alien_prefixes(const std::string& family);
// Where member `name` may be written inside `dest`; nothing when it must not be extracted.
std::optional<std::filesystem::path> _safe_extract_path(const std::filesystem::path& dest,
                                                        const std::string& name);

// `results`: nothing, or a map with optional "pmsm" / "im" entries. Empty `source_dir`:
// the current folder. The archive is written beside `path` as
// ".<name>.<pid>.XXXXXX.qvl_tmp", flushed to disk, renamed over `path`, and the folder
// flushed after it; the temporary goes on every failure. What an open would refuse is not
// saved: a member past its limit or all of them past the archive's (refused before anything
// is written, naming the project data's largest entries), or a large member packed more
// steeply than an open takes (refused before the archive replaces `path`).
void write_qvl(const std::filesystem::path& path, const Json& all_data,
               const std::optional<Json>& results = std::nullopt,
               const std::filesystem::path& source_dir = {});

struct QvlRead {
    Json project_data;
    std::optional<Json> results;       // {"pmsm": ...} or {"im": ...}
    std::vector<std::string> femm_files;  // extracted FEMM member names, archive order
};
// Empty `extract_dir`: the current folder. The destination is changed only once every
// member it will receive has been extracted and checked.
QvlRead read_qvl(const std::filesystem::path& path, const std::filesystem::path& extract_dir = {});

// Whether the file is a readable ZIP archive.
bool is_zip_file(const std::filesystem::path& path);

// The project manager's calls: the working folder is source and destination.
void _write_qvl_file(const std::filesystem::path& path, const Json& all_data);
Json _read_qvl_file(const std::filesystem::path& path);

}  // namespace qvl_io
