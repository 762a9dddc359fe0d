// The lookup builders and engines use: where the file is found, its errors, names.
#include <gtest/gtest.h>

#include "core/materials/manager.hpp"
#include "materials_fixture.hpp"

namespace {

using materials_test::ResourceFolder;
using materials_test::write_bytes;

// Wraps one steel record in a complete library text with all three categories present. The name
// goes into the JSON unescaped, so it must contain no quote or backslash.
std::string one_steel(const std::string& name) {
    return R"({"steel": [{"type": "steel", "name": ")" + name + R"("}], "magnet": [], "winding": []})";
}

using Lookup = ResourceFolder;

// Each place gets a steel with its own name, so the record that comes back proves which file was
// read, not just which path was reported.
TEST_F(Lookup, FindsTheDialogsFileFirstThenTheOtherPlaces) {
    const auto own = dir / "material_lib.json";
    const auto gui = dir / "GUI" / "material_lib.json";
    const auto scripts = dir / "femm_scripts" / "geometry_scripts" / "material_lib.json";
    struct Case {
        const char* what;
        bool own_file, own_folder, gui_file, scripts_file;
        std::filesystem::path expected;
        const char* found;  // the steel name read from the file found
    };
    // Together the cases fix the order: the resource folder itself, then geometry_scripts, then
    // GUI. The GUI copy is chosen only when neither of the others is a regular file.
    const std::vector<Case> cases = {
        {"only the resource file", true, false, false, false, own, "Own"},
        {"resource file and GUI copy: the resource file wins", true, false, true, true, own, "Own"},
        {"only the GUI copy", false, false, true, false, gui, "Gui"},
        {"only the geometry_scripts copy", false, false, false, true, scripts, "Scripts"},
        {"geometry_scripts and GUI copies", false, false, true, true, scripts, "Scripts"},
        {"a folder of that name is skipped", false, true, true, false, gui, "Gui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all accepts a file, a folder or nothing at all, so every case starts without a
        // library. A file left by the previous case could otherwise win the search.
        std::filesystem::remove_all(own);
        std::filesystem::remove_all(dir / "GUI");
        std::filesystem::remove_all(dir / "femm_scripts");
        if (c.own_file) write_bytes(own, one_steel("Own"));
        if (c.own_folder) std::filesystem::create_directories(own);
        if (c.gui_file) write_bytes(gui, one_steel("Gui"));
        if (c.scripts_file) write_bytes(scripts, one_steel("Scripts"));
        EXPECT_EQ(materials::_get_lib_path(), c.expected.string());
        EXPECT_EQ(materials::_load_lib()["steel"][0]["name"], c.found);
        EXPECT_EQ(materials::_find_material(c.found)["name"], c.found);
    }
}

TEST_F(Lookup, ErrorsNameTheProblem) {
    const std::string path = (dir / "material_lib.json").string();
    // With no library anywhere the function still returns a path, the first place searched, and
    // the error below quotes it.
    EXPECT_EQ(materials::_get_lib_path(), path);
    try {
        materials::_load_lib();
        ADD_FAILURE() << "no error without a library";
    } catch (const materials::LibraryNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "material_lib.json not found. Searched near:\n  " + path +
                                             "\nMake sure the file is distributed alongside the application.");
    }
    // The same missing file is an error for the record lookup but not for the density, which falls
    // back to its default, 7650.0 when the caller gives none.
    EXPECT_THROW(materials::_find_material("M-19 Steel"), materials::LibraryNotFoundError);
    EXPECT_EQ(materials::get_material_density("M-19 Steel"), 7650.0);

    // Three ways to be invalid: text that breaks off, an empty file, and a complete value followed
    // by more text.
    for (const std::string bad : {"{\"steel\": [", "", "{\"steel\": []} trailing"}) {
        SCOPED_TRACE(bad);
        write_bytes(path, bad);
        try {
            materials::_find_material("M-19 Steel");
            ADD_FAILURE() << "no error for invalid JSON";
        } catch (const materials::LibraryJsonError& e) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // size check after it demands that some detail follows the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("material_lib.json is not valid JSON: ", 0), 0u) << e.what();
            EXPECT_GT(std::string(e.what()).size(), std::string("material_lib.json is not valid JSON: ").size());
        }
        EXPECT_EQ(materials::get_material_density("M-19 Steel", 123.0), 123.0);
    }
    // The byte 0xFF never occurs in UTF-8, so this file fails at decoding, and that has its own
    // exception type apart from the JSON error.
    write_bytes(path, "{\"steel\": [\"\xFF\"]}");
    EXPECT_THROW(materials::_load_lib(), materials::LibraryDecodeError);
}

TEST_F(Lookup, NamesAndDensities) {
    // The string entry, the record without a name, the one with a numeric name and the magnet
    // value that is no list must all be passed over without an error, because the lookups below
    // have to get past them.
    write_bytes(dir / "material_lib.json", R"({
  "steel": [
    "not a record",
    {"type": "steel", "density": 1.0},
    {"type": "steel", "name": 19, "density": 2.0},
    {"type": "steel", "name": "M-19 Steel", "density": 7651.5},
    {"type": "steel", "name": "Zero", "density": 0.0},
    {"type": "steel", "name": "Null", "density": null},
    {"type": "steel", "name": "Absent"},
    {"type": "steel", "name": "Text", "density": " 8000.5 "},
    {"type": "steel", "name": "Words", "density": "heavy"},
    {"type": "steel", "name": "Twin", "density": 1.5},
    {"type": "steel", "name": "", "density": 5.0}
  ],
  "magnet": "not a list",
  "winding": [
    {"type": "winding", "name": "Twin", "density": 2.5},
    {"type": "winding", "name": "Copper", "density": 8890.0}
  ]
})");
    // The record lookup trims blanks but respects case, and a miss gives a null value instead of
    // an exception. The density lookup below ignores case as well.
    EXPECT_EQ(materials::_find_material(" M-19 Steel ")["name"], "M-19 Steel");
    EXPECT_TRUE(materials::_find_material("m-19 steel").is_null());
    EXPECT_TRUE(materials::_find_material("N42").is_null());
    // "Twin" exists as steel and as winding; steel is searched first, which is also why its
    // density below is 1.5 and not 2.5.
    EXPECT_EQ(materials::_find_material("Twin")["type"], "steel");
    EXPECT_EQ(materials::_find_material("Copper")["density"], 8890.0);

    struct Case {
        const char* name;
        double def;
        double expected;
    };
    // A stored 0.0 is a real answer and must not be taken for a missing one. Null, an absent key
    // and "heavy" give the caller's default, while the text " 8000.5 " is read as a number.
    const std::vector<Case> cases = {
        {"m-19 steel", 7650.0, 7651.5}, {"  M-19 STEEL ", 7650.0, 7651.5}, {"Zero", 7650.0, 0.0},
        {"Null", 1234.0, 1234.0},       {"Absent", 7600.0, 7600.0},        {"Text", 7650.0, 8000.5},
        {"Words", 8960.0, 8960.0},      {"twin", 7650.0, 1.5},             {"copper", 7650.0, 8890.0},
        {"Nothing", 42.0, 42.0},
        // An empty name is answered without reading the file, which would match the
        // record named "" (a blank name does read it).
        {"", 99.0, 99.0},               {" ", 99.0, 5.0},
    };
    for (const Case& c : cases) EXPECT_EQ(materials::get_material_density(c.name, c.def), c.expected) << c.name;
}

}  // namespace
