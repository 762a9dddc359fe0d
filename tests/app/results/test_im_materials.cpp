/*
 * Checks how the weights, material names and fill factors of induction-motor records become row
 * text. Each test parses a small JSON map, hands it to the fillers and reads the rows back by
 * section and key. The finite-element and single-phase fillers often get the same map, because
 * they treat missing names and winding weights differently. Malformed input is covered too: a bad
 * value inside a map falls back to a zero or a dash, while a map of the wrong type throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_populate_im_1ph_fill_factors;
using results::im::_populate_im_1ph_material_section;
using results::im::_populate_im_material_section;

constexpr const char* kDash = "\u2014";

}  // namespace

TEST(ImMaterials, AnEmptyMapInBothSections) {
    Rows rows;
    // Seeded so that a filler which blanks the name of a missing material would be caught.
    rows.texts[{S::im_fea_material_section, "bar_mat"}] = "Aluminium";  // an earlier fill's name
    _populate_im_material_section(Json::object(), rows);
    EXPECT_EQ(rows.at(S::im_fea_material_section, "bar_mat"), "Aluminium");
    for (const char* key : {"stator_mat", "rotor_mat", "winding_mat"})
        EXPECT_FALSE(rows.written(S::im_fea_material_section, key)) << key;
    for (const char* key : {"stator_wt", "rotor_wt", "winding_wt", "cage_wt", "total_wt", "rotor_inertia"})
        EXPECT_EQ(rows.at(S::im_fea_material_section, key), "0.0000") << key;
    // The six weights plus the seeded name: nothing else was written.
    EXPECT_EQ(rows.count(S::im_fea_material_section), 7u);

    _populate_im_1ph_material_section(Json::object(), rows);
    // Unlike the finite-element section, this one writes the names it has no value for, as empty
    // text, so an earlier fill's name does not survive.
    for (const char* key : {"stator_mat", "rotor_mat", "winding_mat_main", "winding_mat_aux", "bar_mat"}) {
        EXPECT_TRUE(rows.written(S::im_1ph_material_section, key)) << key;
        EXPECT_EQ(rows.at(S::im_1ph_material_section, key), "") << key;
    }
    for (const char* key : {"stator_wt", "rotor_wt", "cage_wt", "total_wt", "rotor_inertia"})
        EXPECT_EQ(rows.at(S::im_1ph_material_section, key), "0.0000") << key;
    EXPECT_EQ(rows.at(S::im_1ph_material_section, "winding_wt_main"), kDash);
    EXPECT_EQ(rows.at(S::im_1ph_material_section, "winding_wt_aux"), kDash);
}

TEST(ImMaterials, WeightsNamesAndWindingPairs) {
    // Only the rows listed are compared; an empty list means that section is not checked for that
    // map.
    struct Case {
        const char* mw;
        std::vector<std::pair<const char*, const char*>> fea, single;
    };
    // Cage weight is bars plus end rings, 1.25 + 0.5 = 1.7500, while the total of 9 is shown as
    // given. Numeric text counts as a number and "abc" as zero. An inertia of 0.00004 would read
    // 0.0000 at 4 places, hence the exponent form. Without a main copper weight both winding rows
    // are dashes, even with an auxiliary of 0.3; with a main weight alone, the auxiliary reads
    // 0.0000. An empty main material falls back to the common one.
    const Case cases[] = {
        {R"({"stator_iron_kg": "12.5", "rotor_iron_kg": "abc", "rotor_bar_kg": 1.25, "rotor_inertia_kgm2": 0.00004})",
         {{"stator_wt", "12.5000"}, {"rotor_wt", "0.0000"}, {"cage_wt", "1.2500"}, {"rotor_inertia", "4.00e-05"}},
         {{"stator_wt", "12.5000"}, {"rotor_wt", "0.0000"}, {"cage_wt", "1.2500"}}},
        {R"({"rotor_bar_kg": 1.25, "end_ring_kg": 0.5, "total_kg": 9, "stator_copper_kg": 2})",
         {{"cage_wt", "1.7500"}, {"total_wt", "9.0000"}, {"winding_wt", "2.0000"}},
         {{"cage_wt", "1.7500"}, {"winding_wt_main", kDash}}},
        {R"({"stator_copper_main_kg": null, "stator_copper_aux_kg": 0.3})", {},
         {{"winding_wt_main", kDash}, {"winding_wt_aux", kDash}}},
        {R"({"stator_copper_main_kg": 0.8})", {}, {{"winding_wt_main", "0.8000"}, {"winding_wt_aux", "0.0000"}}},
        {R"({"winding_material": "Copper"})", {{"winding_mat", "Copper"}},
         {{"winding_mat_main", "Copper"}, {"winding_mat_aux", "Copper"}}},
        {R"({"winding_material_main": "", "winding_material_aux": "Aluminium", "winding_material": "Copper",
             "stator_material": "M-19 Steel", "rotor_material": "M-19 Steel", "bar_material": "Aluminium"})",
         {{"stator_mat", "M-19 Steel"}, {"rotor_mat", "M-19 Steel"}, {"bar_mat", "Aluminium"}},
         {{"winding_mat_main", "Copper"}, {"winding_mat_aux", "Aluminium"}, {"bar_mat", "Aluminium"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mw);
        Rows rows;
        const Json mw = parse(c.mw);
        _populate_im_material_section(mw, rows);
        _populate_im_1ph_material_section(mw, rows);
        for (const auto& [key, text] : c.fea) EXPECT_EQ(rows.at(S::im_fea_material_section, key), text) << key;
        for (const auto& [key, text] : c.single) EXPECT_EQ(rows.at(S::im_1ph_material_section, key), text) << key;
    }
}

// The two factors stand or fall together: if either is missing, null or not a number, both rows
// are dashes. Zero is a real value and is shown. 0.40625 lies exactly halfway between two 4-place
// values and goes to the even digit, 0.4062.
TEST(ImMaterials, FillFactors) {
    const struct {
        const char* record;
        const char* main;
        const char* aux;
    } cases[] = {
        {R"({"fill_factor_main": 0, "fill_factor_aux": 0.4})", "0.0000", "0.4000"},
        {R"({"fill_factor_main": 0.42, "fill_factor_aux": null})", kDash, kDash},
        {R"({"fill_factor_main": 0.42, "fill_factor_aux": "x"})", kDash, kDash},
        {R"({"fill_factor_main": 0.42})", kDash, kDash},
        {R"({"fill_factor_main": "0.45", "fill_factor_aux": 0.40625})", "0.4500", "0.4062"},
        {R"({"fill_factor_main": null, "fill_factor_aux": 0.4})", kDash, kDash},
        {R"({"fill_factor_main": [0.4], "fill_factor_aux": 0.4})", kDash, kDash},
        {R"({})", kDash, kDash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        Rows rows;
        _populate_im_1ph_fill_factors(parse(c.record), rows);
        EXPECT_EQ(rows.at(S::im_1ph_material_section, "ff_main"), c.main);
        EXPECT_EQ(rows.at(S::im_1ph_material_section, "ff_aux"), c.aux);
    }
}

// An empty object is valid input, but null is not. One set of rows serves both fillers, so the
// last check proves that neither wrote before throwing.
TEST(ImMaterials, AMapThatIsNoMapFailsBeforeAnyRow) {
    for (const char* mw : {"[1, 2]", "null", "\"weights\""}) {
        Rows rows;
        EXPECT_THROW(_populate_im_material_section(parse(mw), rows), std::runtime_error) << mw;
        EXPECT_THROW(_populate_im_1ph_material_section(parse(mw), rows), std::runtime_error) << mw;
        EXPECT_TRUE(rows.texts.empty()) << mw;
    }
}
