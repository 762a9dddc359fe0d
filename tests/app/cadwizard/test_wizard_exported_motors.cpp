// The wizard on drawings the program exported itself: motors drawn by the builders with
// their windings, saved as DXF by the engine, then imported, tagged, marked and finished the
// way a user does it. Finish must hand back the motor the builders drew (its slots, poles,
// steels and diameters) with magnets magnetised into the builders' own poles.
#include <QListWidget>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/orientation.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/winding.h"
#include "fem/io/fem_file.hpp"
#include "late_steps.hpp"
#include "support/belt_winding.hpp"
#include "support/engine_folder.hpp"
#include "support/pm_motors.hpp"

using namespace wizard_test;

namespace {

constexpr const char* kStatorSteel = "M-19 Steel";
constexpr const char* kRotorSteel = "M-27 Steel";
constexpr const char* kMagnet = "N42";

struct Motor {
    const char* name;
    int slot_count, poles;  // "slots" is a Qt macro
    double stator_od, stator_id, rotor_od, rotor_id;
    // Draws stator, rotor and winding; the engine is left with temp_wdg.FEM saved.
    std::function<void()> draw;
};

// A slotted stator (Hs0, Hs1, Hs2, Bs0, Bs1, Bs2, R1, R2) and its winding from `table`,
// single- or two-layer, around the rotor drawn by `rotor` in between.
void wound_stator(bool outer, int slot_count, double od, double id, const std::array<double, 8>& shape,
                  const std::function<void()>& rotor, bool two_layer, const Json& table) {
    const auto& [hs0, hs1, hs2, bs0, bs1, bs2, r1, r2] = shape;
    (outer ? builders::Geo_Stator_OR : builders::Geo_Stator_IR)(slot_count, od, id, hs0, hs1, hs2, bs0, bs1, bs2, r1,
                                                                  r2, kStatorSteel);
    rotor();
    Json d{{"Mot_Family", "PMSM"}, {"Inner_Outer", outer ? "Outer Rotor" : "Inner Rotor"},
           {"NumSlots", slot_count}, {"StatorOD", od}, {"StatorID", id}, {"Corelength", 50},
           {"Winding", "Copper"}, {"WindingTable", table}};
    const char* keys[] = {"Hs0", "Hs1", "Hs2", "Bs0", "Bs1", "Bs2", "R1", "R2"};
    for (std::size_t k = 0; k < shape.size(); ++k) d[keys[k]] = shape[k];
    const winding::Rotor side = outer ? winding::Rotor::Outer : winding::Rotor::Inner;
    testing::internal::CaptureStdout();
    try {
        two_layer ? winding::double_layer(d, side) : winding::single_layer(d, side);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

Json tooth_coils(int slot_count, int poles) {
    test_support::PmMotor m;
    m.slot_count = slot_count;
    m.poles = poles;
    m.winding = test_support::PmWinding::SlotStar;
    return test_support::pm_coil_table(m);
}

const std::vector<Motor>& motors() {
    static const std::vector<Motor> all = {
        {"36-slot 6-pole flat interior magnets, split poles", 36, 6, 150, 100, 98.5, 30,
         [] {
             wound_stator(
                 false, 36, 150, 100, {1, 0, 11, 2.5, 5, 8, 0.5, 0.5},
                 [] { builders::Geo_Rotor_IR_FlatIPM(6, 98.5, 30, 4, 28, 1, 2, 5, 1, 2, 45, kRotorSteel, kMagnet); },
                 false, test_support::belt_winding_table(36, "20"));
         }},
        {"48-slot 8-pole V magnets", 48, 8, 264, 161.9, 160.4, 111,
         [] {
             const builders::VLayer L{145, 34, 1.5, 3, 2, 17.5, 6.5, 1.5, 2};
             wound_stator(
                 false, 48, 264, 161.9, {1.03, 0, 29.5, 1.93, 3.9, 6.2, 0.6, 0.3},
                 [&] { builders::Geo_Rotor_IR_VIPM(8, 160.4, 111, 1, L, {}, {}, kMagnet, kRotorSteel); }, false,
                 test_support::belt_winding_table(48, "8"));
         }},
        {"12-slot 10-pole surface magnets, tooth coils", 12, 10, 150, 102, 99, 30,
         [] {
             wound_stator(
                 false, 12, 150, 102, {0.5, 1, 12, 2.5, 6, 8, 0.5, 0.5},
                 [] { builders::Geo_Rotor_IR_SPM(10, 99, 30, 3, 1, 0.8, kRotorSteel, kMagnet); }, true,
                 tooth_coils(12, 10));
         }},
        {"12-slot 10-pole outer rotor, surface magnets, tooth coils", 12, 10, 90, 40, 120, 100,
         [] {
             wound_stator(
                 true, 12, 90, 40, {1, 2, 12, 3, 8, 6, 0, 0},
                 [] { builders::Geo_Rotor_OR_PMSM(10, 120, 100, 3, 0.8, 2, kMagnet, kRotorSteel); }, true,
                 tooth_coils(12, 10));
         }},
    };
    return all;
}

double deg(double rad) { return rad * 180.0 / std::numbers::pi; }
double angle_of(dxf::Point p) { return deg(std::atan2(p.y, p.x)); }
// The signed difference a - b folded into [-180, 180].
double angle_off(double a, double b) { return std::remainder(a - b, 360.0); }

// A point of the region near `hint` that a click reaches: clear of the dashed axis lines
// the canvas draws through the origin.
QPointF click_point(const dxf::Region& r, dxf::Point hint) {
    if (std::hypot(hint.x, hint.y) < 1.0) {
        const double reach = dxf::radius_range(r.exterior()).second;
        hint = {0.4 * reach, 0.4 * reach};
    }
    for (double scale : {1.0, 0.8, 1.2})
        for (double turn : {0.0, 4.0, -4.0, 8.0, -8.0, 15.0, -15.0}) {
            const double a = turn * std::numbers::pi / 180;
            const dxf::Point p{scale * (hint.x * std::cos(a) - hint.y * std::sin(a)),
                               scale * (hint.x * std::sin(a) + hint.y * std::cos(a))};
            if (std::abs(p.x) > 1.5 && std::abs(p.y) > 1.5 && r.poly.contains(p)) return {p.x, p.y};
        }
    ADD_FAILURE() << "no point to click in a region near (" << hint.x << ", " << hint.y << ")";
    return {hint.x, hint.y};
}

dxf::Region* region_holding(const cad::CadImportWizard& w, const fem::model::BlockLabel& l) {
    for (const auto& r : w.regions)
        if (r->poly.contains(dxf::Point{l.x, l.y})) return r.get();
    return nullptr;
}

void next(Fixture& f) { QTest::mouseClick(f.wizard->btn_next, Qt::LeftButton); }

void sidebar_to(cad::CadImportWizard& w, int step) {
    QListWidget* bar = w.sidebar;
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(step)).center());
}

// Selects the regions holding the labels by clicks (Ctrl for all but the first) and applies
// the role and material to them.
void tag(Fixture& f, const std::vector<const fem::model::BlockLabel*>& labels, const char* role, const char* material) {
    cad::CadImportWizard& w = *f.wizard;
    std::set<dxf::Region*> wanted;
    bool first = true;
    for (const auto* l : labels) {
        dxf::Region* r = region_holding(w, *l);
        ASSERT_NE(r, nullptr) << role << " label at (" << l->x << ", " << l->y << ") lies in no region";
        if (!wanted.insert(r).second) continue;
        click_at(w.class_view, click_point(*r, {l->x, l->y}), first ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
        first = false;
    }
    const std::vector<dxf::Region*> picked = w.scene->selected_regions();
    ASSERT_EQ(std::set<dxf::Region*>(picked.begin(), picked.end()), wanted) << role;
    w.tag_combo->setCurrentText(role);
    w.mat_combo->setCurrentText(material);
    f.button("Apply to selected")->click();
}

}  // namespace

TEST(WizardExportedMotors, FinishHandsBackTheMotorTheBuildersDrew) {
    for (const Motor& m : motors()) {
        SCOPED_TRACE(m.name);
        test_support::EngineFolder folder("cad_export");
        femm::openfemm();
        m.draw();
        femm::opendocument("temp_wdg.FEM");
        const std::string dxf_path = folder.file("motor.dxf").string();
        femm::mi_savedxf(dxf_path);
        femm::closefemm();
        const fem::model::Document built = fem::io::load_fem(folder.file("temp_wdg.FEM"));

        std::vector<const fem::model::BlockLabel*> stator, rotor, shaft, magnets, coils;
        for (const auto& l : built.labels) {
            if (l.group == dxf::GROUP_MAGNET) magnets.push_back(&l);
            else if (l.material == kStatorSteel) stator.push_back(&l);
            else if (l.material == kRotorSteel) rotor.push_back(&l);
            else if (l.material == "Copper") coils.push_back(&l);
            else if (l.material == "Air" && std::hypot(l.x, l.y) < 1e-9) shaft.push_back(&l);
        }
        ASSERT_EQ(stator.size(), 1u);
        ASSERT_EQ(rotor.size(), 1u);
        ASSERT_EQ(shaft.size(), 1u);
        ASSERT_FALSE(magnets.empty());
        ASSERT_GE(coils.size(), std::size_t(m.slot_count));

        cad::CadWizardArgs args;
        args.steel_options = {"M-15 Steel", kStatorSteel, kRotorSteel, "M-36 Steel"};
        args.project_poles = m.poles;
        Fixture f(args);
        cad::CadImportWizard& w = *f.wizard;
        f.import(0, dxf_path);
        ASSERT_TRUE(f.dialogs->messages.empty()) << f.dialogs->messages.front().text;

        // A look at what the last step will ask for, before anything is tagged.
        sidebar_to(w, 5);
        ASSERT_EQ(w.current_step(), 5);
        sidebar_to(w, 2);
        tag(f, stator, dxf::TAG_STATOR, kStatorSteel);
        tag(f, rotor, dxf::TAG_ROTOR, kRotorSteel);
        tag(f, shaft, dxf::TAG_SHAFT, "");
        tag(f, magnets, dxf::TAG_MAGNET, kMagnet);
        if (HasFatalFailure()) return;

        // Coil regions: proposed, exactly the winding's own blocks (the air round the rotor
        // and in the slots' mouths is not one of them).
        next(f);
        std::set<const dxf::Region*> winding_blocks;
        for (const auto* l : coils) winding_blocks.insert(region_holding(w, *l));
        EXPECT_EQ(winding_blocks.size(), coils.size());
        std::size_t blocks_proposed = 0, others_proposed = 0;
        for (const auto& r : w.regions)
            if (dxf::is_coil_tag(r->tag)) ++(winding_blocks.count(r.get()) ? blocks_proposed : others_proposed);
        EXPECT_EQ(blocks_proposed, coils.size());
        EXPECT_EQ(others_proposed, 0u);

        next(f);
        EXPECT_EQ(w.pp_spin->value(), m.poles / 2);
        next(f);
        ASSERT_EQ(w.current_step(), 5);
        set_field(w, "Corelength", "50");
        QTest::mouseClick(w.btn_finish, Qt::LeftButton);
        ASSERT_EQ(w.result(), QDialog::Accepted) << (f.dialogs->messages.empty() ? "" : f.dialogs->messages[0].text);

        const Json values = w.get_values();
        const dxf::CadPayload payload = w.get_payload();
        EXPECT_EQ(values["NumSlots"], m.slot_count);
        EXPECT_EQ(values["NumPoles"], m.poles);
        EXPECT_EQ(payload.rotor["pole_pairs"], m.poles / 2);
        EXPECT_EQ(values["StatorSteel"], kStatorSteel);
        EXPECT_EQ(values["RotorSteel"], kRotorSteel);
        EXPECT_EQ(values["Magnet"], kMagnet);
        // Diameters from the vertices of arcs read as chords: short by up to two sagittas.
        const double chords = 2 * dxf::ARC_SAG;
        EXPECT_NEAR(values["StatorOD"].get<double>(), m.stator_od, chords);
        EXPECT_NEAR(values["StatorID"].get<double>(), m.stator_id, chords);
        EXPECT_NEAR(values["RotorOD"].get<double>(), m.rotor_od, chords);
        EXPECT_NEAR(values["RotorID"].get<double>(), m.rotor_id, chords);

        // Each magnet handed back beside the builder's own direction for it, round the rotor.
        struct Seen {
            double at, wizard, builder;
        };
        std::vector<Seen> seen;
        const Json& elements = payload.magnets["elements"];
        ASSERT_EQ(elements.size(), magnets.size());
        for (const Json& e : elements) {
            const dxf::Point c{e["centroid"][0].get<double>(), e["centroid"][1].get<double>()};
            const fem::model::BlockLabel* own = nullptr;
            for (const auto* l : magnets)
                if (!own || std::hypot(l->x - c.x, l->y - c.y) < std::hypot(own->x - c.x, own->y - c.y)) own = l;
            seen.push_back({angle_of(c), e["magnetization_angle"].get<double>(), own->magdir});
        }
        std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.at < b.at; });
        // Every magnet as the builder magnetised it (through its thickness: the arms of a V
        // lean off their pole's axis), and the poles counted as runs of magnets pointing the
        // same way across the gap.
        for (const Seen& s : seen)
            EXPECT_NEAR(angle_off(s.wizard, s.builder), 0.0, 0.1) << "magnet at " << s.at << " deg";
        const std::size_t n = seen.size();
        std::vector<bool> out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = std::cos((seen[i].builder - seen[i].at) * std::numbers::pi / 180) > 0;
        std::size_t start = 0;
        while (start < n && out[start] == out[(start + n - 1) % n]) ++start;
        ASSERT_LT(start, n) << "the builder's magnets all point one way";
        int poles = 0;
        for (std::size_t k = 0; k < n; ++poles) {
            const std::size_t first = k;
            while (k < n && out[(start + k) % n] == out[(start + first) % n]) ++k;
        }
        EXPECT_EQ(poles, m.poles);
    }
}
