/*
 * Locates, reads, checks and writes material_lib.json in the resource folder. Loading takes the
 * file's bytes through an encoding check and the JSON reader to a check of the numeric fields, and
 * load_material_lib_checked reports a failure on this path as a state with a reason and an empty
 * library. Unusable B-H curves do not fail the load; they become warnings. Saving applies the same
 * number check and then loads the stored file again, refusing to replace one that fails to load.
 * The state shared between calls is the folder override and the set of warnings already logged,
 * each behind its own mutex.
 */
#include "core/materials/library.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/bh.hpp"
#include "core/infra/replace_file.hpp"
#include "core/infra/utf8.hpp"
#include "fem/text/excerpt.hpp"

namespace materials {

namespace {

std::mutex g_folder_mutex;
// Empty means no override, and resource_folder then answers with the executable's folder.
std::string g_folder_override;

const std::string& executable_folder() {
    // Worked out at the first call and kept, so a later change of the working directory does not
    // move the library, even when the fallback below was taken.
    static const std::string folder = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || exe.empty()) return std::filesystem::current_path(ec).string();
        return exe.parent_path().string();
    }();
    return folder;
}

std::string errno_text(int code, const std::string& path) { return std::string(std::strerror(code)) + ": '" + path + "'"; }

bool blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

// UTF-16 and UTF-32 announce themselves by a byte-order mark or by zero bytes early on.
bool wide_encoding(std::string_view b) {
    // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 one and is caught here too;
    // the big-endian mark 00 00 FE FF is caught by its zero bytes below.
    if (b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'))) return true;
    // JSON starts with an ASCII character, which has a zero byte in these encodings: "{" is 7B 00
    // in little-endian UTF-16.
    for (std::size_t i = 0; i < b.size() && i < 4; ++i)
        if (b[i] == '\0') return true;
    return false;
}

// The numeric fields of a record and the span a value may take, in the record's units:
// wide of any real material, so that they only stop an infinity, a NaN or a value no
// material has (a density of 1e300) before it reaches the weights, losses and solver.
// Signs are free wherever the system reads a negative value in its own way (a fitted kc
// below zero is stored, a negative Hc shows a negative remanence, a conductivity of zero
// or less makes a winding fall back to its metal's).
struct Span {
    const char* key;
    // Both limits are themselves allowed values.
    double lo, hi;
    // Printed straight after the upper limit, so a unit that needs a blank before it brings its
    // own.
    const char* unit;
};
constexpr Span kSpans[] = {
    {"ux", -1e7, 1e7, ""},
    {"uy", -1e7, 1e7, ""},
    {"relative_permeability", -1e7, 1e7, ""},
    {"mu_r", -1e7, 1e7, ""},
    {"phihx", -90, 90, " degrees"},
    {"phihy", -90, 90, " degrees"},
    {"phihmax", -90, 90, " degrees"},
    {"Br", -10, 10, " T"},
    {"Hc", -1e8, 1e8, " A/m"},
    {"Hcj", -1e8, 1e8, " A/m"},
    {"coercivity", -1e8, 1e8, " A/m"},
    {"conductivity", -1e4, 1e4, " MS/m"},
    {"density", 0, 1e5, " kg/m\u00b3"},
    {"lam_thickness", 0, 1e3, " mm"},
    {"lam_fill_factor", 0, 1, ""},
    {"kh", -1e6, 1e6, ""},
    {"kc", -1e6, 1e6, ""},
    {"n", -10, 10, ""},
    {"k_h", -1e6, 1e6, ""},
    {"k_e", -1e6, 1e6, ""},
    {"k_exc", -1e6, 1e6, ""},
    {"Kh", -1e6, 1e6, ""},
    {"Ke", -1e6, 1e6, ""},
    {"alpha", -10, 10, ""},
    {"temp_coeff_resistance", -1, 1, " 1/\u00b0C"},
    {"temp_coeff_ref_temp", -273.15, 1e4, " \u00b0C"},
    {"thermal_conductivity", 0, 1e4, " W/(m\u00b7K)"},
    {"specific_heat", 0, 1e6, " J/(kg\u00b7K)"},
};
// Both entries of each row of a list of pairs.
struct PairSpan {
    const char* key;
    Span first, second;
};
constexpr PairSpan kPairSpans[] = {
    {"bh_data", {"B", -100, 100, " T"}, {"H", -1e10, 1e10, " A/m"}},
    {"kt_vs_temperature", {"T", -273.15, 1e4, " \u00b0C"}, {"kt", 0, 1e4, " W/(m\u00b7K)"}},
};

// Why `value` does not fit `span`; none for a fitting number, null, or a text or other
// value no reader takes as a number (those fall back to the readers' defaults).
std::optional<std::string> misfit(const Span& span, const Json& value) {
    const std::optional<double> x = number_of(value);
    if (!x) return std::nullopt;
    // This has to come before the range test: a NaN is neither below lo nor above hi and would
    // pass it.
    if (!std::isfinite(*x)) return std::string(span.key) + " is not a finite number (" + infra::format_real(*x) + ")";
    if (*x < span.lo || *x > span.hi)
        return std::string(span.key) + " " + infra::format_real(*x) + " lies outside " +
               infra::format_general(span.lo, 6) + " to " + infra::format_general(span.hi, 6) + span.unit;
    return std::nullopt;
}

std::optional<std::string> record_misfit(const Json& rec) {
    for (auto it = rec.begin(); it != rec.end(); ++it) {
        const std::string& key = it.key();
        // Keys match exactly, including case, so "kh" and "Kh" need a row each. A key found in
        // neither table is not checked.
        for (const Span& span : kSpans)
            if (key == span.key) {
                if (auto why = misfit(span, *it)) return why;
            }
        for (const PairSpan& pairs : kPairSpans) {
            if (key != pairs.key || !it->is_array()) continue;
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& row = (*it)[i];
                // Rows that are no pair are passed over but still counted, so the point number in
                // the message is the row's place in the list, as in bh_curve_problem.
                if (!row.is_array() || row.size() < 2) continue;
                for (const auto& [span, entry] : {std::pair(pairs.first, 0), std::pair(pairs.second, 1)})
                    if (auto why = misfit(span, row[entry]))
                        return std::string(pairs.key) + " point " + std::to_string(i + 1) + ": " + *why;
            }
        }
    }
    return std::nullopt;
}

// Each warning once per process: the pages read the library at every rebuild.
void log_new_warnings(const std::string& path, const std::vector<std::string>& warnings) {
    static std::mutex mutex;
    // The path is part of the entry, so the same warning is logged again for a library in another
    // folder.
    static std::set<std::string> seen;
    std::lock_guard lock(mutex);
    for (const std::string& w : warnings)
        if (seen.insert(path + '\n' + w).second)
            infra::get_logger("materials").warning("material_lib.json: " + w + " The solver will refuse this curve.");
}

}  // namespace

std::vector<std::string> curve_warnings(const Json& lib) {
    std::vector<std::string> out;
    if (!lib.is_object()) return out;
    // Winding records are left out because bh_curve_problem has rules for these two categories
    // only.
    for (const char* category : {"steel", "magnet"}) {
        auto list = lib.find(category);
        if (list == lib.end() || !list->is_array()) continue;
        for (const Json& rec : *list) {
            if (!rec.is_object()) continue;
            auto type = rec.find("bh_curve_type");
            if (type == rec.end() || *type != "Nonlinear B-H Curve") continue;
            auto bh = rec.find("bh_data");
            if (bh == rec.end()) continue;
            std::optional<std::string> problem;
            try {
                problem = bh_curve_problem(*bh, category);
            } catch (const std::invalid_argument& e) {
                // An object in place of a row makes bh_curve_problem throw. Turning that into this
                // record's warning lets the other records be checked; uncaught, it would make
                // load_material_lib_checked report the whole library as failed.
                problem = e.what();
            }
            if (!problem) continue;
            auto name = rec.find("name");
            // A missing or non-text name does not suppress the warning; the record is shown as
            // "?".
            const std::string shown = name != rec.end() && name->is_string() ? name->get<std::string>() : "?";
            out.push_back(std::string(category) + " '" + fem::text::excerpt(shown) + "': " + *problem);
        }
    }
    return out;
}

std::optional<std::string> number_problem(const Json& lib) {
    if (!lib.is_object()) return std::nullopt;
    for (const char* category : {"steel", "magnet", "winding"}) {
        auto list = lib.find(category);
        if (list == lib.end() || !list->is_array()) continue;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& rec = (*list)[i];
            if (!rec.is_object()) continue;
            // The search ends at the first record with a misfit, so one call reports one problem
            // even when there are several.
            const auto why = record_misfit(rec);
            if (!why) continue;
            auto name = rec.find("name");
            // A record without a text name is identified by its place in the list, counted from 1.
            const std::string shown = name != rec.end() && name->is_string() ? "'" + fem::text::excerpt(name->get_ref<const std::string&>()) + "'"
                                                                            : "record " + std::to_string(i + 1);
            return "material_lib.json: " + std::string(category) + " " + shown + ": " + *why;
        }
    }
    return std::nullopt;
}

std::string resource_folder() {
    {
        std::lock_guard lock(g_folder_mutex);
        // Returns a copy made while the lock is held, so a set_resource_folder on another thread
        // cannot change it under the caller.
        if (!g_folder_override.empty()) return g_folder_override;
    }
    return executable_folder();
}

void set_resource_folder(std::string folder) {
    std::lock_guard lock(g_folder_mutex);
    // Setting an empty text brings back the executable's folder.
    g_folder_override = std::move(folder);
}

std::string resource_path(std::initializer_list<std::string_view> parts) {
    std::string out = resource_folder();
    for (std::string_view part : parts) {
        // Adds a slash only where one is lacking, so "/data" and "/data/" both give
        // "/data/material_lib.json".
        if (out.empty() || out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

std::string get_material_lib_path() { return resource_path("material_lib.json"); }

Json empty_material_lib() {
    Json lib = Json::object();
    lib["steel"] = Json::array();
    lib["magnet"] = Json::array();
    lib["winding"] = Json::array();
    return lib;
}

namespace detail {

std::string read_file_bytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(errno_text(errno, path));
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal may interrupt a read before any data arrive; that is no failure, and the
            // read is repeated.
            if (errno == EINTR) continue;
            // Saved before close, which may overwrite errno.
            int code = errno;
            ::close(fd);
            throw std::runtime_error(errno_text(code, path));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

// Both ways of parsing below end here, so a value outside its span is refused whatever the file's
// encoding.
Json checked(Json lib) {
    if (auto why = number_problem(lib)) throw LibraryValueError(*why);
    return lib;
}

}  // namespace

Json parse_library_bytes(std::string_view bytes, bool blank_is_empty) {
    // Decided before the UTF-8 check, which would refuse a UTF-16 mark as an invalid byte.
    if (wide_encoding(bytes)) return checked(infra::read_json(bytes, infra::JsonEncoding::Detect));
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Checks the whole text before parsing, so the message can name the bad byte and its position.
    // A UTF-8 mark has been removed by then and is not counted in that position.
    for (std::size_t i = 0; i < bytes.size();) {
        auto [cp, len] = infra::detail::decode_utf8(bytes, i);
        if (cp < 0)
            throw LibraryDecodeError("material_lib.json is not valid UTF-8: invalid byte 0x" +
                                     [](unsigned char c) {
                                         // Each half of the byte picks one hex digit: 0xC3 gives
                                         // 'c' and '3'. The parameter is unsigned because a
                                         // negative char would shift to a negative index.
                                         const char* hex = "0123456789abcdef";
                                         return std::string{hex[c >> 4], hex[c & 15]};
                                     }(static_cast<unsigned char>(bytes[i])) +
                                     " at position " + std::to_string(i));
        i += len;
    }
    // Without the flag, a file of nothing but blanks goes on to the JSON reader like any other
    // text.
    if (blank_is_empty && blank(bytes)) return empty_material_lib();
    return checked(infra::read_json(bytes, infra::JsonEncoding::Utf8));
}

}  // namespace detail

LibraryLoad load_material_lib_checked() {
    const std::string path = get_material_lib_path();
    LibraryLoad out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A path that does not exist, or that runs through something that is no folder, counts as
        // a missing library; other errors, such as a denied search permission, count as a failure.
        if (errno == ENOENT || errno == ENOTDIR) {
            out.state = LibraryState::Missing;
        } else {
            out.state = LibraryState::Failed;
            out.reason = errno_text(errno, path);
        }
        out.lib = empty_material_lib();
        return out;
    }
    try {
        Json lib = detail::parse_library_bytes(detail::read_file_bytes(path));
        // Text can be valid JSON and still be no library, such as a bare list.
        if (!lib.is_object()) {
            out.state = LibraryState::Failed;
            out.reason = "the top level of material_lib.json is not an object";
            out.lib = empty_material_lib();
            return out;
        }
        out.state = LibraryState::Loaded;
        out.lib = std::move(lib);
        // Read from out.lib, because `lib` has just been moved from.
        out.warnings = curve_warnings(out.lib);
        log_new_warnings(path, out.warnings);
    } catch (const std::exception& e) {
        // Errors from reading, decoding, parsing and the number check all arrive here. The library
        // is emptied again because it may already have been filled when the exception came.
        out.state = LibraryState::Failed;
        out.reason = e.what();
        out.lib = empty_material_lib();
    }
    return out;
}

// Drops the state and the reason, so the caller cannot tell a missing or failed library from an
// empty one.
Json load_material_lib() { return load_material_lib_checked().lib; }

std::string library_not_loaded_text(std::string_view reason) {
    return "material_lib.json could not be read, so it will not be changed:\n" + std::string(reason);
}

// The bare reason is kept beside the full sentence that what() returns.
LibraryNotLoadedError::LibraryNotLoadedError(const std::string& reason)
    : std::runtime_error(library_not_loaded_text(reason)), reason_(reason) {}

void save_material_lib(const Json& lib) {
    const std::string path = get_material_lib_path();
    // What would be refused when read back is not written.
    if (auto why = number_problem(lib)) throw LibraryValueError(*why);
    // The text is complete before the stored file is touched, so an error while writing the JSON
    // leaves that file as it was.
    const std::string text = infra::write_json(lib, 2);
    // Whatever the caller holds, a file that fails to load is the user's data: keep it.
    LibraryLoad current = load_material_lib_checked();
    if (current.failed()) throw LibraryNotLoadedError(current.reason);
    struct stat st {};
    // A file that does not exist yet has no mode to respect, and these tests are skipped.
    if (::stat(path.c_str(), &st) == 0) {
        // The rename would get round a read-only file (and root passes every access test),
        // so the mode itself is the rule.
        if ((st.st_mode & S_IWUSR) == 0) throw std::runtime_error(errno_text(EACCES, path));
        // The mode test looks only at the owner's bit; this one also catches a file the user may
        // not write or a read-only file system.
        if (::access(path.c_str(), W_OK) != 0) throw std::runtime_error(errno_text(errno, path));
    }
    int code = 0;
    if (!infra::replace_file(path, text, &code)) throw std::runtime_error(errno_text(code, path));
}

// Names keep the order of the library, duplicates included. Records without a text name are left
// out, so a position in the result need not be the record's position in the list.
std::vector<std::string> material_names(const Json& lib, std::string_view category) {
    std::vector<std::string> names;
    if (!lib.is_object()) return names;
    auto it = lib.find(std::string(category));
    if (it == lib.end() || !it->is_array()) return names;
    for (const Json& rec : *it) {
        if (!rec.is_object()) continue;
        auto n = rec.find("name");
        if (n == rec.end() || !n->is_string()) continue;
        names.push_back(n->get<std::string>());
    }
    return names;
}

}  // namespace materials
