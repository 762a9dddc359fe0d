// The wizard on drawings of whole rotors and stators as a user brings them: the pole count
// the drawing shows, outlines that do not close, a rotor reaching the stator, the steel a
// rotor's barriers enclose, and slivers a stator's lines cut off its coil sectors.
#include <QSignalSpy>
#include <cmath>
#include <numbers>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/custom_dxf.h"
#include "fem/io/fem_file.hpp"
#include "late_steps.hpp"
#include "support/engine_folder.hpp"

using namespace wizard_test;
using dxf_fixture::DxfWriter;

namespace {

constexpr double kDeg = std::numbers::pi / 180;

dxf::Point polar(double r, double deg) { return {r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)}; }

double wrap360(double a) { return std::fmod(std::fmod(a, 360.0) + 360.0, 360.0); }

void line(DxfWriter& w, dxf::Point a, dxf::Point b) { w.line(a.x, a.y, b.x, b.y); }
void arc(DxfWriter& w, double r, double a0, double a1) { w.arc(0, 0, r, wrap360(a0), wrap360(a1)); }

double half_angle(double half_width, double r) { return std::asin(half_width / r) / kDeg; }

// A switched-reluctance rotor of `poles` teeth, the first on +x, each of parallel sides
// `half` from its centre line, its face on r_face and the roots between teeth on r_root,
// drawn as lines and arcs, with a shaft circle. `short_by` mm of the first tooth's upper
// side is left out at its face.
std::string srm_rotor(int poles, double r_face, double r_root, double half, double r_shaft, double short_by = 0) {
    return dxf_fixture::drawing([=](DxfWriter& w) {
        const double pitch = 360.0 / poles, a_face = half_angle(half, r_face), a_root = half_angle(half, r_root);
        for (int k = 0; k < poles; ++k) {
            const double c = k * pitch;
            arc(w, r_face, c - a_face, c + a_face);
            dxf::Point top = polar(r_face, c + a_face);
            const dxf::Point foot = polar(r_root, c + a_root);
            if (k == 0 && short_by > 0) {
                const double len = std::hypot(foot.x - top.x, foot.y - top.y);
                top = {top.x + short_by / len * (foot.x - top.x), top.y + short_by / len * (foot.y - top.y)};
            }
            line(w, top, foot);
            arc(w, r_root, c + a_root, c + pitch - a_root);
            line(w, polar(r_root, c + pitch - a_root), polar(r_face, c + pitch - a_face));
        }
        w.circle(0, 0, r_shaft);
    });
}

// An eight-tooth switched-reluctance stator, 150 mm across, teeth of parallel sides 7 mm
// from their centre lines from the 80 mm bore to roots on 63 mm, the first tooth on +x. In
// every slot two coil sectors from 45 to 60 mm: the one by the tooth before the slot starts
// `cut_deg` off that tooth's centre line, so that (below 8.95°) the tooth's side cuts a
// corner off it; the one by the tooth after it keeps 10° off.
std::string srm_stator_with_coils(double cut_deg) {
    return dxf_fixture::drawing([=](DxfWriter& w) {
        w.circle(0, 0, 75);
        const double half = 7, a_bore = half_angle(half, 40), a_root = half_angle(half, 63);
        for (int k = 0; k < 8; ++k) {
            const double c = 45.0 * k;
            arc(w, 40, c - a_bore, c + a_bore);
            line(w, polar(40, c + a_bore), polar(63, c + a_root));
            arc(w, 63, c + a_root, c + 45 - a_root);
            line(w, polar(63, c + 45 - a_root), polar(40, c + 45 - a_bore));
            for (const auto& [a0, a1] : {std::pair{c + cut_deg, c + 21.5}, std::pair{c + 23.5, c + 35.0}}) {
                arc(w, 45, a0, a1);
                arc(w, 60, a0, a1);
                line(w, polar(45, a0), polar(60, a0));
                line(w, polar(45, a1), polar(60, a1));
            }
        }
    });
}

// A four-pole flux-barrier rotor, 88 mm across on a 20 mm shaft: a square barrier frame
// round the hub (sides 40 to 48 mm across) and, on every pole, a rectangular barrier ring
// round a steel strip, the strips and the hub steel that only barriers touch.
std::string barrier_rotor() {
    return dxf_fixture::drawing([](DxfWriter& w) {
        w.circle(0, 0, 44).circle(0, 0, 10).rectangle(-24, -24, 24, 24).rectangle(-20, -20, 20, 20);
        for (int k = 0; k < 4; ++k) {
            // In the pole's own frame x runs out along its axis at 90k + 45 degrees.
            const double c = 90.0 * k + 45.0;
            const auto rect = [&](double x0, double x1, double h) {
                std::vector<dxf_fixture::Vertex> v;
                for (const auto& [x, y] : {std::pair{x0, -h}, {x1, -h}, {x1, h}, {x0, h}}) {
                    const dxf::Point p = polar(std::hypot(x, y), c + std::atan2(y, x) / kDeg);
                    v.push_back({p.x, p.y});
                }
                w.lwpolyline(v, true);
            };
            rect(36.5, 41, 9);
            rect(38, 39.5, 7.5);
        }
    });
}

// Whether an error of the form speaks of the pole count.
std::vector<std::string> pole_errors(const cad::CadImportWizard& w) {
    std::vector<std::string> out;
    for (const std::string& e : w._collect_required().second)
        if (e.rfind("Number of poles", 0) == 0) out.push_back(e);
    return out;
}

// A rotor ring of `rotor_half` with a `shaft_half` hole, inside a stator ring round it.
std::vector<std::shared_ptr<dxf::Region>> machine_rings() {
    return {ring_region(75, 50, dxf::TAG_STATOR), ring_region(49, 10, dxf::TAG_ROTOR),
            region_of({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}}, dxf::TAG_SHAFT, "rotor")};
}

// A block of 2 x 1 mm centred at radius r on the direction `deg`, its long side across it.
std::shared_ptr<dxf::Region> block(double r, double deg, const char* tag, const char* component) {
    dxf::PointList ring;
    for (const auto& [x, y] : {std::pair{-0.5, -1.0}, {0.5, -1.0}, {0.5, 1.0}, {-0.5, 1.0}, {-0.5, -1.0}})
        ring.push_back(polar(std::hypot(r + x, y), deg + std::atan2(y, r + x) / kDeg));
    auto out = region_of(ring, tag, component);
    if (std::string(tag) == dxf::TAG_MAGNET) out->material = "N30";
    return out;
}

}  // namespace

// The pole count is the drawing's: a switched-reluctance rotor's salient poles, the poles a
// PM-assisted rotor's magnets make by their directions (two layers a pole), a
// synchronous-reluctance rotor's barrier poles. The form offers it, and another is refused
// naming both; an induction rotor's holes do not bind its winding's poles.
TEST(WizardDrawnMotors, APoleCountTheDrawingContradictsIsRefused) {
    struct Case {
        const char* what;
        const char* family;
        std::function<void(Fixture&, const Drawings&)> load;
        const char* offered;
        const char* typed;
        std::string refusal;
    };
    const Case cases[] = {
        {"an 8/6 switched-reluctance motor", "SRM",
         [](Fixture& f, const Drawings& d) {
             f.import(0, d.write("stator.dxf", srm_stator_with_coils(12)));
             f.import(1, d.write("rotor.dxf", srm_rotor(6, 39.6, 29.6, 8, 12.5)));
         },
         "6", "4", "Number of poles must be 6, the rotor poles the drawing holds, not 4"},
        {"a PM-assisted rotor of eight magnets in four poles", "PMaSynRM",
         [](Fixture& f, const Drawings&) {
             std::vector<std::shared_ptr<dxf::Region>> rs = machine_rings();
             for (int pole = 0; pole < 4; ++pole)
                 for (double r : {25.0, 35.0}) rs.push_back(block(r, 90.0 * pole + 20, dxf::TAG_MAGNET, "magnet"));
             give(*f.wizard, rs);
             f.wizard->_goto(4);
         },
         "4", "6", "Number of poles must be 4, the poles the magnets' directions make, not 6"},
        {"a synchronous-reluctance rotor of two barriers a pole", "SynRM",
         [](Fixture& f, const Drawings&) {
             std::vector<std::shared_ptr<dxf::Region>> rs = machine_rings();
             for (int pole = 0; pole < 4; ++pole)
                 for (double r : {25.0, 35.0}) rs.push_back(block(r, 90.0 * pole + 20, dxf::TAG_SHAFT, "rotor"));
             give(*f.wizard, rs);
         },
         "4", "6", "Number of poles must be 4, the poles the rotor's flux barriers make, not 6"},
        {"an induction motor's rotor with cooling holes, its poles the winding's", "Three phase Induction motor",
         [](Fixture& f, const Drawings&) {
             std::vector<std::shared_ptr<dxf::Region>> rs = machine_rings();
             for (int pole = 0; pole < 4; ++pole)
                 for (double r : {25.0, 35.0}) rs.push_back(block(r, 90.0 * pole + 20, dxf::TAG_SHAFT, "rotor"));
             give(*f.wizard, rs);
         },
         "4", "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawings d;
        cad::CadWizardArgs args;
        args.motor_family = c.family;
        args.project_poles = std::atoi(c.typed);  // the project was another motor's
        Fixture f(args);
        c.load(f, d);
        ASSERT_TRUE(f.dialogs->messages.empty()) << f.dialogs->messages.front().text;
        f.wizard->_goto(5);
        EXPECT_EQ(text_of(field(*f.wizard, "NumPoles")), c.offered);
        set_field(*f.wizard, "NumPoles", c.typed);
        EXPECT_EQ(pole_errors(*f.wizard), c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
        set_field(*f.wizard, "NumPoles", c.offered);
        EXPECT_TRUE(pole_errors(*f.wizard).empty());
    }
}

// An outline that does not close is refused naming where and how wide its gap is, and the
// part imported before stays; ends a grid step apart close.
TEST(WizardDrawnMotors, AnOpenOutlineIsNamedAndThePartKept) {
    struct Case {
        const char* what;
        int button;
        std::string drawing;
        std::string gap;  // in the refusal; empty: imported
    };
    const std::string open_yoke = dxf_fixture::drawing([](DxfWriter& w) {
        for (int k = 0; k < 11; ++k) arc(w, 75, 30.0 * k, 30.0 * k + 30);
        w.circle(0, 0, 40);
    });
    const Case cases[] = {
        {"a rotor with 0.6 mm of a tooth side left out", 1, srm_rotor(6, 39.6, 29.6, 8, 12.5, 0.6),
         "a gap of 0.6 mm between"},
        {"a stator with one arc of its outer circle left out", 0, open_yoke, "a gap of 38.8 mm between (64.9519, -37.5) and (75, 0)"},
        {"a rotor whose tooth side stops a grid step short", 1, srm_rotor(6, 39.6, 29.6, 8, 12.5, 1e-5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawings d;
        cad::CadWizardArgs args;
        args.motor_family = "SRM";
        Fixture f(args);
        f.import(0, d.write("stator.dxf", srm_stator_with_coils(12)));
        f.import(1, d.write("rotor.dxf", srm_rotor(6, 39.6, 29.6, 8, 12.5)));
        ASSERT_TRUE(f.dialogs->messages.empty());
        f.wizard->_goto(5);
        const std::string rotor_od = text_of(field(*f.wizard, "RotorOD"));
        ASSERT_EQ(rotor_od, "79.2");
        std::vector<std::pair<std::string, double>> before;
        for (const auto& r : f.wizard->regions) before.emplace_back(r->tag, r->poly.area());

        f.wizard->_goto(0);
        f.import(c.button, d.write("again.dxf", c.drawing));
        f.wizard->_goto(5);
        if (c.gap.empty()) {
            EXPECT_TRUE(f.dialogs->messages.empty()) << f.dialogs->messages.front().text;
            EXPECT_EQ(text_of(field(*f.wizard, "RotorOD")), rotor_od);
            EXPECT_EQ(f.count(dxf::TAG_ROTOR), 1u);
            continue;
        }
        ASSERT_EQ(f.dialogs->messages.size(), 1u);
        EXPECT_EQ(f.dialogs->messages[0].title, "Import failed");
        const std::string& text = f.dialogs->messages[0].text;
        EXPECT_EQ(text.rfind("The drawing's outlines do not close: 2 line ends meet no other line: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.gap), std::string::npos) << text;
        // Nothing of the refused file came in; the rotor and stator are those of before.
        std::vector<std::pair<std::string, double>> after;
        for (const auto& r : f.wizard->regions) after.emplace_back(r->tag, r->poly.area());
        EXPECT_EQ(after, before);
        EXPECT_EQ(text_of(field(*f.wizard, "RotorOD")), rotor_od);
    }
}

// A rotor that reaches the stator, as typed or as drawn, cannot be finished: the builders
// would refuse it, and the dialog stays open on the form.
TEST(WizardDrawnMotors, ARotorReachingTheStatorCannotFinish) {
    struct Case {
        const char* what;
        std::string rotor;
        std::map<std::string, std::string> typed;
        std::string refusal;
    };
    const Case cases[] = {
        {"drawn larger than the bore", dxf_fixture::rotor_drawing(26, 6), {},
         "Rotor OD must be smaller than Stator ID: the rotor needs an air gap (Rotor OD 52 mm, Stator ID 50 mm)"},
        {"typed as large as the bore", dxf_fixture::rotor_drawing(24, 6), {{"RotorOD", "50"}},
         "Rotor OD must be smaller than Stator ID: the rotor needs an air gap (Rotor OD 50 mm, Stator ID 50 mm)"},
        {"drawn larger than the bore, typed smaller", dxf_fixture::rotor_drawing(26, 6), {{"RotorOD", "49"}},
         "The drawing's rotor (outer diameter 52 mm) reaches the stator's bore (50 mm): the drawn rotor and stator "
         "overlap, with no air gap; check the rotor's outline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawings d;
        Fixture f;
        cad::CadImportWizard& w = *f.wizard;
        f.import(0, d.write("stator.dxf", stator_24()));
        f.import(1, d.write("rotor.dxf", c.rotor));
        w._goto(5);
        set_field(w, "Corelength", "40");
        set_field(w, "NumPoles", "8");
        for (const auto& [key, text] : c.typed) set_field(w, key, QString::fromStdString(text));
        QSignalSpy accepted(&w, &QDialog::accepted);
        QTest::mouseClick(w.btn_finish, Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 0);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w._verified.empty());
        ASSERT_EQ(f.dialogs->messages.size(), 1u);
        EXPECT_EQ(f.dialogs->messages[0].title, "Missing / invalid parameters");
        EXPECT_NE(f.dialogs->messages[0].text.find("  - " + c.refusal), std::string::npos) << f.dialogs->messages[0].text;
        EXPECT_EQ(w.verify_note->text().toStdString(), "Cannot finish \u2014 fix: " + c.refusal);
    }
}

// A rotor drawn with a barrier frame round its hub and barrier rings round steel strips:
// imported, the hub and the strips are steel, the barriers and the shaft air, and the
// shaft's diameter is the drawn circle's, not the frame's corners.
TEST(WizardDrawnMotors, SteelBarriersEncloseIsSteelAndTheShaftIsTheCircle) {
    Drawings d;
    cad::CadWizardArgs args;
    args.motor_family = "SynRM";
    Fixture f(args);
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator.dxf", dxf_fixture::stator_drawing(75, 44.5, 36, 47, 60, 4)));
    f.import(1, d.write("rotor.dxf", barrier_rotor()));
    ASSERT_TRUE(f.dialogs->messages.empty());
    std::size_t steel = 0, air = 0;
    double steel_area = 0;
    for (const auto& r : w.regions) {
        if (r->component != "rotor") continue;
        if (r->tag == dxf::TAG_ROTOR) {
            ++steel;
            steel_area += r->poly.area();
            EXPECT_EQ(r->material, "M270-50A");
        } else {
            EXPECT_EQ(r->tag, dxf::TAG_SHAFT);
            EXPECT_EQ(r->material, "");
            ++air;
        }
    }
    // The core, the hub and four strips; four barrier rings, the frame and the shaft.
    EXPECT_EQ(steel, 6u);
    EXPECT_EQ(air, 6u);
    const double drawn_steel = std::numbers::pi * (44 * 44 - 10 * 10) - (48 * 48 - 40 * 40) - 4 * (4.5 * 18 - 1.5 * 15);
    EXPECT_NEAR(steel_area, drawn_steel, 0.005 * drawn_steel);
    w._goto(5);
    EXPECT_EQ(text_of(field(w, "RotorID")), "20.0");
    EXPECT_EQ(text_of(field(w, "RotorOD")), "88.0");
    EXPECT_EQ(text_of(field(w, "NumPoles")), "4");
}

// A stator whose teeth's sides cut corners of under a square millimetre off coil sectors:
// the corners are not proposed as coil regions, the template is a sector's, and the winding
// laid into the sixteen sectors builds. Marked with them, the winding's refusal names the
// sliver.
TEST(WizardDrawnMotors, SliversCutOffCoilSectorsAreNoCoilRegions) {
    test_support::EngineFolder folder("cad_slivers");
    Drawings d;
    cad::CadWizardArgs args;
    args.motor_family = "SRM";
    Fixture f(args);
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator.dxf", srm_stator_with_coils(8.658)));
    f.import(1, d.write("rotor.dxf", srm_rotor(6, 39.6, 29.6, 8, 12.5)));
    ASSERT_TRUE(f.dialogs->messages.empty());
    std::vector<const dxf::Region*> slivers;
    double sector_min = INFINITY;
    for (const auto& r : w.regions) {
        if (r->tag != dxf::TAG_UNASSIGNED) continue;
        if (r->poly.area() < 1.0) slivers.push_back(r.get());
        else sector_min = std::min(sector_min, r->poly.area());
    }
    ASSERT_EQ(slivers.size(), 8u);
    EXPECT_GT(sector_min, 150.0);

    w._goto(3);
    EXPECT_EQ(f.count(dxf::TAG_COIL), 16u);
    for (const dxf::Region* s : slivers) EXPECT_EQ(s->tag, dxf::TAG_UNASSIGNED);
    EXPECT_EQ(w.coil_status->text().toStdString().rfind("16 coil region(s) marked.", 0), 0u);
    w._goto(5);
    EXPECT_EQ(text_of(field(w, "NumSlots")), "8");
    EXPECT_EQ(text_of(field(w, "NumPoles")), "6");
    set_field(w, "Corelength", "80");
    QTest::mouseClick(w.btn_finish, Qt::LeftButton);
    ASSERT_EQ(w.result(), QDialog::Accepted) << (f.dialogs->messages.empty() ? "" : f.dialogs->messages[0].text);
    const Json values = w.get_values();
    // The template is the sector by +x, 45 to 60 mm out, not the sliver at its corner.
    EXPECT_GT(values["SlotArea"].get<double>(), 150.0);
    EXPECT_NEAR(values["CoilRStart"].get<double>(), 45.0, 0.5);
    EXPECT_NEAR(values["CoilRDepth"].get<double>(), 15.0, 0.5);
    EXPECT_GT(values["CoilHalfWidth"].get<double>(), 3.0);
    for (const Json& p : values["CoilRegionTemplate"]) EXPECT_GT(std::hypot(p[0].get<double>(), p[1].get<double>()), 44.9);

    // The tooth coils of the 8/6 motor: each around one tooth, four phases, the opposite
    // tooth's coil in series the other way.
    Json table = Json::array();
    for (int tooth = 1; tooth <= 8; ++tooth)
        table.push_back({{"in slot", std::to_string(tooth)}, {"Out slot", std::to_string(tooth % 8 + 1)},
                         {"Phase", std::string("Phase ") + char('A' + (tooth - 1) % 4)},
                         {"Turns", tooth <= 4 ? "50" : "-50"}});
    const auto wind = [&](const dxf::CadPayload& payload) {
        femm::openfemm(1);
        dxf::write_cad_payload(payload);
        femm::mi_saveas("temp_rotor.FEM");
        femm::closefemm();
        Json data = w.get_values();
        data["_CadPayloadSerialized"] = payload.to_serializable();
        data["WindingTable"] = table;
        data["Winding"] = "Copper";
        data["InnerOuter"] = "Inner Rotor";
        testing::internal::CaptureStdout();
        try {
            winding::Drw_Wdg_custom(data);
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        testing::internal::GetCapturedStdout();
    };
    ASSERT_NO_THROW(wind(w.get_payload()));
    int coil_labels = 0;
    for (const auto& l : fem::io::load_fem(folder.file("temp_wdg.FEM")).labels) coil_labels += !l.circuit.empty();
    EXPECT_EQ(coil_labels, 16);

    // The slivers marked as well, by hand: the refusal counts the regions of the slot and
    // names the one that is no coil region, its area and place.
    for (const dxf::Region* s : slivers) const_cast<dxf::Region*>(s)->tag = dxf::TAG_COIL;
    w._rebuild_payload();
    try {
        wind(w.get_payload());
        ADD_FAILURE() << "the winding was laid into the slivers";
    } catch (const std::invalid_argument& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("holds 2 coil side(s) but 3 coil regions are marked in it on the drawing ("), std::string::npos)
            << text;
        EXPECT_NE(text.find("is far smaller than the others, a sliver a line of the drawing cuts off: untag it in the "
                            "coil step of the CAD import wizard."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("The region of 0.1"), std::string::npos) << text;
    }
}
