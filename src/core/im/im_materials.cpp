/*
 * Loads the material library and looks up steel, density and stacking data in it by name. A lookup
 * starts from default values and overwrites only what the matching record supplies, so a missing
 * library, material or entry leaves usable numbers. Wrongly typed data met on the way throws
 * instead. The library is passed in by the caller and is not cached here.
 */
#include "core/im/im_materials.hpp"

#include <QString>
#include <filesystem>
#include <stdexcept>

#include "core/im/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/materials/library.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {

// Goes through Qt for Unicode case and whitespace, so names with accented letters match in either
// case.
std::string folded(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toLower().toStdString();
}

const Json& list_of(const Json& lib, const char* key) {
    // Static because a reference to it is returned and must outlive the call.
    static const Json none = Json::array();
    if (!lib.is_object()) throw std::invalid_argument("material library is not a map of material lists");
    auto it = lib.find(key);
    if (it == lib.end() || it->is_null()) return none;
    if (!it->is_array()) throw std::invalid_argument(std::string("material library list '") + key + "' is not a list");
    return *it;
}

// The first record of lib[key] whose folded name equals `want`; null when none.
const Json* find_record(const Json& lib, const char* key, const std::string& want) {
    // The search stops at the first match, so records after it are not checked. The returned
    // pointer refers into lib and is valid only while lib is alive and unchanged.
    for (const Json& rec : list_of(lib, key)) {
        if (!rec.is_object()) throw std::invalid_argument(std::string("material record in '") + key + "' is not a map");
        std::string name;
        if (auto n = rec.find("name"); n != rec.end()) {
            if (!n->is_string()) throw std::invalid_argument("material name is not a text");
            name = n->get<std::string>();
        }
        if (folded(name) == want) return &rec;
    }
    return nullptr;
}

// The record's value under `key` as a real, or nullptr-like absence for a missing or
// null entry. A value that is no number throws.
bool member_real(const Json& rec, const char* key, double& out) {
    // On false, `out` is left untouched; callers preload it with their default and may ignore the
    // result.
    auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) return false;
    out = num::to_real(*it);
    return true;
}

bool has_entry(const Json& rec, const char* key) {
    auto it = rec.find(key);
    return it != rec.end() && !it->is_null();
}

Json read_file(const std::string& path) {
    return materials::detail::parse_library_bytes(materials::detail::read_file_bytes(path), false);
}

}  // namespace

Json _load_mat_lib() {
    namespace fs = std::filesystem;
    // With an error code, current_path returns an empty path on failure instead of throwing
    // outside the try below.
    std::error_code ec;
    const std::string candidates[] = {
        materials::get_material_lib_path(),
        (fs::current_path(ec) / "GUI" / "material_lib.json").string(),
        materials::resource_path("GUI", "material_lib.json"),
    };
    for (const std::string& path : candidates) {
        try {
            return read_file(path);
        } catch (const std::exception&) {
            // A missing or broken candidate passes to the next in silence.
        }
    }
    // A null value means no library; the lookups below answer it with their defaults.
    return Json();
}

std::string stator_steel_name(const Json& all_data) {
    const Json* steel = modelprep::find_member(all_data, "StatorSteel");
    // A blank StatorSteel falls through to the other keys. StatorMaterial, in contrast, is final
    // once present, even when blank.
    if (steel && !value_text(*steel).empty()) return value_text(*steel);
    if (const Json* m = modelprep::find_member(all_data, "StatorMaterial")) return value_text(*m);
    if (const Json* m = modelprep::find_member(all_data, "Stator_Material")) return value_text(*m);
    return {};
}

Json _get_steel_props(std::string_view mat_name, const Json& mat_lib) {
    double k_h = 0.02, k_e = 4e-05, k_exc = 0.0001, alpha = 2.0, density = 7650.0, fill = 0.97;
    const Json* rec = nullptr;
    if (!mat_name.empty() && !mat_lib.is_null()) rec = find_record(mat_lib, "steel", folded(mat_name));
    if (rec) {
        // The short keys count only when k_h is missing or null. A record with kh 0.015 and n 1.8
        // gives k_h 0.015, alpha 1.8 and k_exc 0, while k_e keeps 4e-05 if neither k_e nor kc is
        // there.
        if (!has_entry(*rec, "k_h") && has_entry(*rec, "kh")) {
            // Saved by the dialogs: kh·f·Bⁿ + kc·f²·B², no excess term.
            member_real(*rec, "kh", k_h);
            if (!member_real(*rec, "k_e", k_e)) member_real(*rec, "kc", k_e);
            // Cleared before the read, so an explicit k_exc in the record still wins.
            k_exc = 0.0;
            member_real(*rec, "k_exc", k_exc);
            if (!member_real(*rec, "alpha", alpha)) member_real(*rec, "n", alpha);
        } else {
            member_real(*rec, "k_h", k_h);
            member_real(*rec, "k_e", k_e);
            member_real(*rec, "k_exc", k_exc);
            member_real(*rec, "alpha", alpha);
        }
        member_real(*rec, "density", density);
        member_real(*rec, "lam_fill_factor", fill);
    }
    Json props = Json::object();
    props["k_h"] = k_h;
    props["k_e"] = k_e;
    props["k_exc"] = k_exc;
    props["alpha"] = alpha;
    props["density"] = density;
    props["lam_fill_factor"] = fill;
    return props;
}

double _get_mat_density(std::string_view mat_name, double def, const Json& mat_lib) {
    if (mat_lib.is_null() || mat_lib.empty() || mat_name.empty()) return def;
    const std::string want = folded(mat_name);
    // The first list holding the name decides: a steel record without a density gives `def`, even
    // if a winding record of the same name has one.
    for (const char* list : {"steel", "winding", "magnet"})
        if (const Json* rec = find_record(mat_lib, list, want)) {
            double d = def;
            member_real(*rec, "density", d);
            return d;
        }
    return def;
}

double _get_mat_lam_ff(std::string_view mat_name, const Json& mat_lib, double def) {
    if (mat_lib.is_null() || mat_lib.empty() || mat_name.empty()) return def;
    // Only steels are searched, so a name found solely among windings or magnets gives `def`.
    if (const Json* rec = find_record(mat_lib, "steel", folded(mat_name))) {
        double ff = def;
        member_real(*rec, "lam_fill_factor", ff);
        return ff;
    }
    return def;
}

}  // namespace im
