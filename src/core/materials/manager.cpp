/*
 * Looks materials up by name in the library file and defines them in a solver document. A lookup
 * picks the file, reads and parses it afresh, and takes the first record whose name matches. To
 * define a material, prepare turns its record into a Definition and does the record checks, and
 * only then does send issue the commands, so a refused record leaves no half-made material behind.
 * load_material_femm joins the two halves but asks the solver's own library first.
 */
#include "core/materials/manager.hpp"

#include <QString>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/bh.hpp"
#include "core/materials/library.hpp"
#include "fem/text/excerpt.hpp"

namespace materials {

namespace {

// The order decides between duplicates: a name held by both a steel and a magnet record resolves
// to the steel one.
constexpr std::array<const char*, 3> kCategories{"steel", "magnet", "winding"};

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string stripped(std::string_view s) { return qstr(s).trimmed().toStdString(); }
std::string folded(std::string_view s) { return qstr(s).trimmed().toLower().toStdString(); }

// The records of the three lists in lookup order, each with a text name. Lists that are
// not lists count as empty; records that are not objects or lack a text name are passed
// over (and stay in the file untouched).
template <class Fn>
const Json* first_record(const Json& lib, Fn matches) {
    // The pointer returned points into `lib`, so callers keep `lib` alive until they have copied
    // or read the record.
    if (!lib.is_object()) return nullptr;
    for (const char* cat : kCategories) {
        auto it = lib.find(cat);
        if (it == lib.end() || !it->is_array()) continue;
        for (const Json& rec : *it) {
            if (!rec.is_object()) continue;
            auto n = rec.find("name");
            if (n == rec.end() || !n->is_string()) continue;
            if (matches(n->get_ref<const std::string&>())) return &rec;
        }
    }
    return nullptr;
}

// What add_material_to_femm sends, worked out and checked before the first command.
struct Definition {
    std::string name;
    std::vector<double> properties;  // the 13 values after the name
    bool curve = false;
    std::vector<BHPoint> points;
};

class RecordReader {
public:
    RecordReader(const Json& mat, const std::string& name) : mat_(mat), name_(name) {}

    // The key's value, or `fallback` when it is absent, null, zero, false or an empty text.
    double get(const char* key, double fallback) const {
        // Only the number branch treats zero as missing: a lam_fill_factor of 0 with fallback 1.0
        // gives 1.0, while a zero parsed from a text is kept. True counts as 1.0, and an empty
        // list or object gives the fallback.
        auto it = mat_.find(key);
        if (it == mat_.end() || it->is_null()) return fallback;
        std::optional<double> v;
        if (it->is_boolean()) {
            if (!it->get<bool>()) return fallback;
            v = 1.0;
        } else if (it->is_number()) {
            v = it->get<double>();
            if (*v == 0.0) return fallback;
        } else if (it->is_string()) {
            if (it->get_ref<const std::string&>().empty()) return fallback;
            v = parse_number_text(it->get_ref<const std::string&>());
        } else if (it->empty()) {
            return fallback;
        }
        // `v` is still unset for a text that did not parse and for a list or object with content.
        if (!v) throw std::invalid_argument("Material '" + fem::text::excerpt(name_) + "': " + key + " is not a number.");
        return finite(key, *v);
    }

    double finite(const char* key, double v) const {
        if (!std::isfinite(v)) throw std::invalid_argument("Material '" + fem::text::excerpt(name_) + "': " + key + " is not a finite number.");
        return v;
    }

private:
    // References, not copies: the record and the name must outlive the reader.
    const Json& mat_;
    const std::string& name_;
};

std::string text_member(const Json& mat, const char* key) {
    auto it = mat.find(key);
    if (it == mat.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    return infra::plain_form(*it);
}

Definition prepare(const Json& mat, std::optional<std::string_view> requested) {
    if (!mat.is_object()) throw std::invalid_argument("a material record must be an object, not " + infra::quoted_excerpt(mat));
    Definition d;
    // A requested name wins, and the record's own name is then neither read nor checked.
    if (requested) {
        d.name = std::string(*requested);
    } else {
        auto n = mat.find("name");
        if (n != mat.end() && !n->is_string())
            throw std::invalid_argument("material record name " + infra::quoted_excerpt(*n) + " is not a text");
        d.name = text_member(mat, "name");
    }
    const std::string category = text_member(mat, "type");
    const bool nonlinear = text_member(mat, "bh_curve_type") == "Nonlinear B-H Curve";
    RecordReader r(mat, d.name);
    auto& p = d.properties;
    // Named so that it outlives the reference `bh`, which binds to it when the record has no
    // bh_data.
    const Json no_points = Json::array();
    auto bh_it = mat.find("bh_data");
    const Json& bh = bh_it == mat.end() ? no_points : *bh_it;

    if (category == "steel") {
        // With a curve, both permeabilities go out as 0 and ux and uy are not read, so an unusable
        // value there does not refuse the record.
        const double mu_x = nonlinear ? 0.0 : r.get("ux", 1.0);
        const double mu_y = nonlinear ? 0.0 : r.get("uy", 1.0);
        const double cond = r.get("conductivity", 0.0);
        const double lam_d = r.get("lam_thickness", 0.0);
        const double fill = r.get("lam_fill_factor", 1.0);
        p = {mu_x, mu_y, 0, 0, cond, lam_d, 0, fill, 0, 0, 0, 0, 0};
        if (nonlinear) {
            d.curve = true;
            d.points = _clean_bh_data(bh);
        }
    } else if (category == "magnet") {
        const double mu_x = nonlinear ? 0.0 : r.get("ux", 1.0);
        const double mu_y = nonlinear ? 0.0 : r.get("uy", 1.0);
        const double hc = r.get("Hc", 0.0);
        const double cond = r.get("conductivity", 0.0);
        p = {mu_x, mu_y, hc, 0, cond, 0, 0, 1, 0, 0, 0, 0, 0};
        if (nonlinear) {
            d.curve = true;
            // Innermost first: the record's curve is shifted by `hc`, then reversed, then cleaned.
            // `hc` must therefore be read before this point, and a bad Hc throws before the curve
            // is touched.
            d.points = _clean_bh_data_magnet(reverse_bh(shift_magnet_bh(bh, hc)));
        }
    } else if (category == "winding") {
        // A winding never gets a curve: even with a nonlinear bh_curve_type, `curve` stays false
        // and ux and uy are read as usual.
        const double mu_x = r.get("ux", 1.0);
        const double mu_y = r.get("uy", 1.0);
        const double cond = r.get("conductivity", 0.0);
        p = {mu_x, mu_y, 0, 0, cond, 0, 0, 1, 3, 0, 0, 0, 0};
    } else {
        throw UnknownCategoryError("Unknown material category '" + fem::text::excerpt(category) + "' for material '" + fem::text::excerpt(d.name) +
                                   "'. Expected 'steel', 'magnet', or 'winding'.");
    }
    // These are the points as they will be sent, after cleaning and any shift. The curve check
    // below judges the record's own bh_data instead, so it does not depend on what cleaning
    // changed.
    for (const BHPoint& pt : d.points) {
        r.finite("bh_data", pt.b);
        r.finite("bh_data", pt.h);
    }
    // A curve the solver would have to repair (or would fit backwards) is refused whole.
    if (d.curve)
        if (const auto problem = bh_curve_problem(bh, category))
            throw std::invalid_argument("Material '" + fem::text::excerpt(d.name) + "': B-H curve: " + *problem);
    return d;
}

// The material is added before its points, which refer to it by name, and old points are cleared
// before the new ones go in. A solver error escapes with the earlier commands already sent.
void send(femm::FemmClient& client, const Definition& d) {
    client.mi_addmaterial(d.name, d.properties);
    if (!d.curve) return;
    client.mi_clearbhpoints(d.name);
    for (const BHPoint& pt : d.points) client.mi_addbhpoint(d.name, pt.b, pt.h);
}

}  // namespace

LibraryNotFoundError::LibraryNotFoundError(const std::string& path)
    : std::runtime_error("material_lib.json not found. Searched near:\n  " + path +
                         "\nMake sure the file is distributed alongside the application."),
      path_(path) {}

std::string _get_lib_path() {
    // The dialogs' file first, so a stray copy elsewhere cannot hide the user's edits.
    const std::string own = get_material_lib_path();
    for (const std::string& candidate : {own, resource_path("femm_scripts", "geometry_scripts", "material_lib.json"),
                                         resource_path("GUI", "material_lib.json")}) {
        std::error_code ec;
        // The error_code form gives false instead of throwing when a candidate cannot be examined,
        // so the search moves on to the next.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return own;
}

Json _load_lib() {
    const std::string path = _get_lib_path();
    std::string bytes;
    try {
        bytes = detail::read_file_bytes(path);
    } catch (const std::runtime_error&) {
        // A missing and an unreadable file are caught as the same error type, so existence is
        // tested afterwards to tell them apart; the rethrow keeps the reading error's own reason.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) throw LibraryNotFoundError(path);
        throw;
    }
    try {
        // With false, an empty or blank file is a JSON error here instead of the empty library, so
        // a lookup does not report it as a missing material.
        return detail::parse_library_bytes(bytes, false);
    } catch (const infra::JsonParseError& e) {
        throw LibraryJsonError(std::string("material_lib.json is not valid JSON: ") + e.what());
    }
}

Json _find_material(std::string_view name) {
    const Json lib = _load_lib();
    const std::string want = stripped(name);
    const Json* rec = first_record(lib, [&](const std::string& n) { return stripped(n) == want; });
    return rec ? *rec : Json(nullptr);
}

double get_material_density(std::string_view mat_name, double def) {
    if (mat_name.empty()) return def;
    Json lib;
    try {
        lib = _load_lib();
    } catch (const std::exception&) {
        return def;
    }
    // Case is ignored here, unlike in _find_material: "m-19 steel" finds "M-19 Steel".
    const std::string want = folded(mat_name);
    const Json* rec = first_record(lib, [&](const std::string& n) { return folded(n) == want; });
    if (!rec) return def;
    auto it = rec->find("density");
    if (it == rec->end()) return def;
    return number_of(*it).value_or(def);
}

void load_material_femm(std::string_view name) { load_material_femm(femm::default_client(), name); }

void load_material_femm(femm::FemmClient& client, std::string_view name) {
    // A name the connection would refuse is the caller's fault, not "not in the solver's
    // library": let the refusal out before anything is sent.
    const std::array<femm::Arg, 1> arg{femm::Arg(name)};
    // The formatted command is dropped; the call is made for its throw and stands outside the try
    // below, so that no handler there can swallow it.
    femm::format_command("mi_getmaterial", arg);
    try {
        client.mi_getmaterial(name);
        return;
    } catch (const femm::FemmError&) {
        // Not in the solver's library (or no answer): the library file decides.
    }
    // The lookup strips the name but the definition keeps it as given: " Copper " finds the record
    // "Copper" and is defined as " Copper ".
    const Json rec = _find_material(name);
    if (rec.is_null())
        throw MaterialNotFoundError("Material '" + fem::text::excerpt(name) +
                                    "' was not found in FEMM's material library or in material_lib.json.\n"
                                    "Please add it via the 'Add New Material' button in Page 2.");
    // Checked before the old definition goes, so a bad record leaves the document as it was.
    const Definition d = prepare(rec, name);
    try {
        client.mi_deletematerial(name);
    } catch (const femm::FemmError&) {
        // Nothing of that name in the document yet.
    }
    send(client, d);
}

void add_material_to_femm(const Json& mat) { add_material_to_femm(femm::default_client(), mat); }

// Unlike load_material_femm, this deletes nothing first. prepare finishes, or throws, before send
// is entered.
void add_material_to_femm(femm::FemmClient& client, const Json& mat) { send(client, prepare(mat, std::nullopt)); }

void add_material_to_femm(femm::FemmClient& client, const Json& mat, std::string_view name) {
    send(client, prepare(mat, name));
}

}  // namespace materials
