// The shipped library: made from the data copy, shaped as the add dialog writes records,
// and defined in the engine exactly as the engine's own library defines the same names.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "core/infra/femm/client.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/json/reader.hpp"
#include "core/materials/bh.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/materials/standard.hpp"
#include "fem/io/fem_file.hpp"
#include "materials_fixture.hpp"
#include "support/checkout_paths.hpp"

namespace {

using materials_test::read_bytes;
using Names = std::vector<std::string>;

const std::string kDataCopy = checkout::source_dir().string() + "/src/fem/materials/builtin-materials.json";
const std::string kLossCopy = checkout::source_dir().string() + "/src/core/materials/steel-loss.json";
const std::string kShipped = checkout::source_dir().string() + "/resources/material_lib.json";

Json shipped() { return infra::read_json(read_bytes(kShipped)); }

// The comparison is byte for byte, so key order, number format and line ends count too. A change
// to either input or to the generator needs the shipped file written anew.
TEST(ShippedLibrary, GeneratorReproducesTheFile) {
    const Json data = infra::read_json(read_bytes(kDataCopy));
    const Json loss = infra::read_json(read_bytes(kLossCopy));
    EXPECT_EQ(materials::standard_material_lib_text(data, loss), read_bytes(kShipped));
    // The build puts the same bytes beside the executable.
    EXPECT_EQ(read_bytes(checkout::runtime_dir().string() + "/material_lib.json"), read_bytes(kShipped));
    // Each damaged input differs from the good one in a single name or key: a material the
    // generator needs is gone, a loss entry names an unknown steel, or a coefficient is missing.
    // All must throw instead of yielding a partial library.
    Json broken = data;
    for (Json& m : broken["materials"])
        if (m["name"] == "N42") m["name"] = "N42x";
    EXPECT_THROW(materials::standard_material_lib(broken, loss), std::runtime_error);
    Json unknown = loss;
    unknown["steels"][0]["name"] = "M-99 Steel";
    EXPECT_THROW(materials::standard_material_lib(data, unknown), std::runtime_error);
    Json incomplete = loss;
    incomplete["steels"][1].erase("kc");
    EXPECT_THROW(materials::standard_material_lib(data, incomplete), std::runtime_error);
}

TEST(ShippedLibrary, FittedSteelsCarryTheirLossCoefficientsAndTheOthersNone) {
    const Json lib = shipped();
    const Json loss = infra::read_json(read_bytes(kLossCopy));
    // Keyed by name, so a steel listed twice in the loss file would collapse into one entry and
    // show up in the size check.
    std::map<std::string, Json> fitted;
    for (const Json& e : loss["steels"]) fitted[e["name"]] = e;
    ASSERT_EQ(fitted.size(), 3u);
    for (const Json& rec : lib["steel"]) {
        const std::string name = rec["name"];
        SCOPED_TRACE(name);
        const auto it = fitted.find(name);
        for (const char* k : {"kh", "kc", "n"}) {
            // A steel without a fit must hold null for the coefficients, not zero, which would
            // read as a steel without losses.
            if (it == fitted.end()) {
                EXPECT_TRUE(rec[k].is_null()) << k;
            } else {
                EXPECT_EQ(rec[k].get<double>(), it->second[k].get<double>()) << k;
            }
        }
    }
    // The fit reproduces the published typical M-19 loss within its stated error.
    const Json& m19 = fitted.at("M-19 Steel");
    // Loss at frequency f and flux density b: a hysteresis part kh·f·b^n plus an eddy-current part
    // kc·f²·b².
    const auto p = [&](double f, double b) {
        return m19["kh"].get<double>() * f * std::pow(b, m19["n"].get<double>()) +
               m19["kc"].get<double>() * f * f * b * b;
    };
    // The tolerance is 11.1 percent of the expected value, so 2.56 accepts about 2.28 to 2.84 and
    // 1.36 accepts about 1.21 to 1.51.
    EXPECT_NEAR(p(50, 1.5), 2.56, 2.56 * 0.111);
    EXPECT_NEAR(p(60, 1.0), 1.36, 1.36 * 0.111);
}

// Names and keys are compared as lists, so their order is part of what is checked. Moving a record
// or a key in the library fails here even when no value changes.
TEST(ShippedLibrary, NamesInOrderAndRecordShape) {
    const Json lib = shipped();
    EXPECT_EQ(materials::material_names(lib, "steel"),
              (Names{"M-15 Steel", "M-19 Steel", "M-22 Steel", "M-27 Steel", "M-36 Steel", "M-43 Steel", "M-45 Steel",
                     "M-47 Steel", "M270-50A"}));
    EXPECT_EQ(materials::material_names(lib, "magnet"),
              (Names{"N30", "N33", "N35", "N38", "N40", "N42", "N45", "N48", "N50", "N52", "N55", "Y25", "Y30",
                     "SmCo18(1:5)", "SmCo20(1:5)", "SmCo22(1:5)", "SmCo24(1:5)", "SmCo24", "SmCo26", "SmCo28",
                     "SmCo30", "SmCo32"}));
    EXPECT_EQ(materials::material_names(lib, "winding"), (Names{"Copper", "Aluminum 6061-T6", "Aluminum 1100"}));

    const Names thermal{"thermal_conductivity_type", "thermal_conductivity", "specific_heat", "kt_vs_temperature"};
    // The keys of each category in the order they are stored; the shared thermal keys are appended
    // later. In the steel list bh_data has to stay last, because the loop removes it with
    // pop_back.
    const std::map<std::string, Names> keys = {
        {"steel",
         {"type", "name", "bh_curve_type", "ux", "uy", "phihx", "phihy", "conductivity", "density", "phihmax",
          "special_attributes", "lam_thickness", "lam_fill_factor", "kh", "kc", "n", "bh_data"}},
        {"magnet",
         {"type", "name", "bh_curve_type", "ux", "uy", "phihx", "phihy", "Br", "Hc", "Hcj", "conductivity", "density",
          "phihmax", "special_attributes", "lam_thickness", "lam_fill_factor"}},
        {"winding",
         {"type", "name", "bh_curve_type", "ux", "uy", "phihx", "phihy", "conductivity", "density", "phihmax",
          "special_attributes", "lam_thickness", "lam_fill_factor", "temp_coeff_resistance", "temp_coeff_ref_temp"}},
    };
    const std::set<std::string> texts{"type", "name", "bh_curve_type", "special_attributes",
                                      "thermal_conductivity_type"};
    for (const auto& [category, own] : keys) {
        // Starts empty for each category, so it finds a repeated name only within one category.
        std::set<std::string> seen;
        for (const Json& rec : lib[category]) {
            const std::string name = rec["name"];
            SCOPED_TRACE(name);
            EXPECT_TRUE(seen.insert(name).second);
            EXPECT_FALSE(name.empty());
            EXPECT_NE(name.front(), ' ');
            EXPECT_NE(name.back(), ' ');
            EXPECT_EQ(rec["type"], category);
            const bool nonlinear = rec["bh_curve_type"] == "Nonlinear B-H Curve";
            EXPECT_TRUE(nonlinear || rec["bh_curve_type"] == "Linear B-H Curve");
            Names want = own;
            // This must come before the thermal keys are appended, or pop_back would drop one of
            // those. A linear steel ends up with 17 - 1 + 4 = 20 keys.
            if (!nonlinear && category == "steel") want.pop_back();  // bh_data only when nonlinear
            want.insert(want.end(), thermal.begin(), thermal.end());
            Names got;
            for (const auto& [k, v] : rec.items()) {
                got.push_back(k);
                // Fields fall into three groups: texts, the two tables skipped here, and
                // everything else, which must be null or a real number.
                if (texts.count(k)) {
                    EXPECT_TRUE(v.is_string()) << k;
                } else if (k != "bh_data" && k != "kt_vs_temperature") {
                    EXPECT_TRUE(v.is_null() || v.is_number_float()) << k;  // reals, never integers
                }
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(rec["ux"], rec["uy"]);
            for (const char* k : {"phihx", "phihy", "phihmax"}) EXPECT_EQ(rec[k], 0.0);
            // The curve replaces the constant permeability, so ux is null here and, by the
            // equality above, uy as well. Windings may not be nonlinear.
            if (nonlinear) {
                EXPECT_NE(category, "winding");
                EXPECT_TRUE(rec["ux"].is_null());
                ASSERT_GE(rec["bh_data"].size(), 2u);
                EXPECT_FALSE(materials::bh_curve_problem(rec["bh_data"], category).has_value()) << rec["name"];
                for (const Json& pt : rec["bh_data"]) {
                    ASSERT_EQ(pt.size(), 2u);
                    EXPECT_TRUE(pt[0].is_number_float() && pt[1].is_number_float());
                }
            }
            if (category == "magnet") {
                // Compared exactly, so the stored value must carry every digit of this quotient; a
                // rounded permeability in the file would fail. The next check only asks for a
                // sensible size, 0.99 to 1.11.
                EXPECT_EQ(rec["ux"].get<double>(),
                          rec["Br"].get<double>() / (materials::MU0 * rec["Hc"].get<double>()));
                EXPECT_NEAR(rec["ux"].get<double>(), 1.05, 0.06);  // a plausible recoil permeability
            }
            EXPECT_EQ(rec["special_attributes"], category == "steel" ? "Laminated in-plane" : "Non laminated or stranded");
            EXPECT_TRUE(rec["density"].is_number_float() && rec["density"].get<double>() > 1000.0);
        }
    }
}

// Puts the shipped library into the temporary resource folder, so the materials functions under
// test read those bytes, and offers fresh engine connections and saved materials read back from
// disk.
class ShippedInEngine : public materials_test::ResourceFolder {
protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        materials_test::write_bytes(lib_file(), read_bytes(kShipped));
    }
    // A fresh engine connection with an empty document.
    std::unique_ptr<femm::FemmClient> open() {
        // The working folder is the test's own, and the caller owns the connection. A new one per
        // use keeps materials defined for one record out of the next document.
        auto c = std::make_unique<femm::FemmClient>(&femm::make_engine_endpoint);
        c->openfemm(1, dir.string());
        c->newdocument(0);
        return c;
    }
    // Saves the document, loads it again and returns the material as the file describes it. The
    // reference points into docs and lives as long as the fixture, even after the same file name
    // is written again. A missing material throws.
    const fem::model::Material& saved(femm::FemmClient& c, const std::string& file, const std::string& name) {
        c.mi_saveas((dir / file).string());
        docs.push_back(fem::io::load_fem(dir / file));
        const fem::model::Material* m = docs.back().find_material(name);
        if (!m) throw std::runtime_error("no material " + name + " in " + file);
        return *m;
    }
    // push_back on a deque leaves existing elements where they are. In a vector, loading the
    // second document could move the first and leave the reference to the built-in material
    // dangling.
    std::deque<fem::model::Document> docs;  // references into it stay valid
};

TEST_F(ShippedInEngine, EveryNameLoadsIntoOneDocument) {
    auto c = open();
    const Json lib = materials::load_material_lib();
    Names all;
    for (const char* cat : {"steel", "magnet", "winding"})
        for (const auto& n : materials::material_names(lib, cat)) all.push_back(n);
    // EXPECT_NO_THROW records a failure and goes on, so one bad record does not hide the others.
    for (const auto& n : all) EXPECT_NO_THROW(materials::load_material_femm(*c, n)) << n;
    c->mi_saveas((dir / "all.FEM").string());
    const auto doc = fem::io::load_fem(dir / "all.FEM");
    // Equal counts plus the name search below show that no definition was dropped or entered
    // twice, across all three categories.
    EXPECT_EQ(doc.materials.size(), all.size());
    for (const auto& n : all) EXPECT_NE(doc.find_material(n), nullptr) << n;
}

// Defines each name twice in separate documents, once from the engine's own library and once from
// our record, then compares what the two saved files say.
TEST_F(ShippedInEngine, RecordsDefineWhatTheBuiltInLibraryDefines) {
    const Json lib = materials::load_material_lib();
    std::size_t compared = 0;
    for (const char* cat : {"steel", "magnet", "winding"})
        for (const Json& rec : lib[cat]) {
            const std::string name = rec["name"];
            SCOPED_TRACE(name);
            auto a = open();
            try {
                // A FemmError here is taken to mean that the name is not built in, and the record
                // is skipped. The count after the loops keeps such skips from passing unnoticed.
                a->mi_getmaterial(name);
            } catch (const femm::FemmError&) {
                continue;  // not a built-in name
            }
            const auto& builtin = saved(*a, "builtin.FEM", name);
            auto b = open();
            materials::add_material_to_femm(*b, rec);
            const auto& ours = saved(*b, "record.FEM", name);
            // No tolerance is needed for the comparisons: both sides went through the same saving
            // and loading, so equal definitions give equal numbers.
            EXPECT_EQ(ours.mu_x, builtin.mu_x);
            EXPECT_EQ(ours.mu_y, builtin.mu_y);
            EXPECT_EQ(ours.h_c, builtin.h_c);
            EXPECT_EQ(ours.j, builtin.j);
            EXPECT_EQ(ours.cduct, builtin.cduct);
            EXPECT_EQ(ours.lam_d, builtin.lam_d);
            EXPECT_EQ(ours.phi_hmax, builtin.phi_hmax);
            EXPECT_EQ(ours.lam_fill, builtin.lam_fill);
            EXPECT_EQ(ours.lam_type, builtin.lam_type);
            EXPECT_EQ(ours.phi_hx, builtin.phi_hx);
            EXPECT_EQ(ours.phi_hy, builtin.phi_hy);
            EXPECT_EQ(ours.nstr, builtin.nstr);
            EXPECT_EQ(ours.wire_d, builtin.wire_d);
            // Must be an ASSERT, since the loop below indexes both curves with one counter.
            ASSERT_EQ(ours.bh.size(), builtin.bh.size());
            for (std::size_t k = 0; k < ours.bh.size(); ++k) {
                EXPECT_EQ(ours.bh[k].b, builtin.bh[k].b) << "point " << k;
                EXPECT_EQ(ours.bh[k].h, builtin.bh[k].h) << "point " << k;
            }
            ++compared;
        }
    // 9 steels, 22 magnets and 3 windings make 34, so a new shipped record needs this number
    // raised.
    EXPECT_EQ(compared, 34u);  // every shipped name is also built in
}

}  // namespace
