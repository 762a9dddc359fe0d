// The geometry record and the end-ring resistance.
#include <fstream>

#include "core/builders/end_ring.hpp"
#include "page_fixture.hpp"

using namespace geom_test;

namespace {
// Truncation makes a second call replace the earlier library file instead of adding to it. The
// stream closes on return, so the bytes are on disk before the code under test opens the file.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}
}  // namespace

TEST_F(PageTest, ParametricPmsmRecordHoldsIdentityThenTheFourForms) {
    // Before any motor is chosen, the record already holds the six identity entries that the total
    // below starts from.
    EXPECT_EQ(values().size(), 6u);
    update(config("PMSM", "Inner Rotor", "SPM"));
    type_into(page->stator_section, "NumSlots", "24");
    std::string out;
    const Json r = values(&out);
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    // Six identity keys, then the first stator field. They are not in alphabetical order, so this
    // check also needs Json to iterate objects in insertion order.
    const std::vector<std::string> head = {"Mot_Family", "Inner_Outer", "Motor_Type",
                                           "MotorFamily", "InnerOuter", "MotorType", "NumSlots"};
    // Stops the test here when the record is too short, because the next line steps seven keys
    // past begin().
    ASSERT_GE(keys.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7), head);
    // Six identity entries plus form groups of 11, 6, 4 and 6 fields make 33. The index checks use
    // the same sums: key 17 opens the second group and key 23 the third.
    EXPECT_EQ(r.size(), 6u + 11 + 6 + 4 + 6);
    EXPECT_EQ(keys[6 + 11], "NumPoles");
    EXPECT_EQ(keys[6 + 17], "StatorSteel");
    EXPECT_EQ(keys.back(), "Number of Slices");
    EXPECT_EQ(r["NumSlots"], "24");
    EXPECT_EQ(r["Skew"], "0");
    EXPECT_EQ(r["StatorOD"], "");
    for (const char* k : {"GeometrySource", "_CadPayloadSerialized", "EndRing_Resistance"})
        EXPECT_FALSE(r.contains(k)) << k;
    EXPECT_EQ(out, "");
}

TEST_F(PageTest, EndRingResistanceFromTheFormsAndTheLibrary) {
    // Conductivity 58 counts as 58e6 S/m, so ρ = 1/58e6 = 1.7241e-08 Ω·m. The forms are in
    // millimetres: A = 10 × 8 mm² = 8e-05 m² and L = π × 0.040 m = 0.1257 m. One ring is ρL/A =
    // 2.708e-05 Ω, and the total counts two rings.
    write_file(dir / "material_lib.json",
               R"({"steel": [], "magnet": [], "winding": [{"name": "Copper", "conductivity": 58}]})");
    update(config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"));
    type_into(page->rotor_section, "EndRingHeight", "10");
    type_into(page->rotor_section, "EndRingThickness", "8");
    type_into(page->rotor_section, "RotorID", "40");
    std::string out;
    const Json r = values(&out);
    ASSERT_TRUE(r["EndRing_Resistance"].is_number_float());
    EXPECT_NEAR(r["EndRing_Resistance"].get<double>(), 5.4165e-05, 1e-9);
    EXPECT_EQ(out,
              "[Page2] EndRing: ρ=1.7241e-08 Ω·m, A=8.0000e-05 m², L=0.1257 m, R_one=0.000027 Ω, "
              "R_total=0.000054 Ω\n");
    EXPECT_EQ(r.back(), r["EndRing_Resistance"]);
}

TEST_F(PageTest, EndRingRefusesBadInputsWithItsLine) {
    const std::string line1 = "[Page2] EndRing resistance: missing/invalid geometry inputs — skipping\n";
    const std::string line2 = "[Page2] EndRing resistance: zero/negative geometry value — skipping\n";
    const std::string line3 = "[Page2] EndRing resistance: no RotorBar material selected — skipping\n";
    const std::string line4 = "[Page2] EndRing resistance: conductivity not found for 'Copper' — skipping\n";
    const std::string good_lib = R"({"winding": [{"name": "Copper", "conductivity": "58"}]})";
    // The lookup settles on the first record with the name, so the second Copper and its
    // conductivity are not reached.
    const std::string twin_lib =
        R"({"winding": [{"name": "Copper"}, {"name": "Copper", "conductivity": 58}]})";
    struct Case {
        const char* what;
        Json data;
        std::string lib;  // empty: no library file
        std::string line;
    };
    // The three sizes are Json, so a case can pass text or a number. The distinction matters: the
    // number 0.0 is refused as missing, while the text "0" converts and is refused as zero.
    auto rec = [](Json h, Json t, Json d) {
        Json j{{"EndRingHeight", h}, {"EndRingThickness", t}, {"RotorID", d}, {"RotorBar", "Copper"}};
        return j;
    };
    Json no_bar = rec("10", "8", "40");
    no_bar.erase("RotorBar");
    const std::vector<Case> cases = {
        {"empty height", rec("", "8", "40"), good_lib, line1},
        {"unit", rec("10", "8", "12 mm"), good_lib, line1},
        {"decimal comma", rec("1,5", "8", "40"), good_lib, line1},
        {"infinity", rec("inf", "8", "40"), good_lib, line1},
        {"overflow", rec("1e999", "8", "40"), good_lib, line1},
        {"number zero", rec(0.0, "8", "40"), good_lib, line1},
        {"text zero", rec("10", "0", "40"), good_lib, line2},
        {"negative", rec("10", "8", "-40"), good_lib, line2},
        {"no bar", no_bar, good_lib, line3},
        {"no library", rec("10", "8", "40"), "", line4},
        {"first record without conductivity", rec("10", "8", "40"), twin_lib, line4},
        {"top level not a map", rec("10", "8", "40"), "[1, 2]", line4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the library left by the previous case, so that the case with an empty lib really
        // runs without a file.
        std::filesystem::remove(dir / "material_lib.json");
        if (!c.lib.empty()) write_file(dir / "material_lib.json", c.lib);
        testing::internal::CaptureStdout();
        const auto r = builders::calc_end_ring_resistance(c.data);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_FALSE(r.has_value());
    }
    // Blanks around digits and a conductivity stored as text convert.
    write_file(dir / "material_lib.json", good_lib);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(builders::calc_end_ring_resistance(rec(" 10 ", 8, "40")).has_value());
    // Ends the capture and drops the text, since only the conversion matters here.
    testing::internal::GetCapturedStdout();
}

TEST_F(PageTest, EndRingOfAnEmptyFormIsNullInTheRecord) {
    update(config("Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"));
    std::string out;
    const Json r = values(&out);
    // Tells a present null from an absent key: an induction motor keeps the entry even when the
    // resistance can't be computed.
    ASSERT_TRUE(r.contains("EndRing_Resistance"));
    EXPECT_TRUE(r["EndRing_Resistance"].is_null());
    EXPECT_EQ(out, "[Page2] EndRing resistance: missing/invalid geometry inputs — skipping\n");
}
