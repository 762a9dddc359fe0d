// Built-in material library and the material commands around it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fem/materials/builtin.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"
#include "support/checkout_paths.hpp"

namespace {

// A missing file is reported with its path by a non-fatal check, since a fatal one cannot be used
// in a function that returns a value; parsing the empty stream then throws, which also fails the
// test.
nlohmann::json load(const std::string& path) {
    std::ifstream f(path);
    EXPECT_TRUE(f.good()) << path;
    return nlohmann::json::parse(f);
}

const std::string kRepoCopy = checkout::source_dir().string() + "/src/fem/materials/builtin-materials.json";

// The shared data folder sits beside the checkout (or beside the worktrees' folder).
std::string shared_data() {
    // The first path that opens wins, so a folder directly beside the checkout is preferred to one
    // a level further up.
    for (const char* up : {"/../shared/data", "/../../shared/data"}) {
        std::string p = checkout::source_dir().string() + up + "/builtin-materials.json";
        if (std::ifstream(p).good()) return p;
    }
    // With neither folder present the caller compares the repository copy with itself, and the
    // value checks still run against it.
    return kRepoCopy;
}

TEST(BuiltinLibrary, EveryNameInTheDataCanBeFetchedWithItsValues) {
    nlohmann::json data = load(shared_data());
    // The engine's copy of the data is the shared one.
    EXPECT_EQ(load(kRepoCopy), data);
    fem::Session s;
    ASSERT_EQ(s.execute("newdocument(0)"), "");
    std::size_t n = 0;
    // All records are fetched into one document, so it grows by one material a turn; the size
    // check after the loop relies on this.
    for (const auto& rec : data["materials"]) {
        std::string name = rec["name"];
        ASSERT_EQ(s.execute("mi_getmaterial(\"" + name + "\")"), "") << name;
        const fem::model::Material* m = s.document().find_material(name);
        ASSERT_NE(m, nullptr) << name;
        ++n;
        std::string kind = rec["kind"];
        EXPECT_EQ(m->cduct, rec["sigma_MS_per_m"].get<double>()) << name;
        if (kind == "steel") {
            EXPECT_TRUE(m->nonlinear()) << name;
            EXPECT_EQ(m->lam_type, 0);
            EXPECT_EQ(m->lam_fill, 1);
            EXPECT_EQ(m->lam_d, rec["lam_thickness_mm"].get<double>()) << name;
            ASSERT_EQ(m->bh.size() + 1, rec["bh"].size()) << name;  // the origin is implicit
            // Starting from zero makes the first stored point strictly positive too, so a stored
            // origin would fail here.
            double b = 0, h = 0;
            for (std::size_t k = 0; k < m->bh.size(); ++k) {
                EXPECT_GT(m->bh[k].b, b) << name << " point " << k;
                EXPECT_GT(m->bh[k].h, h) << name << " point " << k;
                b = m->bh[k].b, h = m->bh[k].h;
                // Data rows hold H first, then B, and row 0 is the origin: stored point 0 is
                // compared with row 1.
                EXPECT_EQ(m->bh[k].h, rec["bh"][k + 1][0].get<double>());
                EXPECT_EQ(m->bh[k].b, rec["bh"][k + 1][1].get<double>());
            }
        } else if (kind == "magnet") {
            // The permeability the library records carry: Br / (mu0 Hc), unrounded.
            const double mu0 = 1.2566370614359173e-06;
            // The comparison is exact, so the order of operations matters: dividing by mu0 and
            // then by Hc could differ in the last bit.
            EXPECT_EQ(m->mu_x, rec["Br_T"].get<double>() / (mu0 * rec["Hc_A_per_m"].get<double>())) << name;
            EXPECT_NEAR(m->mu_x, rec["mu_r"].get<double>(), 1e-5) << name;
            EXPECT_EQ(m->mu_y, m->mu_x);
            EXPECT_EQ(m->h_c, rec["Hc_A_per_m"].get<double>());
            EXPECT_TRUE(m->bh.empty());
        } else if (kind == "conductor") {
            EXPECT_EQ(m->lam_type, 3) << name;  // the winding kind
            EXPECT_EQ(m->nstr, 0);
            EXPECT_EQ(m->wire_d, 0);
            EXPECT_EQ(m->mu_x, 1);
        } else {
            // A record of any other kind is accepted only under this name.
            EXPECT_EQ(name, "Air");
        }
    }
    // Adding or removing a record in the data means changing this count.
    EXPECT_EQ(n, 36u);
    // Fetching a name again replaces the material, so a name repeated in the data would leave
    // fewer materials than records.
    EXPECT_EQ(s.document().materials.size(), n);
    const fem::model::Material* air = s.document().find_material("Air");
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->mu_x, 1);
    EXPECT_EQ(air->mu_y, 1);
    EXPECT_EQ(air->cduct, 0);
    EXPECT_NE(fem::materials::find_builtin("Aluminium"), nullptr);
}

TEST(BuiltinLibrary, MaterialCommandsKeepSelectionAndLabelBindings) {
    fem::Session s;
    fem_test::run_script(s,
                         "newdocument(0)\nmi_addblocklabel(1,1)\nmi_selectlabel(1,1)\n"
                         "mi_getmaterial(\"M-19 Steel\")\nmi_modifymaterial(\"M-19 Steel\",5,0)\n"
                         "mi_getmaterial(\"M-19 Steel\")\n"  // already there: replaced, no error
                         "mi_setblockprop(\"M-19 Steel\",1,0,\"\",0,1,0)\n"
                         "mi_deletematerial(\"M-19 Steel\")\n"
                         "mi_addmaterial(\"M-19 Steel\",0,0,0,0,2,0.356,0,0.97,0,0,0,0,0)\n"
                         "mi_addbhpoint(\"M-19 Steel\",1.2,164)\nmi_addbhpoint(\"M-19 Steel\",1.5,1109)");
    // A reference, not a copy: the check after the later clear command sees the changed document
    // through it.
    const auto& d = s.document();
    EXPECT_TRUE(d.labels[0].selected);
    // The binding outlives the deletion, and the material added again under the same name is what
    // the label now names.
    EXPECT_EQ(d.labels[0].material, "M-19 Steel");
    ASSERT_EQ(d.materials.size(), 1u);
    EXPECT_EQ(d.materials[0].lam_fill, 0.97);
    // Just the two points added by the script remain; nothing of the deleted material's curve
    // carries over.
    EXPECT_EQ(d.materials[0].bh.size(), 2u);
    fem_test::run_script(s, "mi_clearbhpoints(\"M-19 Steel\")");
    EXPECT_TRUE(d.materials[0].bh.empty());
    EXPECT_TRUE(fem_test::is_error(s.execute("mi_deletematerial(\"Nope\")")));
    EXPECT_TRUE(fem_test::is_error(s.execute("mi_clearbhpoints(\"Nope\")")));
}

}  // namespace
