#pragma once
// The material library file, material_lib.json, as the user-interface side sees it:
// one file in the resource folder, read whole and written whole.
//
// The resource folder is the executable's folder (from /proc/self/exe), worked out once;
// set_resource_folder replaces it (tests point it at a temporary folder). Worker
// processes are copies of the same executable and so find the same file.
//
// Loading never throws: a missing or unreadable file gives the empty library. The
// checked load also tells why, and a library that failed to load must not be saved
// over (save_material_lib itself refuses, with LibraryNotLoadedError).
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace materials {

// The folder every resource path starts from; the executable's folder unless set.
std::string resource_folder();
// Replaces the resource folder; an empty text goes back to the executable's folder.
// Meant for start-up and tests, before other threads read it.
void set_resource_folder(std::string folder);

// The resource folder joined with `parts`, in order, with "/".
std::string resource_path(std::initializer_list<std::string_view> parts = {});
template <class... Parts>
std::string resource_path(const Parts&... parts) {
    return resource_path({std::string_view(parts)...});
}

// <resource folder>/material_lib.json, computed at every call.
std::string get_material_lib_path();

// A new object with empty "steel", "magnet" and "winding" lists.
Json empty_material_lib();

enum class LibraryState {
    Loaded,   // read and parsed; an empty or blank file loads as the empty library
    Missing,  // no file: the empty library, and a save creates the file
    Failed,   // the file exists but cannot be read, decoded or parsed, is not an object, or
              // holds a number number_problem refuses
};

struct LibraryLoad {
    LibraryState state = LibraryState::Missing;
    Json lib;            // the parsed object, or the empty library
    std::string reason;  // why it failed; empty otherwise
    // Stored nonlinear curves the solver would refuse, one line each ("steel 'X': Point 2:
    // ..."); the records stay as they are.
    std::vector<std::string> warnings;
    bool failed() const { return state == LibraryState::Failed; }
};

// The curve warnings of a library object, in file order.
std::vector<std::string> curve_warnings(const Json& lib);

// The first number of a steel, magnet or winding record that is not finite or lies
// outside the span its field allows, wide of any real material (a density of 0 to 100,000
// kg/m3, a conductivity within 10,000 MS/m either way, B-H points within 100 T and 1e10
// A/m, ...), as "material_lib.json: steel 'M-19': density 1e+30 lies outside 0 to 100000
// kg/m3"; none when every number fits. Null, texts that are no number and keys the system
// does not read are not looked at.
std::optional<std::string> number_problem(const Json& lib);

// Reads the file at get_material_lib_path() afresh. Never throws. Each curve warning goes
// to the log as a WARNING the first time this process meets it.
LibraryLoad load_material_lib_checked();
// The library of the checked load: the parsed object, or the empty library.
Json load_material_lib();

// Refusal shown when a save would replace a library that failed to load.
inline constexpr std::string_view kLibraryNotLoadedTitle = "Library Not Loaded";
// "material_lib.json could not be read, so it will not be changed:", a line break, `reason`.
std::string library_not_loaded_text(std::string_view reason);

class LibraryNotLoadedError : public std::runtime_error {
public:
    explicit LibraryNotLoadedError(const std::string& reason);
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Writes `lib` whole over get_material_lib_path() in the library layout, atomically:
// a temporary file in the same folder takes the old file's mode and is renamed over it.
// Throws std::runtime_error with the reason ("Permission denied" for a file the user may
// not write or whose mode lacks the owner's write bit) and LibraryNotLoadedError when
// the file on disk fails to load, and LibraryValueError when `lib` holds a number that
// number_problem refuses; the old file is then left as it was.
void save_material_lib(const Json& lib);

// The `name` of every record in lib[category], in order, duplicates kept. A missing or
// non-list member gives []; records that are not objects or lack a text name are passed over.
std::vector<std::string> material_names(const Json& lib, std::string_view category);

// The file's bytes are not valid UTF-8 (nor UTF-16/32 marked as such).
class LibraryDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record holds a number number_problem refuses; what() is its text.
class LibraryValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
// Bytes parsed as a library file: empty or blank gives the empty library (when
// `blank_is_empty`; else the reader's "Expecting value" error);
// UTF-8 (with or without a byte-order mark) and UTF-16/32 are read. Throws
// LibraryDecodeError for bytes that are not UTF-8, infra::JsonParseError for text that
// is not JSON, LibraryValueError for a number number_problem refuses.
Json parse_library_bytes(std::string_view bytes, bool blank_is_empty = true);
// Whole contents of a regular file; throws std::runtime_error with strerror's text.
std::string read_file_bytes(const std::string& path);
}  // namespace detail

}  // namespace materials
