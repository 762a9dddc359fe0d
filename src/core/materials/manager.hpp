#pragma once
// MaterialManager: how builders and engines reach the material library, and the one place
// that defines a material in a solver document from its properties.
//
// Nothing is cached: every call finds the file and reads it whole, so the functions are
// safe on any thread and in worker processes while the dialogs save (saves are atomic).
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/infra/femm/client.hpp"
#include "core/infra/json/json.hpp"

namespace materials {

// "material_lib.json not found. Searched near:\n  <path>\nMake sure the file is
// distributed alongside the application."
class LibraryNotFoundError : public std::runtime_error {
public:
    explicit LibraryNotFoundError(const std::string& path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// "material_lib.json is not valid JSON: <the reader's description>"
class LibraryJsonError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A name in neither the solver's library nor the library file.
class MaterialNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record whose type is not "steel", "magnet" or "winding".
class UnknownCategoryError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The library file the lookup uses: the first regular file among
// <resource>/material_lib.json (the file the dialogs edit),
// <resource>/femm_scripts/geometry_scripts/material_lib.json and
// <resource>/GUI/material_lib.json; else <resource>/material_lib.json untested.
std::string _get_lib_path();

// The parsed file at _get_lib_path(), unchecked in shape. Throws LibraryNotFoundError,
// LibraryJsonError, LibraryDecodeError, LibraryValueError (a number out of range), or
// std::runtime_error when it cannot be read.
Json _load_lib();

// The first record of steel, magnet, winding (in that order) whose stripped name equals
// the stripped `name`, case counting; null when none. The load's errors escape.
Json _find_material(std::string_view name);

// The density (kg/m3) of the first record whose name matches stripped and in any case;
// `def` for an empty name (file unread), a library that fails to load, no match, or a
// density that is absent, null or no number. Never throws.
double get_material_density(std::string_view mat_name, double def = 7650.0);

// Makes `name` exist in the open document of the connection: the solver's own library
// first (mi_getmaterial); else the library record, defined under exactly `name` after
// mi_deletematerial. A name the connection refuses (a double quote or a control
// character) throws std::invalid_argument before anything is sent. A name in neither
// place throws MaterialNotFoundError; lookup and definition errors propagate.
void load_material_femm(std::string_view name);
void load_material_femm(femm::FemmClient& client, std::string_view name);

// Defines `mat` in the open document under its `name`. Throws UnknownCategoryError for a
// category other than the three and std::invalid_argument for a value that is no number or
// not finite, both before anything is sent; solver errors propagate.
void add_material_to_femm(const Json& mat);
void add_material_to_femm(femm::FemmClient& client, const Json& mat);
// The same under the name given, which every command carries.
void add_material_to_femm(femm::FemmClient& client, const Json& mat, std::string_view name);

}  // namespace materials
