// The library file as the dialogs use it: layout, load states, atomic saves.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "materials_fixture.hpp"
#include "support/checkout_paths.hpp"

namespace {

using materials::LibraryState;
using materials_test::read_bytes;
using materials_test::ResourceFolder;

const std::string kData = checkout::test_data_dir().string() + "/materials/";
// The start of the refusal text shown for a library that failed to load; the reason follows on the
// next line.
const std::string kRefusalStart = "material_lib.json could not be read, so it will not be changed:";

using LibraryFile = ResourceFolder;

// The path helpers follow the override as soon as it is set, and an empty override brings back the
// default folder.
TEST_F(LibraryFile, PathsFollowTheResourceFolder) {
    EXPECT_EQ(materials::get_material_lib_path(), (dir / "material_lib.json").string());
    EXPECT_EQ(materials::resource_path("Images", "Page2"), (dir / "Images" / "Page2").string());
    materials::set_resource_folder({});
    // Without an override: the folder of the running executable.
    EXPECT_EQ(materials::resource_folder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

// The saved bytes are compared with a golden file rather than with the input, because a save
// writes its own layout. Comparing bytes instead of parsed values also catches a change of key
// order, or an integer that turned into a floating-point number.
TEST_F(LibraryFile, LoadAndSaveKeepOrderKindsAndExtrasByteForByte) {
    write_lib(read_bytes(kData + "roundtrip_in.json"));
    auto load = materials::load_material_lib_checked();
    ASSERT_EQ(load.state, LibraryState::Loaded) << load.reason;
    materials::save_material_lib(load.lib);
    EXPECT_EQ(read_bytes(lib_file()), read_bytes(kData + "roundtrip_golden.json"));

    const Json lib = materials::load_material_lib();
    EXPECT_EQ(lib["steel"][0]["name"], "\u00b5-Steel \U0001F600");
    // Two records may share a name, and the list then holds it twice instead of merging them.
    EXPECT_EQ(materials::material_names(lib, "magnet"), (std::vector<std::string>{"N-test", "N-test"}));
    EXPECT_EQ(materials::material_names(lib, "steel"), (std::vector<std::string>{"\u00b5-Steel \U0001F600"}));
    EXPECT_TRUE(materials::material_names(lib, "winding").empty());

    // A category that is absent altogether counts as empty, like one of the wrong kind.
    const Json only_steel = Json::parse(R"({"steel": [{"type": "steel", "name": "A"}]})");
    EXPECT_TRUE(materials::material_names(only_steel, "magnet").empty());
    // Wrong kinds count as empty; unnamed records are passed over.
    const Json odd = Json::parse(R"({"steel": {"name": "A"}, "magnet": [1, {"name": 2}, {"name": "B"}, {}]})");
    EXPECT_TRUE(materials::material_names(odd, "steel").empty());
    EXPECT_EQ(materials::material_names(odd, "magnet"), std::vector<std::string>{"B"});
}

// Puts a zero byte after each character, so "{" becomes 7B 00. That is right for ASCII input only.
// No byte-order mark is written, so the loader has to recognise the encoding from the zero bytes.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// Separates the files that may be overwritten from those that may not. An empty or blank file
// counts as Loaded with an empty library, and a save over it goes through. A file that cannot be
// understood is Failed: it also yields the empty library, but with a reason, and saving is
// refused.
TEST_F(LibraryFile, LoadStates) {
    const Json empty = materials::empty_material_lib();
    struct Case {
        const char* what;
        std::string bytes;
        LibraryState state;
        const char* first_steel;  // nullptr: the empty library
    };
    const std::vector<Case> cases = {
        {"empty file", "", LibraryState::Loaded, nullptr},
        {"blanks", " \n\t \r\n", LibraryState::Loaded, nullptr},
        {"byte-order mark", "\xEF\xBB\xBF{\"steel\": [{\"name\": \"S\"}]}", LibraryState::Loaded, "S"},
        {"UTF-16LE", utf16le(R"({"steel": [{"name": "W"}]})"), LibraryState::Loaded, "W"},
        {"broken JSON", "{\"steel\": [", LibraryState::Failed, nullptr},
        {"invalid UTF-8", "{\"steel\": [], \"x\": \"\xFF\"}", LibraryState::Failed, nullptr},
        {"invalid UTF-8 outside a text", "{\"steel\": []}\xC3", LibraryState::Failed, nullptr},
        {"top-level list", "[]", LibraryState::Failed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_lib(c.bytes);
        auto load = materials::load_material_lib_checked();
        EXPECT_EQ(load.state, c.state);
        if (c.first_steel) {
            EXPECT_EQ(load.lib["steel"][0]["name"], c.first_steel);
        } else {
            EXPECT_EQ(load.lib, empty);
        }
        // The unchecked load gives the same library in each state, the empty one for a damaged
        // file, and does not throw.
        EXPECT_EQ(materials::load_material_lib(), load.lib);
        if (c.state == LibraryState::Failed) {
            EXPECT_FALSE(load.reason.empty());
            // rfind with position 0 matches only at the start, so this tests for a prefix.
            EXPECT_EQ(materials::library_not_loaded_text(load.reason).rfind(kRefusalStart + "\n", 0), 0u);
            // The file is the user's: a save refuses and leaves it alone.
            EXPECT_THROW(materials::save_material_lib(empty), materials::LibraryNotLoadedError);
            EXPECT_EQ(read_bytes(lib_file()), c.bytes);
        } else {
            EXPECT_TRUE(load.reason.empty());
            EXPECT_NO_THROW(materials::save_material_lib(load.lib));
        }
    }
    EXPECT_EQ(materials::kLibraryNotLoadedTitle, "Library Not Loaded");
}

// Missing is kept apart from Failed: there is nothing to lose, so the first save is allowed and
// creates the file.
TEST_F(LibraryFile, MissingFileLoadsEmptyAndASaveCreatesIt) {
    auto load = materials::load_material_lib_checked();
    EXPECT_EQ(load.state, LibraryState::Missing);
    EXPECT_EQ(load.lib, materials::empty_material_lib());
    // Each load hands out a fresh object.
    load.lib["steel"].push_back({{"type", "steel"}, {"name", "New"}});
    EXPECT_TRUE(materials::load_material_lib()["steel"].empty());
    materials::save_material_lib(load.lib);
    auto again = materials::load_material_lib_checked();
    EXPECT_EQ(again.state, LibraryState::Loaded);
    EXPECT_EQ(materials::material_names(again.lib, "steel"), std::vector<std::string>{"New"});
}

TEST_F(LibraryFile, ReadOnlyLibraryStaysAsItWas) {
    const std::string before = "{\n  \"steel\": []\n}";
    write_lib(before);
    // Replacing a file by rename needs write permission on the folder, not on the file. The save
    // therefore has to respect the read-only mode by itself, or the rename would quietly replace
    // the file.
    ASSERT_EQ(::chmod(lib_file().c_str(), 0444), 0);
    Json lib = materials::load_material_lib();
    lib["steel"].push_back({{"type", "steel"}, {"name", "X"}});
    try {
        materials::save_material_lib(lib);
        ADD_FAILURE() << "the save went through";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    struct stat st {};
    ASSERT_EQ(::stat(lib_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(read_bytes(lib_file()), before);
    std::vector<std::string> left;
    // The folder must hold nothing but the library, so a refused save may not leave a temporary
    // file behind.
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"material_lib.json"});
}

// A newly created file takes its mode from the umask, so a save that swaps in a new file has to
// carry over the old mode, here 0640.
TEST_F(LibraryFile, SaveKeepsTheFileMode) {
    write_lib("{}");
    ASSERT_EQ(::chmod(lib_file().c_str(), 0640), 0);
    materials::save_material_lib(materials::empty_material_lib());
    struct stat st {};
    ASSERT_EQ(::stat(lib_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(materials::load_material_lib(), materials::empty_material_lib());
}

TEST_F(LibraryFile, ReadersNeverSeeAPartialFileWhileOneThreadSaves) {
    // Big enough that a truncate-and-write save would be caught half-way.
    auto library = [](int version) {
        Json lib = materials::empty_material_lib();
        for (int i = 0; i < 60; ++i) {
            Json bh = Json::array();
            // The version is added to each H, so consecutive saves differ in content but not in
            // the number of records, which is what the readers check.
            for (int k = 0; k < 40; ++k) bh.push_back({0.05 * k, 10.0 * k * k + version});
            std::string name = std::to_string(i);
            name.insert(name.begin(), 'S');
            lib["steel"].push_back({{"type", "steel"}, {"name", name}, {"bh_data", bh}});
        }
        return lib;
    };
    materials::save_material_lib(library(0));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    // Each reader writes only its own slot and the vector does not grow, so plain integers are
    // enough; they are read after the joins. The failure counter is shared by the readers and has
    // to be atomic.
    std::vector<int> loads(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // The readers stop at the flag; the count is an upper limit in case it is set late.
            for (int i = 0; i < 200000 && !done.load(); ++i) {
                try {
                    // _load_lib throws on a file it cannot use, where load_material_lib would
                    // return an empty library, so a half-written file reaches the failure counter
                    // as an exception.
                    Json lib = materials::_load_lib();
                    if (lib["steel"].size() != 60) ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
                ++loads[t];
            }
        });
    // Alternates between the two versions while the readers are running.
    for (int i = 1; i <= 200; ++i) materials::save_material_lib(library(i % 2));
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(failures.load(), 0);
    // A reader that never completed a pass would make the zero failures meaningless.
    for (int n : loads) EXPECT_GT(n, 0);
}

}  // namespace

namespace {

// Keeps the log lines in memory. Each one is copied into a string, because the view it arrives as
// may not outlive the call.
struct CapturedLog : infra::LogSink {
    std::vector<std::string> lines;
    void write(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace

// A curve the solver would refuse gives a warning but does not stop the load. The record "Linear"
// holds the same bad points as "Back" and is not reported, since its curve is not used. Both loads
// return the two warnings, while the log receives each only once.
TEST_F(LibraryFile, StoredCurvesTheSolverWouldRefuseAreNamedOnceInTheLog) {
    write_lib(R"({"steel": [
  {"type": "steel", "name": "Good", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[0, 0], [1, 100], [1.5, 900]]},
  {"type": "steel", "name": "Back", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[1.0, 100], [0.8, 200]]},
  {"type": "steel", "name": "Linear", "bh_curve_type": "Linear B-H Curve", "bh_data": [[1.0, 100], [0.8, 200]]}],
 "magnet": [{"type": "magnet", "name": "Up", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[0, 0], [1.2, 900]]}],
 "winding": []})");
    auto sink = std::make_shared<CapturedLog>();
    infra::set_log_sinks({sink});
    const auto first = materials::load_material_lib_checked();
    const auto again = materials::load_material_lib_checked();
    // The sinks are removed before the first assertion that can end the test, so a failure does
    // not leave this one installed for later tests.
    infra::set_log_sinks({});
    ASSERT_EQ(first.state, LibraryState::Loaded);
    const std::vector<std::string> want = {
        "steel 'Back': Point 1: H must increase with B (100 A/m at 1 T is not above 200 A/m at 0.8 T, point 2).",
        "magnet 'Up': Point 2: H must not be positive on a demagnetisation curve (900 A/m)."};
    EXPECT_EQ(first.warnings, want);
    EXPECT_EQ(again.warnings, want);
    // The records stay as they are; the log names each once.
    EXPECT_EQ(first.lib["steel"].size(), 3u);
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_NE(sink->lines[0].find(" - WARNING - material_lib.json: steel 'Back': Point 1:"), std::string::npos)
        << sink->lines[0];
}

// One number out of range refuses the whole library. The message names the record, or its position
// counted from 1 when it has no name, and for a curve also the point. The limits themselves are
// allowed: density 100000, fill factor 1 and H = 1e10 load. A text is checked as the number it
// spells, so " 1e999 " is refused as infinite, while "n/a" is passed over. The NaN under "own_key"
// and the infinite density under "other" do no harm, because those keys are not read.
TEST_F(LibraryFile, ANumberOutsideItsFieldsSpanRefusesTheLibraryNamingMaterialAndField) {
    const std::string start = "material_lib.json: ";
    struct Case {
        std::string records;  // the members of the top-level object
        std::string reason;   // empty: loaded
    };
    const std::vector<Case> cases = {
        {R"("steel": [{"name": "S", "density": 1e999}])", "steel 'S': density is not a finite number (inf)"},
        {R"("steel": [{"name": "S", "density": " 1e999 "}])", "steel 'S': density is not a finite number (inf)"},
        {R"("magnet": [{"name": "M", "Br": NaN}])", "magnet 'M': Br is not a finite number (nan)"},
        {R"("winding": [{"name": "W", "conductivity": -2e4}])",
         "winding 'W': conductivity -20000.0 lies outside -10000 to 10000 MS/m"},
        {R"("steel": [{"name": "S", "density": 1e300}])",
         "steel 'S': density 1e+300 lies outside 0 to 100000 kg/m\u00b3"},
        {R"("steel": [{"name": "S", "bh_data": [[0, 0], [1.5, 1e300]]}])",
         "steel 'S': bh_data point 2: H 1e+300 lies outside -1e+10 to 1e+10 A/m"},
        {R"("steel": [{"name": "A"}, {"lam_fill_factor": 1.5}])", "steel record 2: lam_fill_factor 1.5 lies outside 0 to 1"},
        {R"("winding": [{"name": "W", "kt_vs_temperature": [[20, 400], [80, -Infinity]]}])",
         "winding 'W': kt_vs_temperature point 2: kt is not a finite number (-inf)"},
        // At the ends of the spans, unset, unreadable, and keys nobody reads: loaded.
        {R"("steel": [{"name": "S", "density": 100000, "lam_fill_factor": 1, "conductivity": 0, "kh": null, "kc": -1e-4,
            "n": "n/a", "bh_data": [["a", "b"], [2.5, 1e10], [1]], "own_key": NaN}],
            "magnet": [{"name": "M", "Br": 0, "Hc": -1e8}], "other": [{"density": Infinity}])",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        write_lib("{" + c.records + "}");
        const auto load = materials::load_material_lib_checked();
        if (c.reason.empty()) {
            EXPECT_EQ(load.state, LibraryState::Loaded) << load.reason;
            // The throwing lookup has to accept what the checked load accepts; below, both have to
            // refuse with the same text.
            EXPECT_NO_THROW(materials::_load_lib());
            continue;
        }
        EXPECT_EQ(load.state, LibraryState::Failed);
        EXPECT_EQ(load.reason, start + c.reason);
        EXPECT_EQ(load.lib, materials::empty_material_lib());
        try {
            materials::_load_lib();
            ADD_FAILURE() << "the engines' lookup read it";
        } catch (const materials::LibraryValueError& e) {
            EXPECT_EQ(e.what(), start + c.reason);
        }
        // With the library refused, the density lookup returns the caller's default instead of
        // throwing, even for "S", which some of these files do contain.
        EXPECT_EQ(materials::get_material_density("S", 1.25), 1.25);
    }

    // What would be refused on reading is not written over a good file either.
    write_lib(R"({"steel": [], "magnet": [], "winding": []})");
    const std::string before = read_bytes(lib_file());
    Json lib = materials::load_material_lib();
    // The file on disk is good and the new record is not, so the check has to cover the library
    // being saved as well as the one it replaces.
    lib["steel"].push_back({{"type", "steel"}, {"name", "Heavy"}, {"density", 7.65e30}});
    try {
        materials::save_material_lib(lib);
        ADD_FAILURE() << "saved";
    } catch (const materials::LibraryValueError& e) {
        EXPECT_EQ(e.what(), start + "steel 'Heavy': density 7.65e+30 lies outside 0 to 100000 kg/m\u00b3");
    }
    // The refusal has to come before any byte of the existing file is changed.
    EXPECT_EQ(read_bytes(lib_file()), before);
}
