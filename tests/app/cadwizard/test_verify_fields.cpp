#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cad/verify_fields.hpp"

using cad::FieldEntry;

namespace {

const char* kPm = "PMSM";

// A complete, valid permanent-magnet form in row order.
std::vector<FieldEntry> good_form() {
    return {{"StatorOD", false, "120"}, {"StatorID", false, "70"},       {"RotorOD", false, "69"},
            {"RotorID", false, "20"},   {"NumSlots", false, "36"},       {"NumPoles", false, "8"},
            {"StatorSteel", true, "M-19 Steel"}, {"RotorSteel", true, "M-19 Steel"}, {"Corelength", false, "50"},
            {"Magnet", true, "N42"},    {"MagReduction", false, "1.0"}};
}

cad::Collected collect(const std::vector<FieldEntry>& form, const std::string& topology = "Inner Rotor",
                       const std::string& family = kPm) {
    return cad::collect_required(form, cad::required_specs(family), topology, family);
}

std::vector<FieldEntry> with(std::vector<FieldEntry> form, const std::string& key, const std::string& text) {
    for (auto& f : form)
        if (f.key == key) f.text = text;
    return form;
}

}  // namespace

TEST(VerifyFields, StrictNumbersOnly) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"-90", -90.0}, {"400", 400.0}, {"1e2", 100.0}, {" 30 ", 30.0}, {".5", 0.5}, {"+7.", 7.0},
        {"30\u00b0", std::nullopt}, {"45,5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e999", std::nullopt},
        {"1 2", std::nullopt}, {"-", std::nullopt}};
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cad::read_decimal(text), want);
    }
}

TEST(VerifyFields, RowsFollowTheFamily) {
    const auto im = cad::required_specs("Three phase Induction motor");
    ASSERT_EQ(im.size(), 13u);
    EXPECT_EQ(im[9].key, "NumSlots_r");
    EXPECT_EQ(im[10].key, "RotorBar");
    EXPECT_EQ(im[10].kind, "winding");
    EXPECT_EQ(im[12].key, "EndRingThickness");
    for (const char* family : {"PMSM", "SynRM", "SRM", "three phase induction motor", ""}) {
        SCOPED_TRACE(family);
        const auto pm = cad::required_specs(family);
        ASSERT_EQ(pm.size(), 11u);
        EXPECT_EQ(pm[8].key, "Corelength");
        EXPECT_EQ(pm[9].key, "Magnet");
        EXPECT_EQ(pm[10].key, "MagReduction");
        EXPECT_EQ(pm[10].label, "Magnet reduction factor (0\u20131)");
    }
}

TEST(VerifyFields, EachBadEntryGivesItsMessage) {
    struct Case {
        const char* key;
        const char* text;
        const char* message;  // empty: accepted
        Json stored;
    };
    const std::vector<Case> cases = {
        {"StatorOD", "   ", "StatorOD is required", nullptr},
        {"StatorSteel", "  ", "StatorSteel (material) must be selected", nullptr},
        {"StatorOD", "12,5", "StatorOD must be a number", nullptr},
        {"StatorOD", "inf", "StatorOD must be a number", nullptr},
        {"StatorOD", "nan", "StatorOD must be a number", nullptr},
        {"NumSlots", "0x10", "NumSlots must be a number", nullptr},
        {"Corelength", "0", "Corelength must be greater than 0", nullptr},
        {"Corelength", "-3", "Corelength must be greater than 0", nullptr},
        {"NumSlots", "0.4", "NumSlots must be greater than 0", nullptr},
        {"NumSlots", "-3", "NumSlots must be greater than 0", nullptr},
        {"Corelength", "1e2", "", 100.0},
        {"NumSlots", "36.6", "", 37},
        {"NumPoles", "2.5", "", 2},
        {"NumPoles", "3.5", "", 4},
        {"NumPoles", "7", "NumPoles must be an even number", nullptr},
        {"Magnet", "N\"42", "Magnet (material) cannot contain a double quote or a control character", nullptr},
        {"Magnet", "N42\t", "", "N42"},
        {"Magnet", "N4\x01" "2", "Magnet (material) cannot contain a double quote or a control character", nullptr},
        {"RotorSteel", " My Own Steel ", "", "My Own Steel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.text + "'");
        const auto got = collect(with(good_form(), c.key, c.text));
        if (*c.message) {
            ASSERT_EQ(got.errors, std::vector<std::string>{c.message});
            EXPECT_FALSE(got.values.contains(c.key));
        } else {
            EXPECT_TRUE(got.errors.empty());
            EXPECT_EQ(got.values.at(c.key), c.stored);
            EXPECT_EQ(got.values.at(c.key).is_number_integer(), c.stored.is_number_integer());
        }
        EXPECT_EQ(got.values.size() + got.errors.size(), 11u);
    }
}

TEST(VerifyFields, MessagesInFormOrderThenTheCrossChecks) {
    auto form = with(with(with(good_form(), "RotorOD", "30"), "RotorID", "30"), "Corelength", "");
    form = with(with(form, "StatorID", "120"), "NumSlots", "x");
    auto got = collect(form);
    EXPECT_EQ(got.errors, (std::vector<std::string>{"NumSlots must be a number", "Corelength is required",
                                                    "Stator ID must be smaller than Stator OD",
                                                    "Rotor ID must be smaller than Rotor OD"}));
    // An outer rotor's stator bore is no bore: its diameters are not compared.
    got = collect(form, "Outer Rotor");
    EXPECT_EQ(got.errors.size(), 3u);
    EXPECT_EQ(got.errors.back(), "Rotor ID must be smaller than Rotor OD");
    // A diameter that failed its own check is not compared.
    got = collect(with(with(good_form(), "StatorOD", ""), "StatorID", "500"));
    EXPECT_EQ(got.errors, std::vector<std::string>{"StatorOD is required"});
    // A switched-reluctance machine may have an odd pole count.
    got = collect(with(good_form(), "NumPoles", "7"), "Inner Rotor", "SRM");
    EXPECT_TRUE(got.errors.empty());
    EXPECT_EQ(got.values["NumPoles"], 7);
}
