/*
 * Supplies the induction-motor calculation with yes/no values, material records and steel loss
 * coefficients. The look-ups go through one parsed library that is loaded on first need, kept for
 * the process and guarded by a mutex. Records are handed out as shared pointers into that library,
 * so they stay valid after the cache is reset. Plain look-ups let library errors through, while
 * the loss coefficients turn them into a printed line and default values.
 */
#include "core/analytic/im/inputs.hpp"

#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/infra/json/reader.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/library.hpp"
#include "fem/text/excerpt.hpp"

namespace analytic::mec_im {

namespace {

// A function-local static is built on first use, so the lock works even when called during the
// start-up of other static objects.
std::mutex& lib_mutex() {
    static std::mutex m;
    return m;
}

// The parsed library, immutable once stored; empty until a load succeeds.
std::shared_ptr<const Json>& lib_cache() {
    // Handed out by reference so that callers can fill or clear it; they must hold lib_mutex while
    // doing so.
    static std::shared_ptr<const Json> cache;
    return cache;
}

std::string lower(std::string s) {
    // The cast to unsigned char is required, since std::tolower is undefined for negative char
    // values such as UTF-8 bytes.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Binary mode hands the bytes over unaltered, so the reader can detect the encoding itself. An
// empty file sets the fail bit on the output stream, not on `in`, and comes back as empty text.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("[MEC_IM] cannot open " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw std::runtime_error("[MEC_IM] cannot read " + path.string());
    return s.str();
}

// Returns a reference into the record or to a static text, so the result must not outlive the
// record. A record without a name counts as having an empty one, while a name of another kind is
// an error.
const Json& record_name_text(const Json& record) {
    static const Json empty = "";
    if (!record.is_object()) throw std::invalid_argument("material record is not a map: " + infra::quoted_excerpt(record));
    const Json* name = member(record, "name");
    if (!name) return empty;
    if (!name->is_string()) throw std::invalid_argument("material name is not a text: " + infra::quoted_excerpt(*name));
    return *name;
}

// The list stored under `category`; an absent category is empty.
const Json& category_list(const Json& lib, std::string_view category) {
    static const Json empty = Json::array();
    if (!lib.is_object()) throw std::invalid_argument("material library is not a map");
    const Json* list = member(lib, category);
    if (!list) return empty;
    if (!list->is_array())
        throw std::invalid_argument("material category '" + std::string(category) + "' is not a list");
    return *list;
}

}  // namespace

bool _bget(const Json& d, std::string_view key, const Json& def) {
    const Json* stored = member(d, key);
    const Json& v = stored ? *stored : def;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string()) {
        // The text is compared, not parsed as a number: "No" and "0" are false, but "0.0" and " no
        // " are true.
        const std::string s = lower(v.get<std::string>());
        return !(s == "false" || s == "0" || s == "no" || s.empty());
    }
    if (v.is_null()) return false;
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

std::shared_ptr<const Json> _load_material_lib() {
    // The lock is held through reading and parsing, so threads that arrive together wait for one
    // load instead of each parsing the file.
    std::lock_guard lock(lib_mutex());
    if (lib_cache()) return lib_cache();
    namespace fs = std::filesystem;
    const fs::path program = fs::absolute(fs::path(materials::resource_folder()));
    const fs::path candidates[] = {program / "femm_scripts" / "Simulation" / "material_lib.json",
                                   program / "GUI" / "material_lib.json", program / "material_lib.json"};
    for (const fs::path& path : candidates) {
        // The overload with an error code lets an unreachable candidate be skipped instead of
        // ending the search with an exception.
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        // The first regular file decides: if it cannot be read or parsed the exception leaves here
        // and later candidates are not tried. The cache is assigned only after a successful parse.
        auto parsed = std::make_shared<const Json>(infra::read_json(read_bytes(path), infra::JsonEncoding::Detect));
        lib_cache() = parsed;
        infra::print_line("[MEC_IM] material_lib.json loaded from: " + path.string());
        return parsed;
    }
    std::string text = "[MEC_IM] material_lib.json not found. Searched:";
    for (const fs::path& path : candidates) text += "\n  " + path.string();
    throw std::runtime_error(text);
}

// Drops the cache's own share only; pointers already given out keep the old library alive.
void reset_library_cache() {
    std::lock_guard lock(lib_mutex());
    lib_cache().reset();
}

std::shared_ptr<const Json> _find_mat(std::string_view name, std::string_view category) {
    if (name.empty()) return nullptr;
    const std::shared_ptr<const Json> lib = _load_material_lib();
    const std::string sought = stripped(name);
    // The returned pointer shares ownership of the whole library while pointing at the one record,
    // so no copy is made. The scan stops at the first match, which means a malformed record throws
    // only if it stands before that match.
    for (const Json& rec : category_list(*lib, category))
        if (stripped(record_name_text(rec).get_ref<const std::string&>()) == sought)
            return std::shared_ptr<const Json>(lib, &rec);
    return nullptr;
}

std::shared_ptr<const Json> _find_mat(const Json& name, std::string_view category) {
    if (name.is_null()) return nullptr;
    if (!name.is_string()) throw std::invalid_argument("material name is not a text: " + infra::quoted_excerpt(name));
    return _find_mat(std::string_view(name.get_ref<const std::string&>()), category);
}

double number_of(const Json& value) { return num::to_real(value); }

double record_number(const Json& record, std::string_view field, double def) {
    const Json* v = member(record, field);
    // These forms of "not given" are sorted out before the conversion, because an empty text would
    // otherwise be reported as no number.
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return def;
    double x = 0.0;
    try {
        x = number_of(*v);
    } catch (const std::invalid_argument&) {
        const Json* name = member(record, "name");
        throw std::invalid_argument("material '" + (name ? text_of(*name) : std::string()) + "': field '" +
                                    std::string(field) + "' holds " + infra::quoted_excerpt(*v) + ", which is no number");
    }
    // A stored density of 0 therefore gives the default, so this reader does not suit fields where
    // zero has a meaning of its own.
    return x == 0.0 ? def : x;
}

SteelCoeffs _get_steel_coreloss_coeffs_im(const Json& all_data, std::string_view material_key,
                                          std::string_view label) {
    const Json* stored = member(all_data, material_key);
    const Json mat_name = stored ? *stored : Json("");
    const std::string shown = text_of(mat_name);
    const std::string tag = "[MEC_IM CoreLoss " + std::string(label) + "] ";
    // Trouble with the library, the name or a coefficient ends in the catch below, which prints
    // the reason and then falls through to the default, so two lines appear. A steel that is
    // merely absent prints just the second.
    try {
        const std::shared_ptr<const Json> lib = _load_material_lib();
        if (!mat_name.is_string()) throw std::invalid_argument("material name is not a text: " + shown);
        const std::string sought = stripped(mat_name.get_ref<const std::string&>());
        for (const Json& rec : category_list(*lib, "steel")) {
            if (stripped(record_name_text(rec).get_ref<const std::string&>()) != sought) continue;
            const Json *kh = member(rec, "kh"), *kc = member(rec, "kc"), *n = member(rec, "n");
            // A record without the full model is passed over; a later one of that name may hold it.
            if (!kh || kh->is_null() || !kc || kc->is_null() || !n || n->is_null()) continue;
            infra::print_line(tag + "'" + fem::text::excerpt(shown) + "': kh=" + infra::plain_form(*kh) + ", kc=" +
                              infra::plain_form(*kc) + ", n=" + infra::plain_form(*n));
            // The three coefficients are taken as stored, so a zero stays zero, while density and
            // fill factor treat zero as not given. A coefficient that is no number throws here,
            // after its line was printed, and leads to the fallback.
            return SteelCoeffs{number_of(*kh), number_of(*kc), number_of(*n), record_number(rec, "density", 7650.0),
                               record_number(rec, "lam_fill_factor", 0.97)};
        }
    } catch (const std::exception& e) {
        infra::print_line(tag + "Could not read material_lib: " + e.what());
    }
    infra::print_line(tag + "No kh/kc/n for '" + fem::text::excerpt(shown) + "' \u2014 using M-19 fallback.");
    return kM19;
}

}  // namespace analytic::mec_im
