#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/dxf/slots.hpp"
#include "shapes.hpp"

using dxf::Region;
using dxf_test::annulus;
using dxf_test::sector_ring;

namespace {

using Regions = std::vector<std::shared_ptr<Region>>;

// An inner-rotor machine as its faces come out of the drawings: the stator lamination
// with 24 closed slots, each slot loop, the bore disc, the rotor with a pocket and a
// shaft, all unassigned but the stator core.
Regions machine() {
    std::vector<dxf::PointList> slot_rings;
    for (int k = 0; k < 24; ++k) slot_rings.push_back(sector_ring(35, 45, 15.0 * k - 4, 15.0 * k + 4, 4));
    Regions rs;
    rs.push_back(std::make_shared<Region>(annulus(30, 60, slot_rings), dxf::TAG_STATOR));
    for (const auto& ring : slot_rings) rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(ring)));
    rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(dxf_test::circle_ring(30))));  // bore disc
    rs.push_back(std::make_shared<Region>(
        annulus(8, 29, {sector_ring(20, 26, -10, 10, 4)}), dxf::TAG_UNASSIGNED, "", std::nullopt, "rotor"));
    rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(sector_ring(20, 26, -10, 10, 4))));  // pocket
    rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(dxf_test::circle_ring(8))));        // shaft
    // Outside the stator: never a coil.
    rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(sector_ring(70, 75, -2, 2, 4))));
    return rs;
}

int count_tag(const Regions& rs, const char* tag) {
    int n = 0;
    for (const auto& r : rs) n += r->tag == tag;
    return n;
}

}  // namespace

TEST(CoilSuggestion, TagsTheSlotLoopsInTheIronOnly) {
    Regions rs = machine();
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 24);
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(rs[k]->tag, dxf::TAG_COIL) << k;
    for (std::size_t k = 25; k < rs.size(); ++k) EXPECT_EQ(rs[k]->tag, dxf::TAG_UNASSIGNED) << k;
    EXPECT_EQ(rs[0]->tag, dxf::TAG_STATOR);
}

TEST(CoilSuggestion, ProposesOnlyWhileNoCoilRoleExists) {
    Regions rs = machine();
    ASSERT_EQ(dxf::suggest_coil_regions(rs), 24);
    // The user untags some: the rest are the user's marking and stand.
    for (int k = 1; k <= 10; ++k) rs[k]->tag = dxf::TAG_UNASSIGNED;
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 0);
    EXPECT_EQ(count_tag(rs, dxf::TAG_COIL), 14);
    // Any of the three coil roles counts.
    for (int k = 11; k <= 24; ++k) rs[k]->tag = dxf::TAG_UNASSIGNED;
    rs[3]->tag = dxf::TAG_COIL_AUX;
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 0);
    rs[3]->tag = dxf::TAG_UNASSIGNED;
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 24);
}

TEST(CoilSuggestion, NeedsTheFirstStatorCore) {
    Regions rs = machine();
    rs[0]->tag = dxf::TAG_STATOR_AIR;
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 0);
    EXPECT_EQ(count_tag(rs, dxf::TAG_COIL), 0);
    // A second core listed later takes no part: the first one's outline decides.
    rs[0]->tag = dxf::TAG_STATOR;
    rs.insert(rs.begin(), std::make_shared<Region>(annulus(100, 110), dxf::TAG_STATOR));
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 0);
}

// Slots open to the bore, as a drawing of a wound motor has them: the air of the gap, the
// slots' mouths and the room round the coils is one region going round the rotor, and the
// coil blocks are its holes. That region is no coil and no slot; every slot counts once,
// however many coil blocks it holds.
TEST(CoilSuggestion, OpenSlotsCountOnceHoweverManyCoilsTheyHold) {
    struct Block {
        double r_in, r_out, a0, a1;  // a ring sector about the slot's centre line
    };
    struct Case {
        const char* layout;
        std::vector<Block> per_slot;
    } cases[] = {
        {"one coil a slot", {{36, 46, -4, 4}}},
        {"two coils side by side", {{36, 46, -4.5, -0.5}, {36, 46, 0.5, 4.5}}},
        {"two coils one above the other", {{35, 40, -4, 4}, {41, 46, -4, 4}}},
    };
    constexpr int kSlots = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        dxf::Geometry air = dxf::Geometry::polygon(dxf_test::circle_ring(30));
        for (int k = 0; k < kSlots; ++k)
            air = air.union_with(dxf::Geometry::polygon(dxf_test::radial_slot(25, 48, 30.0 * k, 0.1)));
        const dxf::PointList bore_and_slots = air.exterior();
        std::vector<dxf::PointList> gap_holes = {dxf_test::circle_ring(29)};
        Regions rs;
        rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(dxf_test::circle_ring(60), {bore_and_slots}),
                                              dxf::TAG_STATOR));
        for (int k = 0; k < kSlots; ++k)
            for (const Block& b : c.per_slot) {
                gap_holes.push_back(dxf_test::sector_ring(b.r_in, b.r_out, 30.0 * k + b.a0, 30.0 * k + b.a1, 4));
                rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(gap_holes.back())));
            }
        rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(bore_and_slots, gap_holes)));  // the air
        rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(dxf_test::circle_ring(29)), dxf::TAG_ROTOR));

        const int blocks = kSlots * int(c.per_slot.size());
        EXPECT_EQ(dxf::suggest_coil_regions(rs), blocks);
        EXPECT_EQ(rs[std::size_t(blocks) + 1]->tag, dxf::TAG_UNASSIGNED);
        EXPECT_EQ(dxf::build_payload(rs).stator["slot_count"], kSlots);
        // Marked by hand, the air still is no slot.
        rs[std::size_t(blocks) + 1]->tag = dxf::TAG_COIL;
        EXPECT_EQ(dxf::build_payload(rs).stator["slot_count"], kSlots);
    }
}

// The core's grid of edges answers as GEOS does on the whole core: which points lie in the
// iron, and how much of a path runs through it (paths through vertices included).
TEST(SlotZone, AnswersAsTheWholeCoreDoes) {
    std::vector<dxf::PointList> slot_rings;
    for (int k = 0; k < 24; ++k) slot_rings.push_back(sector_ring(35, 45, 15.0 * k - 4, 15.0 * k + 4, 4));
    const dxf::Geometry core = annulus(30, 60, slot_rings);
    const dxf::SlotZone zone(core);
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 100000) / 100000.0;
    };
    int in_iron = 0;
    for (int i = 0; i < 2000; ++i) {
        const dxf::Point p{-70 + 140 * next(), -70 + 140 * next()};
        const bool want = core.contains(p);
        in_iron += want;
        EXPECT_EQ(zone.inside(p), want) << p.x << ", " << p.y;
    }
    EXPECT_GT(in_iron, 400);
    for (int i = 0; i < 300; ++i) {
        dxf::PointList path;
        for (int k = 0; k < 4; ++k) path.push_back({-70 + 140 * next(), -70 + 140 * next()});
        const double want = core.intersection(dxf::Geometry::line_string(path)).length();
        EXPECT_NEAR(zone.iron_length(path), want, 1e-9 * (1 + want)) << i;
    }
    // Through two corners of a slot, and round the machine at r 40.
    const dxf::Point c1 = dxf_test::polar(35, -4), c2 = dxf_test::polar(45, 4);
    const dxf::PointList corners = {{c1.x + 0.3 * (c1.x - c2.x), c1.y + 0.3 * (c1.y - c2.y)},
                                    {c2.x + 0.3 * (c2.x - c1.x), c2.y + 0.3 * (c2.y - c1.y)}};
    EXPECT_NEAR(zone.iron_length(corners), core.intersection(dxf::Geometry::line_string(corners)).length(), 1e-9);
    dxf::PointList round;
    for (int k = 0; k <= 360; ++k) round.push_back(dxf_test::polar(40, k));
    EXPECT_NEAR(zone.iron_length(round), core.intersection(dxf::Geometry::line_string(round)).length(), 1e-9);
}

// Loops grouped into slots: neighbours with no iron between share one; the groups run
// counter-clockwise from the loop of least angle.
TEST(SlotZone, GroupsLoopsIntoSlots) {
    std::vector<dxf::PointList> slot_rings;
    for (int k = 0; k < 6; ++k) slot_rings.push_back(sector_ring(35, 45, 60.0 * k - 20, 60.0 * k + 20, 8));
    const dxf::SlotZone zone(annulus(30, 60, slot_rings));
    // Two points in each slot, listed out of order.
    dxf::PointList points;
    for (int k : {3, 0, 5, 1, 4, 2})
        for (double off : {-10.0, 10.0}) points.push_back(dxf_test::polar(40, 60.0 * k + off));
    const auto groups = dxf::slot_groups(zone, points);
    ASSERT_EQ(groups.size(), 6u);
    // The slot at 180 degrees first (its point at 190 has the least angle, -170), though
    // its two points lie either side of the seam; then -120, -60, 0, 60 and 120 degrees.
    const std::vector<std::vector<std::size_t>> want = {{0, 1}, {8, 9}, {4, 5}, {2, 3}, {6, 7}, {10, 11}};
    for (std::size_t g = 0; g < 6; ++g) {
        std::vector<std::size_t> got = groups[g];
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want[g]) << g;
    }
    EXPECT_TRUE(dxf::slot_groups(zone, {}).empty());
    EXPECT_EQ(dxf::slot_groups(zone, {dxf_test::polar(40, 10)}).size(), 1u);
}

// The wizard's heavy steps on another thread stop at the user's Cancel: a stator of 300
// closed slots, the cancel flag already up.
TEST(CoilSuggestion, CancelStopsTheSuggestionAndThePayload) {
    std::vector<dxf::PointList> slot_rings;
    for (int k = 0; k < 300; ++k) slot_rings.push_back(sector_ring(35, 45, 1.2 * k - 0.4, 1.2 * k + 0.4, 2));
    Regions rs;
    rs.push_back(std::make_shared<Region>(annulus(30, 60, slot_rings), dxf::TAG_STATOR, "M-19 Steel"));
    for (const auto& ring : slot_rings) rs.push_back(std::make_shared<Region>(dxf::Geometry::polygon(ring)));
    std::atomic<bool> cancel{true};
    {
        const dxf::ImportCancelScope scope(cancel);
        EXPECT_THROW(dxf::suggest_coil_regions(rs), dxf::DxfImportCancelled);
        EXPECT_THROW(dxf::build_payload(rs), dxf::DxfImportCancelled);
    }
    // Without the flag both finish, every slot found.
    cancel = false;
    const dxf::ImportCancelScope scope(cancel);
    for (std::size_t k = 1; k < rs.size(); ++k) rs[k]->tag = dxf::TAG_UNASSIGNED;
    EXPECT_EQ(dxf::suggest_coil_regions(rs), 300);
    EXPECT_EQ(dxf::build_payload(rs).stator["slot_count"], 300);
}
