/*
 * Packs a project's JSON data, its results and its FEMM model files into one zip archive through
 * libzip, and unpacks such an archive into a folder. Both directions settle the motor family from
 * the project data first, because it decides the results file's name and which model files belong.
 * A save measures its content, builds a temporary archive beside the target, checks it and renames
 * it over the target. An open plans and checks the entries, extracts them into a staging folder
 * inside the destination, and then changes the project files there. Both apply the same limits, so
 * a save refuses what an open would.
 */
#include "core/project/qvl_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/infra/owner_pid.hpp"
#include "core/infra/replace_file.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace fs = std::filesystem;

namespace qvl_io {

// Compared with Mot_Family as whole strings, case and spacing included. A family name listed in
// neither set is treated as pmsm by infer_motor_family.
const std::set<std::string> _IM_1PH_FAMILIES = {"Single phase Induction motor",
                                                "Ceiling fan stator Induction motor (PSC)"};
const std::set<std::string> _IM_3PH_FAMILIES = {"Three phase Induction motor"};
// Model files with these prefixes belong to whichever family is open: they are packed for each
// one, and the clean-up of another family's files does not touch them.
const std::vector<std::string> _SHARED_PREFIXES = {"temp_stator", "temp_rotor", "temp_wdg"};
// The keys must be the strings infer_motor_family returns; a family without a row here keeps just
// the shared prefixes. A prefix added to one row also makes matching files alien to the other
// families, so an open for another family deletes them from the destination.
const std::vector<std::pair<std::string, std::vector<std::string>>> _FAMILY_FILE_PREFIXES = {
    {"pmsm",
     {"temp_Bemf", "temp_TSCurve", "temp_TorqueRipple", "temp_material_weight", "temp_EffMap"}},
    {"im_3ph", {"temp_IM_rated", "temp_IM_magnetostatic", "temp_IM_harmonic"}},
    {"im_1ph", {"temp_IM1ph_magnetostatic", "temp_IM1ph_rated"}},
};
const std::string _PMSM_RESULTS = "pmsm_simulation_results.json";
// Both induction families use this one name, so switching between im_1ph and im_3ph overwrites the
// same results file.
const std::string _IM_RESULTS = "im_simulation_results.json";

namespace {

// The one entry an archive must have: read_archive throws without it.
const std::string kProjectData = "project_data.json";
// The contents line names entries while it stays this short and counts the rest: a
// project's own twenty-odd entries fit.
constexpr std::size_t kListingBytes = 960;

std::string last_component(const std::string& name) {
    // Both separators count on every platform, as an archive may carry names made on Windows:
    // "sub\a.fem" gives "a.fem". A name ending in a separator gives an empty string.
    const auto cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string stem_of(const std::string& name) {
    std::string last = last_component(name);
    if (last.size() >= 2 && last[1] == ':') last = last.substr(2);  // a drive prefix
    const auto dot = last.rfind('.');
    // Cuts at the last dot alone, so "a.b.fem" gives "a.b". A leading dot is part of the name, not
    // the start of an extension.
    if (dot != std::string::npos && dot != 0) last.resize(dot);
    return last;
}

bool starts_with_any(const std::string& s, const std::vector<std::string>& prefixes) {
    // rfind from position 0 can match just at the start, so this tests the prefix without
    // searching the rest of the string.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return s.rfind(p, 0) == 0; });
}

bool ends_with_ci(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Lines the suffix up with the end of the name: for "a.ANS" and ".ANS" the comparison
        // starts at index 5 - 4 = 1. The length test above keeps the subtraction from wrapping
        // round.
        const char a = s[s.size() - suffix.size() + i];
        const char b = suffix[i];
        // The casts matter because tolower is undefined for negative values, which bytes of a
        // UTF-8 name can be where char is signed.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

// A member name in a console line: quoted, its control characters escaped, its excerpt for a
// long one, so that no name can split or rewrite the line.
std::string py_quote(const std::string& name) { return infra::quote_excerpt(name); }

bool has_control_bytes(std::string_view s) {
    // Compared as unsigned, since UTF-8 bytes from 0x80 up would be negative as signed chars and
    // count as control bytes.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string zip_message(zip_error_t* error) { return zip_error_strerror(error); }

struct ZipCloser {
    void operator()(zip_t* z) const {
        // Discards instead of closing, so an exception while an archive is being built drops the
        // pending entries without writing them. The save therefore has to call zip_close itself
        // and then release the pointer.
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

ZipPtr open_archive(const fs::path& path) {
    std::error_code ec;
    // Turns away folders and devices, as well as missing paths, before libzip touches them; the
    // error_code overload makes a failed lookup count as "not a regular file" instead of throwing
    // its own exception.
    if (!fs::is_regular_file(path, ec)) fail("Not a valid .qvl file: " + path.string());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) fail("Not a valid .qvl file: " + path.string());
    return ZipPtr(z);
}

// 1048576 is 1024 * 1024, so 1572864 bytes read as "1.5 MiB".
std::string mib(std::uint64_t bytes) { return infra::format_fixed(static_cast<double>(bytes) / 1048576.0, 1) + " MiB"; }

// A member's sizes as its central directory gives them.
struct MemberSize {
    std::uint64_t size = 0;       // inflated
    std::uint64_t compressed = 0;
};

MemberSize member_size(zip_t* z, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0) fail(zip_strerror(z));
    MemberSize m;
    // A size the directory does not give stays 0. The readers then take it as the declared size
    // and fail on the first byte that comes out, so an unknown size cannot get past the limits.
    if (st.valid & ZIP_STAT_SIZE) m.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) m.compressed = st.comp_size;
    return m;
}

// Refuses a member that would unpack past `cap`.
MemberSize capped_size(zip_t* z, zip_uint64_t index, const std::string& name, std::uint64_t cap) {
    const MemberSize m = member_size(z, index);
    // Judges the declared size, before any byte is inflated. member_text and extract_member then
    // hold the data to that same figure, so the two checks together bound what is really unpacked.
    if (m.size > cap)
        fail(name + " in the .qvl file unpacks to " + mib(m.size) + ", more than the limit of " + mib(cap) + ".");
    return m;
}

// Refuses a large member that inflates more steeply than real project files do.
void check_ratio(const std::string& name, const MemberSize& m) {
    // Small members are exempt whatever their ratio. With a packed size of 0 the right side is 0,
    // so any member above the floor is refused. Multiplying instead of dividing avoids a division
    // by that 0.
    if (m.size > kRatioFloorBytes &&
        static_cast<double>(m.size) > kMaxCompressionRatio * static_cast<double>(m.compressed))
        fail(name + " in the .qvl file unpacks to " + mib(m.size) + " from " + mib(m.compressed) + ", more than " +
             infra::format_fixed(kMaxCompressionRatio, 0) +
             " times its packed size: the file is damaged or was made to exhaust the disk.");
}

[[noreturn]] void fail_inflating(const std::string& name, std::uint64_t declared) {
    fail(name + " in the .qvl file unpacks to more than the " + std::to_string(declared) +
         " bytes its directory declares: the file is damaged.");
}

// The member's data, at most `declared` bytes of it.
std::string member_text(zip_t* z, zip_uint64_t index, const std::string& name, std::uint64_t declared) {
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
    if (!f) fail(zip_strerror(z));
    std::string out;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) fail(zip_file_strerror(f.get()));
        if (n == 0) break;
        // Tested before the append, so the string does not grow past the declared size even when
        // the stream goes on.
        if (out.size() + static_cast<std::size_t>(n) > declared) fail_inflating(name, declared);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Streams one member, at most `declared` bytes of it, into a new file at `target` (which
// must not exist yet).
void extract_member(zip_t* z, zip_uint64_t index, const fs::path& target, const std::string& name,
                    std::uint64_t declared) {
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
    if (!f) fail(zip_strerror(z));
    // O_EXCL makes an existing name an error instead of overwriting it, and O_NOFOLLOW refuses a
    // link in its place. The mode is 0666 less the umask because the file is later renamed into
    // the project folder and keeps these permissions.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fail(target.string() + ": " + std::strerror(errno));
    char buf[65536];
    std::uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            fail(zip_file_strerror(f.get()));
        }
        if (n == 0) break;
        written += static_cast<std::uint64_t>(n);
        // Counted before the chunk is written, so the file on disk stays within the declared size.
        // The partial file is left behind on failure; the staging folder's destructor removes it.
        if (written > declared) {
            ::close(fd);
            fail_inflating(name, declared);
        }
        const char* p = buf;
        std::size_t left = static_cast<std::size_t>(n);
        // write may take fewer bytes than asked, so the loop goes on from where it stopped: of
        // 65536 bytes with 40000 taken, the next call gets the other 25536. An interrupted call is
        // simply repeated.
        while (left > 0) {
            const ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                // Saved because close may change errno before the message is built.
                const int e = errno;
                ::close(fd);
                fail(target.string() + ": " + std::strerror(e));
            }
            p += w;
            left -= static_cast<std::size_t>(w);
        }
    }
    // Some file systems report a failed write only at close, so an error here means the data may
    // be incomplete and has to stop the open before anything is moved into place.
    if (::close(fd) != 0) fail(target.string() + ": " + std::strerror(errno));
}

// Left by a program that was killed: its owner is gone, or it is older than a day whoever
// made it (0: the name holds no owner). Only this user's entries count.
bool abandoned(const fs::path& p, pid_t owner) {
    struct stat st {};
    // lstat judges a link by itself and not by what it points to. An entry that cannot be examined
    // counts as not abandoned and stays.
    if (::lstat(p.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    // Age decides before the pid does, because a pid can be reused by an unrelated running
    // process, which would otherwise keep the leftover there for good.
    if (::time(nullptr) - st.st_mtime > kStaleTemporarySeconds) return true;
    return infra::process_gone(owner);
}

// The six letters and digits mkstemp and libzip put in a name, from `at`.
bool random_part(const std::string& name, std::size_t at) {
    if (at + 6 > name.size()) return false;
    for (std::size_t i = at; i < at + 6; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'z') ||
              (name[i] >= 'A' && name[i] <= 'Z')))
            return false;
    return true;
}

// The pid in ".<name's start>.<pid>.XXXXXX.qvl_tmp", perhaps followed by libzip's own ".XXXXXX",
// 0 for a temporary of that shape without one, nullopt for any other name.
std::optional<pid_t> temporary_owner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const auto at = name.rfind(".qvl_tmp");
    // The ".XXXXXX" part takes the seven bytes before ".qvl_tmp". In
    // ".motor.qvl.1234.AbC123.qvl_tmp" the suffix starts at 22, so the dot is expected at 15 and
    // the random part at 16. Requiring at least 8 keeps the leading dot outside that part.
    if (at == std::string::npos || at < 8 || name[at - 7] != '.' || !random_part(name, at - 6)) return std::nullopt;
    // 8 is the length of ".qvl_tmp". What follows must be nothing, or exactly the seven bytes of
    // libzip's own suffix; any other ending means the file is not one of these temporaries.
    const std::size_t tail = name.size() - (at + 8);
    if (tail != 0 && !(tail == 7 && name[at + 8] == '.' && random_part(name, at + 9))) return std::nullopt;
    const std::string head = name.substr(0, at - 7);  // ".<name>.<pid>"
    const auto dot = head.rfind('.');
    // Only the leading dot is left, so there is no pid field to read. 0 still marks the name as a
    // temporary, and abandoned can then go by its age.
    if (dot == std::string::npos || dot == 0) return 0;
    // The final dot was cut off with the random part and is put back as the end mark the pid is
    // read up to.
    return infra::pid_in_name(head + ".", dot + 1, '.').value_or(0);
}

void remove_abandoned_temporaries(const fs::path& dir) {
    std::error_code ec;
    // Errors are dropped here and below: clearing leftovers is a side task, and a folder that
    // cannot be listed or a file that cannot be removed must not stop a save or an open.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto owner = temporary_owner(name);
        if (!owner || !abandoned(it->path(), *owner)) continue;
        std::error_code rm;
        // symlink_status does not follow links, so a link or folder that happens to have a
        // matching name is left alone.
        if (fs::is_regular_file(it->symlink_status(rm))) fs::remove(it->path(), rm);
    }
}

const std::string kStagePrefix = ".qvl_stage_";

// The pid in ".qvl_stage_<pid>_XXXXXX", nullopt for any other name.
std::optional<pid_t> staging_owner(const std::string& name) {
    if (name.rfind(kStagePrefix, 0) != 0) return std::nullopt;
    const auto pid = infra::pid_in_name(name, kStagePrefix.size(), '_');
    // The pid has to fill the space between prefix and random part exactly. In
    // ".qvl_stage_1234_AbC123" the prefix is 11 bytes and the name 22, and 22 - 7 = 15 = 11 + 4.
    // This matters because a match can lead to a whole folder being deleted.
    if (!pid || name.size() < 7 || name[name.size() - 7] != '_' || !random_part(name, name.size() - 6) ||
        name.size() - 7 != kStagePrefix.size() + std::to_string(*pid).size())
        return std::nullopt;
    return pid;
}

void remove_abandoned_staging(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto staged = staging_owner(name);
        if (!staged) continue;
        const pid_t owner = *staged;
        if (!abandoned(it->path(), owner)) continue;
        std::error_code rm;
        // Removes the folder with its contents, hence the strict name test in staging_owner and
        // the test that it is a real folder and not a link to one.
        if (fs::is_directory(it->symlink_status(rm))) fs::remove_all(it->path(), rm);
    }
}

// A private folder removed with everything in it when the read ends.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& dest) {
        // Made inside the destination so that moving a finished file out is a rename within one
        // file system, with no copying. The pid in the name lets a later open tell a running
        // program's folder from an abandoned one.
        std::string tmpl = (dest / (kStagePrefix + std::to_string(::getpid()) + "_XXXXXX")).string();
        // mkdtemp writes the chosen name back into tmpl, so path_ has to be set after the call. If
        // it fails, the constructor throws and there is no folder to remove.
        if (!::mkdtemp(tmpl.data())) fail(dest.string() + ": " + std::strerror(errno));
        path_ = tmpl;
    }
    ~StagingFolder() {
        // The destructor may run while another exception is on its way, so a failed removal is
        // ignored here and left to remove_abandoned_staging.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the first object may still be using
    // it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void add_buffer(zip_t* z, const std::string& name, const std::string& text) {
    // libzip copies nothing: keep the text alive until the archive is closed.
    auto* copy = static_cast<char*>(std::malloc(text.size() ? text.size() : 1));
    // At least one byte is asked for, because malloc(0) may return null and an empty text would
    // then look like a lack of memory.
    if (!copy) fail("out of memory");
    std::memcpy(copy, text.data(), text.size());
    // The last argument hands the copy to libzip, which frees it together with the source. After
    // this call the copy must not be freed directly; until it succeeds, the copy is still owned
    // here.
    zip_source_t* src = zip_source_buffer(z, copy, text.size(), 1);
    if (!src) {
        std::free(copy);
        fail(zip_strerror(z));
    }
    const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        // The archive takes over the source when zip_file_add succeeds. On failure it still
        // belongs to this function, and freeing it also frees the copied text.
        zip_source_free(src);
        fail(zip_strerror(z));
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), std::time(nullptr), 0);
}

void add_file(zip_t* z, const std::string& name, const fs::path& file) {
    // Names the whole file, from offset 0 to its end, without reading it into memory. The data is
    // read when zip_close writes the archive, so the file has to stay in place until then.
    zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
    if (!src) fail(file.string() + ": " + zip_strerror(z));
    const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
        zip_source_free(src);
        fail(zip_strerror(z));
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
}

fs::path or_current(const fs::path& p) { return p.empty() ? fs::current_path() : p; }

void sync_path(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) fail(p.string() + ": " + std::strerror(errno));
    // Works for a file and for a folder, by the flags passed in: syncing a file puts its data on
    // disk, syncing its folder makes a rename in that folder last.
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        fail(p.string() + ": " + std::strerror(e));
    }
    ::close(fd);
}

}  // namespace

std::string infer_motor_family(const Json& all_data) {
    // Data that is no object, or has no text under Mot_Family, falls back to pmsm, so this does
    // not fail on incomplete project data.
    if (!all_data.is_object()) return "pmsm";
    const auto it = all_data.find("Mot_Family");
    if (it == all_data.end() || !it->is_string()) return "pmsm";
    const std::string value = it->get<std::string>();
    if (_IM_1PH_FAMILIES.count(value)) return "im_1ph";
    if (_IM_3PH_FAMILIES.count(value)) return "im_3ph";
    return "pmsm";
}

std::string _FAMILY_RESULTS_JSON(const std::string& family) {
    return family == "pmsm" ? _PMSM_RESULTS : _IM_RESULTS;
}

bool _is_femm_file(const std::string& filename) {
    return ends_with_ci(filename, ".FEM") || ends_with_ci(filename, ".ANS");
}

bool _file_belongs_to_family(const std::string& filename, const std::string& family) {
    const std::string stem = stem_of(filename);
    // The prefixes are matched with case, unlike the extension. "temp_IM1ph_rated.ans" does not
    // match im_3ph's "temp_IM_rated", as the two differ right after "temp_IM". An unknown family
    // gets past the table and keeps just the shared files.
    if (starts_with_any(stem, _SHARED_PREFIXES)) return true;
    for (const auto& [key, prefixes] : _FAMILY_FILE_PREFIXES)
        if (key == family) return starts_with_any(stem, prefixes);
    return false;
}

std::set<std::string> _alien_prefixes(const std::string& family) {
    std::set<std::string> out;
    // The shared prefixes are not in this table and so cannot end up in the result. An unknown
    // family would make the prefixes of all the rows alien.
    for (const auto& [key, prefixes] : _FAMILY_FILE_PREFIXES)
        if (key != family) out.insert(prefixes.begin(), prefixes.end());
    return out;
}

std::optional<fs::path> _safe_extract_path(const fs::path& dest, const std::string& name) {
    if (name.empty()) return std::nullopt;
    // A name the console cannot show as it is (a line break, an escape sequence) names no file here.
    if (infra::has_hidden_characters(name)) return std::nullopt;
    std::string unified = name;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    std::string last = last_component(unified);
    if (last.size() >= 2 && last[1] == ':') last = last.substr(2);  // drive prefix
    // Any folder part or drive prefix makes the two differ. "..\x.fem" becomes "../x.fem", whose
    // last part is "x.fem", and "C:a.fem" loses its "C:". Such a name is refused and not
    // shortened, so two entries cannot end up as one file.
    if (unified != last) return std::nullopt;
    if (unified.front() == '/' || (unified.size() >= 2 && unified[1] == ':')) return std::nullopt;
    if (unified == "." || unified == "..") return std::nullopt;
    if (unified.size() > NAME_MAX) return std::nullopt;  // no file can be given that name
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(dest, ec), ec);
    if (ec) return std::nullopt;
    // Links already in the destination are resolved here, so a plain name that is a link leading
    // out of the folder gives a path outside it and fails the comparison below.
    const fs::path candidate = fs::weakly_canonical(fs::absolute(dest / unified, ec), ec);
    if (ec) return std::nullopt;
    auto r = root.begin();
    auto c = candidate.begin();
    // Compared part by part, not as text, so that "/data/proj2" does not count as lying inside
    // "/data/proj".
    for (; r != root.end(); ++r, ++c) {
        if (r->empty() && std::next(r) == root.end()) break;  // trailing separator
        if (c == candidate.end() || *r != *c) return std::nullopt;
    }
    // A name that resolves to the folder itself would pass the loop above, as all the parts match.
    if (candidate == root) return std::nullopt;
    return candidate;
}

namespace {

// Project-data entries a user knows by another name than their key.
std::string entry_name(const std::string& key) {
    // These names are shown in the refusal made by largest_entries, so that the user can tell
    // which part of the project to make smaller.
    if (key == "_CadPayloadSerialized") return "the drawing of the CAD import (_CadPayloadSerialized)";
    if (key == "CustomWaveform") return "the custom current waveform (CustomWaveform)";
    if (key == "WindingTable") return "the coil table (WindingTable)";
    return fem::text::excerpt(key);
}

[[noreturn]] void refuse_save(const std::string& why) {
    // The second sentence is true only while each caller runs before the rename in write_qvl. A
    // call placed after it would tell the user something false.
    fail("The project was not saved: " + why + " The file on disk is as it was.");
}

// The project data's largest entries by their text (up to three, each at least a tenth of the
// largest), for a refusal that names what to shrink.
std::string largest_entries(const Json& all_data) {
    if (!all_data.is_object()) return {};
    std::vector<std::pair<std::size_t, std::string>> sizes;
    for (auto it = all_data.begin(); it != all_data.end(); ++it)
        sizes.emplace_back(infra::write_json(*it, 4).size(), it.key());
    std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out;
    // Sorted largest first, so the loop can stop at the first small entry. With 50, 8 and 4 MiB
    // the first two are named, as 8 * 10 >= 50, and the third is not, as 4 * 10 < 50.
    for (std::size_t i = 0; i < sizes.size() && i < 3 && sizes[i].first * 10 >= sizes[0].first; ++i)
        out += (i ? ", " : " Its largest entries: ") + entry_name(sizes[i].second) + " " + mib(sizes[i].first);
    return out.empty() ? out : out + ".";
}

// What a save would write that an open refuses, refused before anything is written: each
// member within its limit, all of them together within the archive's.
void check_sizes_for_open(const std::string& project_text, const Json& all_data,
                          const std::vector<std::pair<std::string, std::uint64_t>>& others) {
    const auto over = [](const std::string& name, std::uint64_t size, std::uint64_t cap) {
        return name + " would unpack to " + mib(size) + ", more than the " + mib(cap) +
               " a project file may hold in it to be opened again.";
    };
    if (project_text.size() > kMaxJsonMemberBytes)
        refuse_save(over(kProjectData, project_text.size(), kMaxJsonMemberBytes) + largest_entries(all_data));
    std::uint64_t total = project_text.size();
    for (const auto& [name, size] : others) {
        // Apart from model files, the list holds nothing but the results file, so whatever is not
        // a FEMM file gets the JSON limit.
        const bool json = !_is_femm_file(name);
        const std::uint64_t cap = json ? kMaxJsonMemberBytes : kMaxMemberBytes;
        if (size > cap) refuse_save(over(fem::text::excerpt(name), size, cap));
        total += size;
    }
    // Each member can be within its own limit while the sum is too large, so the total needs this
    // separate test.
    if (total > kMaxArchiveBytes)
        refuse_save("its members would unpack to " + mib(total) + " in all, more than the " + mib(kMaxArchiveBytes) +
                    " a project file may hold to be opened again.");
}

// The longest file name the file system takes in `dir`.
std::size_t longest_name(const fs::path& dir) {
    // pathconf returns -1 when it fails or the file system sets no limit; NAME_MAX stands in for
    // both.
    const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

// How much of the target's name a temporary's name repeats.
constexpr std::size_t kTemporaryNameStart = 40;

// The first `most` bytes of `name` or fewer, never cut inside a UTF-8 sequence.
std::string name_start(const std::string& name, std::size_t most) {
    if (name.size() <= most) return name;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where that
    // character starts. If a two-byte letter takes bytes 39 and 40, a cut at 40 becomes 39 and the
    // letter is dropped whole.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// The written archive as an open sees it: a large member packed more steeply than an open
// takes (text of one value repeated) refuses the save before the file is replaced.
void check_ratios_for_open(const fs::path& archive) {
    // Opened again from disk because the packed sizes are known only once zip_close has compressed
    // the members.
    ZipPtr z = open_archive(archive);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const MemberSize m = member_size(z.get(), static_cast<zip_uint64_t>(i));
        if (m.size > kRatioFloorBytes &&
            static_cast<double>(m.size) > kMaxCompressionRatio * static_cast<double>(m.compressed)) {
            const char* n = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
            refuse_save(fem::text::excerpt(n ? n : "") + " packs " + mib(m.size) + " into " + mib(m.compressed) +
                        ", more than " + infra::format_fixed(kMaxCompressionRatio, 0) +
                        " times, which an open refuses as a damaged file: it holds one value repeated over and over.");
        }
    }
}

}  // namespace

void write_qvl(const fs::path& path, const Json& all_data, const std::optional<Json>& results,
               const fs::path& source_dir) {
    fs::path target_dir = path.parent_path();
    // A bare file name has an empty parent, which could not be opened, listed or synced as a
    // folder.
    if (target_dir.empty()) target_dir = ".";
    const std::size_t name_bytes = path.filename().string().size();
    if (const std::size_t most = longest_name(target_dir); name_bytes > most)
        refuse_save("its file name is " + std::to_string(name_bytes) + " bytes long, more than the " +
                    std::to_string(most) + " a file name may have in " + target_dir.string() + ".");
    const fs::path source = or_current(source_dir);
    const std::string family = infer_motor_family(all_data);
    const std::string results_name = _FAMILY_RESULTS_JSON(family);

    // Everything the archive will hold, gathered and sized before anything is written.
    const std::string project_text = infra::write_json(all_data, 4);
    std::optional<std::string> results_text;
    bool results_from_folder = false;
    // Without results from the caller, the results file in the source folder is packed if there is
    // one. When the caller passes results, the folder's file is not looked at, even if the map has
    // no entry for this family.
    if (!results) {
        std::error_code ec;
        results_from_folder = fs::is_regular_file(source / results_name, ec);
    } else {
        const Json& map = *results;
        const bool has_pmsm = map.is_object() && map.contains("pmsm");
        const bool has_im = map.is_object() && map.contains("im");
        // The map's keys are "pmsm" and "im", not the family names: im_1ph and im_3ph both take
        // "im".
        if (family == "pmsm" && has_pmsm) results_text = infra::write_json(map.at("pmsm"), 4);
        else if (family != "pmsm" && has_im) results_text = infra::write_json(map.at("im"), 4);
    }
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(source)) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) listed.push_back(entry.path().filename().string());
    }
    std::vector<std::string> model_files;
    std::set<std::string> taken;
    for (const char* ext : {".FEM", ".ANS"})
        for (const std::string& name : listed) {
            if (!ends_with_ci(name, ext) || !taken.insert(name).second) continue;
            // Files that belong to another family are left out without a message here; the packing
            // pass below reports them.
            if (_file_belongs_to_family(name, family)) model_files.push_back(name);
        }
    // What could not be opened again is not saved.
    if (1 + (results_text || results_from_folder ? 1 : 0) + model_files.size() > kMaxMembers)
        fail("A .qvl file holds at most " + std::to_string(kMaxMembers) +
             " entries; the project's folder has more model and solution files than fit.");
    {
        std::vector<std::pair<std::string, std::uint64_t>> sizes;
        if (results_text) sizes.emplace_back(results_name, results_text->size());
        // The throwing form of file_size is used here, so a file that cannot be measured ends the
        // save while nothing has been written.
        if (results_from_folder) sizes.emplace_back(results_name, fs::file_size(source / results_name));
        for (const std::string& name : model_files) sizes.emplace_back(name, fs::file_size(source / name));
        check_sizes_for_open(project_text, all_data, sizes);
    }

    // The temporary archive lives beside its target so that the final step is a rename. Its
    // name starts like the target's, cut short, so that it fits the name limit beside libzip's
    // own suffix whatever the target's length.
    remove_abandoned_temporaries(target_dir);
    // With a pid of four digits the longest name is 1 + 40 + 1 + 4 + 15 = 61 bytes, and libzip's
    // suffix makes it 68. temporary_owner reads this layout back, so the two must be changed
    // together.
    std::string leaf(1, '.');
    leaf.append(name_start(path.filename().string(), kTemporaryNameStart))
        .append(".")
        .append(std::to_string(::getpid()))
        .append(".XXXXXX.qvl_tmp");
    std::string tmpl = (target_dir / leaf).string();
    // 8 is the length of ".qvl_tmp", the part after the X's that mkstemps must leave unchanged.
    // The call creates the file, which keeps the name reserved once the descriptor is closed.
    const int fd = ::mkstemps(tmpl.data(), 8);
    if (fd < 0) fail("The project was not saved: no file can be made in " + target_dir.string() + ": " + std::strerror(errno));
    ::close(fd);
    const fs::path tmp = tmpl;

    // From here on a file of ours lies in the target folder, so each failure has to pass through
    // the handler below, which removes it.
    try {
        int err = 0;
        ZipPtr z(zip_open(tmp.c_str(), ZIP_TRUNCATE | ZIP_CREATE, &err));
        if (!z) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            // The text belongs to the error object, so it is copied before zip_error_fini releases
            // it.
            const std::string msg = zip_message(&ze);
            zip_error_fini(&ze);
            fail(msg);
        }
        add_buffer(z.get(), kProjectData, project_text);
        infra::print_line("Packed: " + kProjectData);

        if (results_from_folder) {
            add_file(z.get(), results_name, source / results_name);
            infra::print_line("Packed: " + results_name);
        } else if (results_text) {
            add_buffer(z.get(), results_name, *results_text);
            infra::print_line("Packed: " + results_name);
        }
        if (results) {
            // Results of the other kind are not an error: the save goes on without them and says
            // so.
            const Json& map = *results;
            if (family == "pmsm" && map.is_object() && map.contains("im"))
                infra::print_line("[qvl_io] WARNING: IM results passed for PMSM project \u2014 not saved");
            if (family != "pmsm" && map.is_object() && map.contains("pmsm"))
                infra::print_line("[qvl_io] WARNING: PMSM results passed for " + family +
                                  " project \u2014 not saved");
        }

        // The model files in the order of the folder's listing, .FEM before .ANS.
        std::set<std::string> model(model_files.begin(), model_files.end());
        // The first pass has filled this set. Without the clear, insert would fail for each name
        // and no model file would be packed.
        taken.clear();
        for (const char* ext : {".FEM", ".ANS"})
            for (const std::string& name : listed) {
                if (!ends_with_ci(name, ext) || !taken.insert(name).second) continue;
                if (model.count(name)) {
                    add_file(z.get(), name, source / name);
                    infra::print_line("Packed: " + name);
                } else {
                    infra::print_line("Excluded (alien family): " + name);
                }
            }

        // The real work happens here: the sources added above are read, compressed and written. If
        // it fails, the archive stays open and its error text can still be read; the pointer then
        // discards it.
        if (zip_close(z.get()) != 0) fail(zip_strerror(z.get()));
        // A successful zip_close has already freed the handle, so the pointer has to let go of it
        // or its deleter would use freed memory.
        z.release();
        // Has to come after the close, when the archive is complete on disk, and before the
        // rename, so that a refusal leaves the old project in place.
        check_ratios_for_open(tmp);
        // On disk before it takes the project's name, so a crash leaves the old archive or the new one.
        sync_path(tmp, O_RDONLY);
        // The temporary file is owner-only; the project keeps the mode of the file it
        // replaces, or takes the usual one for a new file.
        if (::chmod(tmp.c_str(), static_cast<mode_t>(infra::replacement_mode(path.string()))) != 0)
            fail(tmp.string() + ": " + std::strerror(errno));
        // Replaces an existing project in one step, so another program sees the old archive or the
        // new one. The permissions are set beforehand, so the project's name does not show up with
        // the temporary's owner-only mode.
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            fail("The project was not saved as " + path.string() + ": " + std::strerror(errno));
        // The rename is a change to the folder, which the sync of the file does not cover.
        sync_path(target_dir, O_RDONLY | O_DIRECTORY);
    } catch (...) {
        // The error_code overload keeps a failed removal from replacing the exception that is
        // about to be passed on.
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

namespace {

QvlRead read_archive(const fs::path& path, const fs::path& extract_dir, bool parse_results) {
    ZipPtr z = open_archive(path);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    // Tested before the loops below, whose work and memory grow with the number of entries.
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxMembers)
        fail("The .qvl file holds " + std::to_string(count) + " entries, more than the limit of " +
             std::to_string(kMaxMembers) + ".");
    const fs::path dest = or_current(extract_dir);
    // What killed saves and opens left goes now, not only at the next save there.
    fs::path archive_dir = path.parent_path();
    if (archive_dir.empty()) archive_dir = ".";
    remove_abandoned_temporaries(archive_dir);
    std::error_code same;
    // The second pass is needed only for a different folder. When the two cannot be compared,
    // equivalent gives false and the destination is searched as well.
    if (!fs::equivalent(archive_dir, dest, same)) remove_abandoned_temporaries(dest);
    remove_abandoned_staging(dest);

    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
        // A name stored with control bytes is taken as stored, not as libzip's guess at a code
        // page renders them, so that it is shown escaped and refused.
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.emplace_back(raw && has_control_bytes(raw) ? raw : n ? n : "");
    }
    std::string listing = "[FileManager] .qvl contents: [";
    std::size_t listed = 0;
    for (; listed < names.size(); ++listed) {
        const std::string item = (listed ? ", " : "") + py_quote(names[listed]);
        // The limit is tested before an item is added, and the count of the remaining names comes
        // on top, so the line can end a little above kListingBytes.
        if (listing.size() + item.size() > kListingBytes) break;
        listing += item;
    }
    if (listed < names.size()) listing += (listed ? ", ... " : "... ") + std::to_string(names.size() - listed) + " more";
    infra::print_line(listing + "]");

    // The last entry of each name is the one whose data counts.
    std::map<std::string, zip_uint64_t> last_index;
    // A zip archive may hold one name several times. Each assignment overwrites the one before, so
    // for a name at 2 and 5 the map ends with 5.
    for (std::size_t i = 0; i < names.size(); ++i) last_index[names[i]] = i;

    const auto pd = last_index.find(kProjectData);
    if (pd == last_index.end()) fail("project_data.json not found inside .qvl file.");
    QvlRead out;
    // The limit and the ratio are checked before member_text, because that call holds the whole
    // member in memory.
    const MemberSize pd_size = capped_size(z.get(), pd->second, kProjectData, kMaxJsonMemberBytes);
    check_ratio(kProjectData, pd_size);
    out.project_data =
        infra::read_json(member_text(z.get(), pd->second, kProjectData, pd_size.size), infra::JsonEncoding::Detect);
    // The code that follows depends on the family, and infer_motor_family would quietly answer
    // pmsm for data that is no object.
    if (!out.project_data.is_object()) fail("project_data.json does not hold a JSON object.");
    infra::print_line("Unpacked: " + kProjectData);

    const std::string family = infer_motor_family(out.project_data);
    const std::string results_name = _FAMILY_RESULTS_JSON(family);
    const std::string other_results = results_name == _PMSM_RESULTS ? _IM_RESULTS : _PMSM_RESULTS;
    const std::set<std::string> alien = _alien_prefixes(family);
    infra::print_line("[FileManager] Detected motor family: " + py_quote(family));

    // Everything that will be placed is extracted and checked first, so that a damaged
    // member or a full disk leaves the destination as it was.
    std::vector<std::string> dest_listing;
    // Listed before the staging folder exists and before anything is moved, so the clean-up below
    // works on a fixed list of what was there before. The destination has to exist: the iterator
    // throws if it does not.
    for (const auto& entry : fs::directory_iterator(dest))
        dest_listing.push_back(entry.path().filename().string());

    // The order of the tests in the planning loop matters: an entry gets the first fate that fits,
    // and a target path is worked out only for the family's own model files.
    enum class Fate { Ignore, Alien, Refused, Place };
    struct Planned {
        Fate fate;
        fs::path target;
        bool last;               // the occurrence that moves the staged data into place
        std::uint64_t size = 0;  // declared, for the one extracted
    };
    // What will be read, sized and checked before anything is written.
    const bool has_results = last_index.count(results_name) > 0;
    std::uint64_t total = pd_size.size;
    std::uint64_t results_size = 0;
    std::vector<std::pair<std::string, MemberSize>> sized;
    if (has_results) {
        const MemberSize m = capped_size(z.get(), last_index[results_name], results_name, kMaxJsonMemberBytes);
        sized.emplace_back(results_name, m);
        results_size = m.size;
        total += m.size;
    }
    std::vector<Planned> plan;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Covers the project data and both results files, which are handled by name elsewhere, and
        // any entry of an unknown kind, which is passed over without a message.
        if (!_is_femm_file(name)) {
            plan.push_back({Fate::Ignore, {}, false});
        } else if (infra::has_hidden_characters(name)) {
            plan.push_back({Fate::Refused, {}, false});  // before the family lines, which show names as they are
        } else if (!_file_belongs_to_family(name, family)) {
            plan.push_back({Fate::Alien, {}, false});
        } else if (auto target = _safe_extract_path(dest, name)) {
            const bool last = last_index[name] == i;
            MemberSize m;
            // Earlier entries of a repeated name are not extracted, so they are neither measured
            // nor counted in the total; their size stays 0.
            if (last) {
                m = capped_size(z.get(), i, fem::text::excerpt(name), kMaxMemberBytes);
                sized.emplace_back(fem::text::excerpt(name), m);
            }
            total += m.size;
            plan.push_back({Fate::Place, *target, last, m.size});
        } else {
            plan.push_back({Fate::Refused, {}, false});
        }
    }
    // Adds up just what will be unpacked: project data, this family's results and the model files
    // to be placed.
    if (total > kMaxArchiveBytes)
        fail("The .qvl file's members unpack to " + mib(total) + " in all, more than the limit of " +
             mib(kMaxArchiveBytes) + ".");
    for (const auto& [name, m] : sized) check_ratio(name, m);

    // Nothing of the archive's content is written before this point. If a later step throws, this
    // object takes the staged files away with it.
    StagingFolder staging(dest);
    if (has_results) {
        extract_member(z.get(), last_index[results_name], staging.path() / results_name, results_name, results_size);
        // Parsed from the staged copy, so results that are not valid JSON end the open before the
        // old results are replaced. Without parse_results the file is still placed, just not read.
        if (parse_results) {
            std::ifstream in(staging.path() / results_name, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Json parsed = infra::read_json(text, infra::JsonEncoding::Detect);
            out.results = Json::object();
            (*out.results)[family == "pmsm" ? "pmsm" : "im"] = std::move(parsed);
        }
    }
    std::map<std::string, int> staged_no;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (plan[i].fate != Fate::Place || !plan[i].last) continue;
        // Taken before the insertion, so the numbers run 0, 1, 2 and the staged files are m0, m1,
        // m2. Each name comes here once, for its last entry, and the placing loop finds the file
        // again through this map.
        const int n = static_cast<int>(staged_no.size());
        staged_no[names[i]] = n;
        extract_member(z.get(), i, staging.path() / ("m" + std::to_string(n)), fem::text::excerpt(names[i]),
                       plan[i].size);
    }

    // From here on the destination's project files change. Only FEMM files with another family's
    // prefix are removed; files of this family that the archive does not hold stay, as do the
    // user's own files.
    for (const std::string& name : dest_listing) {
        if (!_is_femm_file(name)) continue;
        const std::string stem = stem_of(name);
        if (!std::any_of(alien.begin(), alien.end(),
                         [&](const std::string& p) { return stem.rfind(p, 0) == 0; }))
            continue;
        std::error_code ec;
        // remove gives false without an error when the file was already gone, which is as good as
        // removed.
        if (fs::remove(dest / name, ec) || !ec) {
            infra::print_line("Removed stale " + name + " (alien family for " + family + ")");
        } else {
            infra::print_line("WARNING: could not remove " + name + ": " + ec.message());
        }
    }

    if (has_results) {
        fs::rename(staging.path() / results_name, dest / results_name);
        infra::print_line("Unpacked: " + results_name);
    } else {
        // Old results would otherwise stay beside project data they were not computed from, and
        // the next save without results of its own would pack them.
        fs::remove(dest / results_name);
        infra::print_line("No " + results_name + " in .qvl \u2014 stale file removed if present");
    }
    // Runs whether or not this archive had results, so that the folder is not left with a results
    // file of the other kind.
    if (fs::remove(dest / other_results))
        infra::print_line("Removed stale " + other_results + " (alien family for " + family + ")");
    if (last_index.count(other_results))
        infra::print_line("Skipped " + other_results + " in archive (alien family for " + family + ")");

    // Goes through the entries in archive order, so messages and femm_files follow that order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const Planned& p = plan[i];
        switch (p.fate) {
            case Fate::Ignore:
                break;
            case Fate::Alien:
                infra::print_line("Skipped " + fem::text::excerpt(name) + " (alien family for " + family + ")");
                break;
            case Fate::Refused:
                infra::print_line("[qvl_io] SECURITY: refusing unsafe archive entry " + py_quote(name));
                break;
            case Fate::Place:
                // For "temp_stator.fem" at entries 2 and 5, the file is moved once, at 5. Both
                // entries print a line and add the name to femm_files, so a repeated name is
                // listed once per entry.
                if (p.last)
                    fs::rename(staging.path() / ("m" + std::to_string(staged_no[name])), p.target);
                infra::print_line("Unpacked: " + fem::text::excerpt(name));
                out.femm_files.push_back(name);
                break;
        }
    }
    return out;
}

}  // namespace

QvlRead read_qvl(const fs::path& path, const fs::path& extract_dir) {
    return read_archive(path, extract_dir, true);
}

bool is_zip_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    // Tells whether libzip can open the file as an archive. The entries are not looked at, so true
    // does not mean that read_qvl will accept it.
    if (!z) return false;
    zip_discard(z);
    return true;
}

void _write_qvl_file(const fs::path& path, const Json& all_data) {
    // Passing no results makes write_qvl pack the results file and the model files found in the
    // current directory.
    write_qvl(path, all_data, std::nullopt, fs::current_path());
}

Json _read_qvl_file(const fs::path& path) {
    // More than a read: like read_qvl it unpacks the model and results files into the current
    // directory and removes another family's files there. The results are not parsed, so broken
    // results JSON does not make it fail.
    return read_archive(path, fs::current_path(), false).project_data;
}

}  // namespace qvl_io
