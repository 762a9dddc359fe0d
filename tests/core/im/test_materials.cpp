/*
 * Carries material data from file to number: JSON is put into a work folder, the loader picks and
 * parses one library, and the getters turn a name and that parsed library into loss coefficients,
 * density or fill factor. The getters take the library as an argument, so a single load serves
 * many lookups, and a null library is a valid input that yields defaults. The folder and its files
 * must exist before the load, which is the step that searches the disk.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/im/im_materials.hpp"
#include "im_fixture.hpp"

using namespace im;
using im_test::WorkFolder;
using im_test::write_file;

namespace {

// Flattens a record in a fixed order, so that one exact vector comparison covers all five values.
std::vector<double> props(const Json& p) {
    return {p["k_h"].get<double>(), p["k_e"].get<double>(), p["k_exc"].get<double>(), p["alpha"].get<double>(),
            p["density"].get<double>()};
}

// Each steel serves one path: full coefficients, none at all, the alternative keys kh, kc and n, a
// name that also occurs under magnet with another density, and a density that is no number.
const char* kFixture = R"({
  "steel": [
    {"name": "m19 steel", "density": 7700.0, "lam_fill_factor": 0.95, "k_h": 0.03, "k_e": 5e-05, "k_exc": 0.0002, "alpha": 1.8},
    {"name": "Plain", "density": 7800.0},
    {"name": "Dialog", "density": 7600, "kh": 0.0123, "kc": 5.6e-05, "n": 1.9, "lam_fill_factor": null},
    {"name": "Twin", "density": 7000.0},
    {"name": "BadDensity", "density": "abc"}
  ],
  "winding": [{"name": "Copper", "density": 8890.0}],
  "magnet": [{"name": "Twin", "density": 7500.0}, {"name": "N42", "density": 7600.0}]
})";

}  // namespace

TEST(ImMaterials, LookupsByNameWithDefaults) {
    WorkFolder wf;
    wf.write_library(kFixture);
    const Json lib = _load_mat_lib();
    ASSERT_TRUE(lib.is_object());

    EXPECT_EQ(props(_get_steel_props(" M19 STEEL ", lib)), (std::vector<double>{0.03, 5e-05, 0.0002, 1.8, 7700.0}));
    EXPECT_EQ(props(_get_steel_props("M19", Json())), (std::vector<double>{0.02, 4e-05, 0.0001, 2.0, 7650.0}));
    EXPECT_EQ(props(_get_steel_props("", lib)), (std::vector<double>{0.02, 4e-05, 0.0001, 2.0, 7650.0}));
    EXPECT_EQ(props(_get_steel_props("Plain", lib)), (std::vector<double>{0.02, 4e-05, 0.0001, 2.0, 7800.0}));
    // The alternative keys map as kh to k_h, kc to k_e and n to alpha. The excess term is 0.0
    // here, not the default 0.0001, because the entry brings coefficients of its own.
    EXPECT_EQ(props(_get_steel_props("dialog", lib)), (std::vector<double>{0.0123, 5.6e-05, 0.0, 1.9, 7600.0}));
    EXPECT_EQ(props(_get_steel_props("nowhere", lib)), (std::vector<double>{0.02, 4e-05, 0.0001, 2.0, 7650.0}));
    Json mine = _get_steel_props("Plain", lib);
    mine["k_h"] = 9.0;
    EXPECT_EQ(_get_steel_props("Plain", lib)["k_h"], 0.02) << "every call returns a record of its own";

    EXPECT_EQ(_get_mat_density("Twin", 1.0, lib), 7000.0) << "steel before magnet";
    EXPECT_EQ(_get_mat_density("copper", 1.0, lib), 8890.0);
    EXPECT_EQ(_get_mat_density("N42", 1.0, lib), 7600.0);
    EXPECT_EQ(_get_mat_density("", 1.5, lib), 1.5);
    EXPECT_EQ(_get_mat_density("Plain", 1.5, Json()), 1.5);
    // Only an absent density takes the caller's default; one that is present but unreadable
    // throws.
    EXPECT_THROW(_get_mat_density("baddensity", 1.0, lib), std::invalid_argument);

    EXPECT_EQ(_get_mat_lam_ff("M19 Steel", lib), 0.95);
    EXPECT_EQ(_get_mat_lam_ff("Dialog", lib), 0.97) << "null counts as absent";
    EXPECT_EQ(_get_mat_lam_ff("Plain", lib, 0.9), 0.9);
    EXPECT_EQ(_get_mat_lam_ff("N42", lib), 0.97) << "only steels carry a fill factor";
}

TEST(ImMaterials, ShippedStandardSteelNeedsNoCoefficients) {
    WorkFolder wf;
    wf.ship_library();
    const Json lib = _load_mat_lib();
    EXPECT_EQ(_get_mat_lam_ff("M-15 Steel", lib), 0.97);
    EXPECT_EQ(_get_mat_density("M-15 Steel", 1.0, lib), 7650.0);
    EXPECT_EQ(props(_get_steel_props("M-15 Steel", lib)), (std::vector<double>{0.02, 4e-05, 0.0001, 2.0, 7650.0}));
    // A steel shipped with fitted coefficients uses them, without an excess term.
    EXPECT_EQ(props(_get_steel_props("M-19 Steel", lib)),
              (std::vector<double>{0.020328, 7.5138e-05, 0.0, 1.7868, 7650.0}));
}

TEST(ImMaterials, LibraryLocations) {
    const std::string a = R"({"steel": [{"name": "S", "density": 1.0}]})";
    const std::string b = R"({"steel": [{"name": "S", "density": 2.0}]})";
    const std::string c = R"({"steel": [{"name": "S", "density": 3.0}]})";
    // Reloads on every call, so file changes between two calls are seen. The densities 1, 2 and 3
    // tell which copy was read, and 0.0 means no library was found.
    const auto density = [] { return _get_mat_density("S", 0.0, _load_mat_lib()); };
    {
        WorkFolder wf;
        EXPECT_TRUE(_load_mat_lib().is_null());
        EXPECT_EQ(density(), 0.0);
        wf.write_library(a);
        write_file(wf.dir() / "GUI" / "material_lib.json", b);
        write_file(wf.resources() / "GUI" / "material_lib.json", c);
        EXPECT_EQ(density(), 1.0) << "the file the dialogs edit comes first";
        wf.write_library("{ not json");
        EXPECT_EQ(density(), 2.0) << "an invalid file falls through";
        wf.write_library("  ");
        EXPECT_EQ(density(), 2.0) << "a blank file is no library here";
        std::filesystem::remove(wf.dir() / "GUI" / "material_lib.json");
        EXPECT_EQ(density(), 3.0);
    }
    {
        WorkFolder wf;
        write_file(wf.dir() / "GUI" / "material_lib.json", b);
        EXPECT_EQ(density(), 2.0) << "the working folder's copy alone";
    }
}
