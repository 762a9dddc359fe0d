// Windings of stators imported from drawings whose coil regions the user marked, against
// the engine: a switched-reluctance stator with two coil regions beside its poles in each
// slot, and a slotted stator with closed slots; the sides land in the marked regions and
// never in the steel, and the slots' fill follows their drawn area.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/dxf/records.hpp"
#include "core/dxf/slot_template.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/winding/custom_dxf.h"
#include "core/winding/fill_factor.h"
#include "core/winding/resistance.h"
#include "support/drawn_winding.hpp"
#include "support/engine_folder.hpp"
#include "support/region_audit.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
using dxf::PointList;
using dxf::Region;

dxf::Point polar(double r, double deg) { return {r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180)}; }

PointList circle(double r, int n = 720) {
    PointList ring;
    for (int i = 0; i < n; ++i) ring.push_back(polar(r, 360.0 * i / n));
    return ring;
}

// The ring sector r_in..r_out over [a0, a1] degrees, arcs in n pieces.
PointList sector(double r_in, double r_out, double a0, double a1, int n = 12) {
    PointList ring;
    for (int i = 0; i <= n; ++i) ring.push_back(polar(r_out, a0 + (a1 - a0) * i / n));
    for (int i = n; i >= 0; --i) ring.push_back(polar(r_in, a0 + (a1 - a0) * i / n));
    return ring;
}

// A round rotor core of radius 39.6 on a 10 mm shaft, for either stator.
void add_rotor(std::vector<Region>& rs, double r) {
    rs.emplace_back(dxf::Geometry::polygon(circle(r), {circle(10)}), dxf::TAG_ROTOR, "M-19 Steel", std::nullopt, "rotor");
    rs.emplace_back(dxf::Geometry::polygon(circle(10)), dxf::TAG_SHAFT, "", std::nullopt, "rotor");
}

// An 8/6 switched-reluctance stator (outer radius 75, bore 40, yoke from r 60): eight
// poles 22 degrees wide with a pole on +x, and in each slot between two poles two coil
// regions from r 42 to 58, each beside its own pole (12 to 21 and 24 to 33 degrees past
// it). `marked_slots` of the eight slots have their coil regions marked.
std::vector<Region> srm_stator(int marked_slots = 8) {
    PointList star;
    for (int k = 0; k < 8; ++k) {
        for (int d = -11; d <= 11; ++d) star.push_back(polar(40, 45 * k + d));
        for (int d = 11; d <= 34; ++d) star.push_back(polar(60, 45 * k + d));
    }
    std::vector<Region> rs;
    rs.emplace_back(dxf::Geometry::polygon(circle(75), {star}), dxf::TAG_STATOR, "M-19 Steel");
    for (int k = 0; k < 8; ++k)
        for (double a0 : {12.0, 24.0})
            rs.emplace_back(dxf::Geometry::polygon(sector(42, 58, 45 * k + a0, 45 * k + a0 + 9)),
                            k < marked_slots ? dxf::TAG_COIL : dxf::TAG_UNASSIGNED);
    add_rotor(rs, 39.6);
    return rs;
}

// A 12-slot stator (outer radius 60, bore 30): closed slots from r 32 to 48, 8 degrees
// wide, slot 1 on +x; each slot one coil region, or two parted at r 40.
std::vector<Region> slotted_stator(bool two_layers) {
    std::vector<PointList> holes{circle(30)};
    for (int k = 0; k < 12; ++k) holes.push_back(sector(32, 48, 30 * k - 4, 30 * k + 4));
    std::vector<Region> rs;
    rs.emplace_back(dxf::Geometry::polygon(circle(60), holes), dxf::TAG_STATOR, "M-19 Steel");
    for (int k = 0; k < 12; ++k) {
        if (two_layers) {
            rs.emplace_back(dxf::Geometry::polygon(sector(32, 40, 30 * k - 4, 30 * k + 4)), dxf::TAG_COIL);
            rs.emplace_back(dxf::Geometry::polygon(sector(40, 48, 30 * k - 4, 30 * k + 4)), dxf::TAG_COIL);
        } else {
            rs.emplace_back(dxf::Geometry::polygon(holes[static_cast<std::size_t>(k) + 1]), dxf::TAG_COIL);
        }
    }
    add_rotor(rs, 29.6);
    return rs;
}

Json row(int in, int out, const std::string& phase, int turns) {
    return Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)}, {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// The project data of the imported drawing as the geometry page hands it on, with the
// template values the wizard derives from the marked region nearest +x.
Json project(const std::vector<Region>& rs, const std::string& family) {
    const dxf::CadPayload payload = dxf::build_payload(rs, family, "Custom DXF");
    Json d = payload.to_page2_vars();
    d["_CadPayloadSerialized"] = payload.to_serializable();
    const Region* first = nullptr;
    for (const Region& r : rs)
        if (r.tag == dxf::TAG_COIL &&
            (!first || std::abs(std::atan2(r.centroid().y, r.centroid().x)) <
                           std::abs(std::atan2(first->centroid().y, first->centroid().x))))
            first = &r;
    if (first) {
        PointList outline = first->exterior();
        outline.pop_back();
        const Json t = dxf::_coil_scalars_from_pts(outline, dxf::TAG_COIL);
        for (const char* key : {"CoilRStart", "CoilRDepth", "CoilHalfWidth", "SlotArea"}) d[key] = t[key];
    }
    d["Winding"] = "Copper";
    d["wire_size"] = "1.0";
    d["num_wires"] = "1";
    return d;
}

// The drawing written into the engine as the geometry page writes it, then the winding.
test_support::RegionAudit wind(const std::vector<Region>& rs, const Json& d) {
    test_support::wind_drawing(dxf::build_payload(rs), d);
    return test_support::audit_file("temp_wdg.FEM");
}

struct Side {
    fem::model::Point p;
    std::string phase;
    int turns;
    double face_area;
};

// Every face holding a coil side: one label each, never a steel face; the sides in order of
// the faces.
std::vector<Side> coil_sides(const test_support::RegionAudit& a) {
    std::vector<Side> out;
    for (const auto& f : a.faces) {
        bool coil = false, steel = false;
        for (const auto& l : f.labels) {
            coil = coil || !l.circuit.empty();
            steel = steel || l.material == "M-19 Steel";
        }
        if (!coil) continue;
        EXPECT_FALSE(steel) << "a coil side in the steel at " << f.inside.x << ", " << f.inside.y;
        EXPECT_EQ(f.labels.size(), 1u) << a.describe();
        out.push_back({f.labels.front().p, f.labels.front().circuit, f.labels.front().turns, f.area});
    }
    EXPECT_TRUE(a.stray.empty()) << a.describe();
    return out;
}

// The marked coil region holding p, or null.
const Region* region_at(const std::vector<Region>& rs, fem::model::Point p) {
    for (const Region& r : rs)
        if (r.tag == dxf::TAG_COIL && r.poly.contains(dxf::Point{p.x, p.y})) return &r;
    return nullptr;
}

double degrees(fem::model::Point p) { return std::atan2(p.y, p.x) * 180 / kPi; }

// Four phases, a coil round each pole: pole j (at 45 (j - 1) degrees) between slot j - 1
// and slot j, slot 1 at 22.5 degrees.
Json srm_table() {
    Json t = Json::array();
    const char* phases[4] = {"A", "B", "C", "D"};
    for (int j = 1; j <= 8; ++j) t.push_back(row(j == 1 ? 8 : j - 1, j, phases[(j - 1) % 4], 50));
    return t;
}

}  // namespace

TEST(DrawnCoilRegions, SwitchedReluctanceSidesBesideTheirOwnPoles) {
    test_support::EngineFolder folder("drawn_srm");
    const std::vector<Region> rs = srm_stator();
    Json d = project(rs, "SRM");
    ASSERT_EQ(d["NumSlots"], 8);
    d["WindingTable"] = srm_table();
    const std::vector<Side> sides = coil_sides(wind(rs, d));
    ASSERT_EQ(sides.size(), 16u);
    for (const Side& s : sides) {
        SCOPED_TRACE(s.phase + " at " + std::to_string(degrees(s.p)) + " deg");
        // In a marked region, the region itself: no strip of copper inside it.
        const Region* r = region_at(rs, s.p);
        ASSERT_NE(r, nullptr) << s.p.x << ", " << s.p.y;
        EXPECT_NEAR(s.face_area, r->poly.area(), 1e-6 * r->poly.area());
        // Beside its own coil's pole: 12 to 21 degrees from it, the side going in on the
        // pole's clockwise side (its in slot is the slot before the pole).
        const double from_pole = std::remainder(degrees(s.p), 45.0);
        EXPECT_GT(std::abs(from_pole), 12.0);
        EXPECT_LT(std::abs(from_pole), 21.0);
        const int pole = static_cast<int>(std::lround((degrees(s.p) - from_pole) / 45.0) + 8) % 8;
        EXPECT_EQ(s.phase, std::string(1, "ABCD"[pole % 4]));
        EXPECT_EQ(s.turns, from_pole < 0 ? -50 : 50);
    }
}

TEST(DrawnCoilRegions, SlottedStatorLayersFromTheGapEnd) {
    const struct {
        const char* what;
        bool two_regions;
    } cases[] = {{"two regions a slot", true}, {"one region a slot, cut in two", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::EngineFolder folder("drawn_slotted");
        const std::vector<Region> rs = slotted_stator(c.two_regions);
        Json d = project(rs, "PMSM");
        ASSERT_EQ(d["NumSlots"], 12);
        // A double-layer winding of pitch 3: slot s takes coil s - 3's out side first (its
        // row comes first), then coil s's in side.
        Json t = Json::array();
        for (int k = 1; k <= 12; ++k) t.push_back(row(k, (k + 2) % 12 + 1, k % 2 ? "Phase A" : "Phase B", 10 + k));
        d["WindingTable"] = t;
        const std::vector<Side> sides = coil_sides(wind(rs, d));
        ASSERT_EQ(sides.size(), 24u);
        const double slot_area = (48.0 * 48 - 32.0 * 32) / 2 * (8 * kPi / 180);
        for (const Side& s : sides) {
            const double at = degrees(s.p);
            const int slot = static_cast<int>(std::lround((at < -15 ? at + 360 : at) / 30)) % 12 + 1;
            SCOPED_TRACE(slot);
            EXPECT_LT(std::abs(std::remainder(at, 30.0)), 4.0);
            const double r = std::hypot(s.p.x, s.p.y);
            ASSERT_GT(r, 32);
            ASSERT_LT(r, 48);
            // The marked region itself, or half the slot: the cut of a whole-slot region
            // parts equal areas, at r 40.79 (40.79² is the mean of 32² and 48²).
            if (c.two_regions) {
                const Region* own = region_at(rs, s.p);
                ASSERT_NE(own, nullptr);
                EXPECT_NEAR(s.face_area, own->poly.area(), 1e-6 * slot_area);
            } else {
                EXPECT_NEAR(s.face_area, slot_area / 2, 0.01 * slot_area / 2);
            }
            const bool gap_side = r < (c.two_regions ? 40 : std::sqrt((32.0 * 32 + 48.0 * 48) / 2));
            const int out_of = (slot + 8) % 12 + 1;  // the coil whose out side lies here
            const int coil = slot < 4 ? (gap_side ? slot : out_of) : (gap_side ? out_of : slot);
            EXPECT_EQ(std::abs(s.turns), 10 + coil);
            EXPECT_EQ(s.turns > 0, coil == out_of);
        }
    }
}

TEST(DrawnCoilRegions, RefusedWhereASideWouldMissTheMarkedSlots) {
    test_support::EngineFolder folder("drawn_refused");
    {
        // The marked regions make eight slots; a winding of 24 is refused, naming both.
        const std::vector<Region> rs = srm_stator();
        Json d = project(rs, "SRM");
        d["NumSlots"] = 24;
        d["WindingTable"] = srm_table();
        try {
            wind(rs, d);
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("lie in 8 slots"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("(NumSlots) is 24"), std::string::npos) << e.what();
        }
    }
    {
        // Only slot 1's regions marked: its measured template repeated at the slot angles
        // 0, 45, ... degrees falls on the poles, and slot 1 is named.
        const std::vector<Region> rs = srm_stator(1);
        Json d = project(rs, "SRM");
        d["NumSlots"] = 8;
        d["WindingTable"] = srm_table();
        try {
            wind(rs, d);
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("in slot 1 would lie in the stator steel"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists("temp_wdg.FEM"));
    }
}

namespace {

// Dowell's factor of m layers of round wire d (m) at skin depth delta with the layer's
// porosity eta: each wire taken as the square of equal area, spread over the layer.
double dowell(double m, double d, double delta, double eta) {
    const double x = std::sqrt(kPi) / 2 * d / delta * std::sqrt(eta);
    const double skin = (std::sinh(2 * x) + std::sin(2 * x)) / (std::cosh(2 * x) - std::cos(2 * x));
    const double proximity = (std::sinh(x) - std::sin(x)) / (std::cosh(x) + std::cos(x));
    return x * (skin + 2 * (m * m - 1) / 3 * proximity);
}

}  // namespace

// The fill of a drawn slot and of the same slot given by its dimensions, and the AC
// resistance it then gives: 1.0 mm copper at 150 Hz, where the skin depth is 5.39 mm.
TEST(DrawnCoilRegions, FillFactorOfTheDrawnSlotAndItsAcResistance) {
    const std::vector<Region> rs = slotted_stator(true);
    Json custom = project(rs, "PMSM");
    custom["GeometrySource"] = "custom_dxf";
    custom["num_layers"] = "Double Layer";
    Json t = Json::array();
    for (int k = 1; k <= 12; ++k) t.push_back(row(k, (k + 2) % 12 + 1, "Phase A", 20));
    custom["WindingTable"] = t;
    // The parametric slot of the same shape: 2 x 32 sin 4 degrees wide at the top, 2 x 48
    // sin 4 at the bottom, 16 mm deep.
    Json parametric = custom;
    parametric.erase("GeometrySource");
    parametric["Bs1"] = 64 * std::sin(4 * kPi / 180);
    parametric["Bs2"] = 96 * std::sin(4 * kPi / 180);
    parametric["Hs2"] = 16;
    const double ff_custom = winding::GetFillFactor(custom)["all"].get<double>();
    const double ff_param = winding::GetFillFactor(parametric)["all"].get<double>();
    // Two sides of 20 turns of 0.7854 mm²: in the slot's two regions as the project keeps
    // their outlines (their own area), and in 0.95² of the parametric slot, whose allowance
    // is for a slot known only by its dimensions.
    // Every slot holds the same copper, so the fill is the smallest slot's.
    std::map<long, double> slot_area;
    for (const Json& rec : custom["_CadPayloadSerialized"]["region_outlines"]) {
        if (rec["tag"] != dxf::TAG_COIL) continue;
        const Json& ring = rec["exterior"];
        double twice = 0, x = 0, y = 0;
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Json &a = ring[k], &b = ring[(k + 1) % ring.size()];
            twice += a[0].get<double>() * b[1].get<double>() - b[0].get<double>() * a[1].get<double>();
            x += a[0].get<double>();
            y += a[1].get<double>();
        }
        slot_area[std::lround(std::atan2(y, x) / (kPi / 6))] += std::fabs(twice) / 2;
    }
    ASSERT_EQ(slot_area.size(), 12u);
    double drawn = slot_area.begin()->second;
    for (const auto& [slot, a] : slot_area) drawn = std::min(drawn, a);
    EXPECT_NEAR(drawn, 89.36, 0.01);
    EXPECT_NEAR(ff_custom, 40 * kPi / 4 / drawn, 1e-9 * ff_custom);
    EXPECT_NEAR(ff_param, 40 * kPi / 4 / (0.9025 * (parametric["Bs1"].get<double>() + parametric["Bs2"].get<double>()) / 2 * 16), 1e-6);
    EXPECT_NEAR(ff_custom / ff_param, 0.9025, 0.02);

    custom["fill_factor"] = infra::format_fixed(ff_custom, 4);
    custom["NumPoles"] = 4;
    testing::internal::CaptureStdout();
    const auto [r_ac, k_ac] = pmsm::Resistance_at_freq(custom, 4500, 1.0);  // 150 Hz
    testing::internal::GetCapturedStdout();
    // Copper as the library gives it (1.72e-8 ohm m without one).
    const double delta = std::sqrt(winding::_get_winding_resistivity("Copper") / (kPi * 150 * 4e-7 * kPi));
    EXPECT_NEAR(delta, 5.39e-3, 0.02e-3);
    // 20 conductors a slot as the loss model counts them (each coil at its in slot), whose
    // porosity it takes as the square root of the fill.
    const double m2 = 20, eta = std::sqrt(ff_custom);
    const double k_dowell = dowell(std::sqrt(m2), 1e-3, delta, eta);
    EXPECT_LT(k_ac, 1.05);
    EXPECT_LT(k_dowell, 1.05);
    EXPECT_GE(k_ac, 1.0);
    EXPECT_DOUBLE_EQ(r_ac, k_ac);
    // At this low frequency Dowell's factor is 1 + ((m² - 1)/9 + 4/45) x⁴; the loss model
    // keeps (m² - 1)/3 of it, nearly three times the excess.
    EXPECT_NEAR((k_ac - 1) / (k_dowell - 1), ((m2 - 1) / 3) / ((m2 - 1) / 9 + 4.0 / 45), 0.01);

    // The slot overfilled: refused, naming the slot, its turns, the wires and its area.
    for (Json& r : custom["WindingTable"]) r["Turns"] = "60";
    try {
        winding::GetFillFactor(custom);
        ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
        const std::string m = e.what();
        for (const char* part : {"holds 2 coil side(s), 120 turns", "wire_size 1.0, num_wires 1",
                                 "0.7854 mm\u00b2 of copper a turn", "89.3588 mm\u00b2 of slot"})
            EXPECT_NE(m.find(part), std::string::npos) << part << " in " << m;
    }
    // With the wire size left blank the 1.0 mm wire standing in for it is no choice of the
    // user's: the fill is told, and projects saved so still run.
    custom["wire_size"] = "";
    testing::internal::CaptureStdout();
    const double blank = winding::GetFillFactor(custom)["all"].get<double>();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("above 1"), std::string::npos);
    EXPECT_NEAR(blank, 120 * kPi / 4 / drawn, 1e-9 * blank);
}
