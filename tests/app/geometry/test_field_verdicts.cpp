// The surface-magnet motor's numeric geometry fields typed as a user types them: the model
// the simulation page builds refuses naming the field and draws nothing, and the engine's
// entry check of the same values refuses in the same words.
#include <map>

#include "core/builders/check/geometry_check.hpp"
#include "preview_fixture.hpp"

using namespace geom_test;

namespace {

// Values that pass together, used as the starting point. The bore of 102 around a rotor of 99, for
// example, leaves 1.5 on each side.
const std::vector<std::pair<const char*, const char*>> kStator = {
    {"NumSlots", "24"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"}, {"Hs1", "1"}, {"Hs2", "12"},
    {"Bs0", "2.5"},     {"Bs1", "6"},        {"Bs2", "8"},        {"R1", "0.5"},  {"R2", "0.5"}};
const std::vector<std::pair<const char*, const char*>> kRotor = {{"NumPoles", "8"},     {"RotorOD", "99"},
                                                                 {"RotorID", "30"},     {"MagThickness", "3"},
                                                                 {"MagReduction", "1"}, {"Embrace", "0.8"}};

using GeometryVerdicts = PreviewTest;

TEST_F(GeometryVerdicts, EveryFieldOfTheMotorIsRefusedByNameAsTheEngineRefusesIt) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    for (const auto& [key, text] : kStator) type_into(page->stator_section, key, text);
    for (const auto& [key, text] : kRotor) type_into(page->rotor_section, key, text);
    page->corelength_le->setText("50");
    BoxWatch boxes;
    // Both paths must accept the untouched motor first; otherwise a later refusal could come from
    // a field other than the one under test.
    ASSERT_EQ(page->rebuild_model(), std::nullopt);
    ASSERT_EQ(builders::check_model_geometry(values()), std::nullopt);

    for (const auto* form : {&kStator, &kRotor})
        for (const auto& [key, typed] : *form) {
            geom::CollapsibleSection* s = form == &kStator ? page->stator_section : page->rotor_section;
            const bool count = std::string(key) == "NumSlots" || std::string(key) == "NumPoles";
            // Empty, not a number, a decimal comma, a negative value, and a number beyond the
            // range of a double (about 1.8e308).
            std::vector<std::string> texts = {"", "abc", "1,5", "-3000", "1e400"};
            // Only the two counts get a fraction, because 2.5 is a good length: Bs0 starts at that
            // very value.
            if (count) texts.push_back("2.5");
            for (const std::string& text : texts) {
                SCOPED_TRACE(std::string(key) + " = '" + text + "'");
                type_into(s, key, QString::fromStdString(text));
                // Emptied before each rebuild, so the check below sees only what this one text
                // caused.
                calls.clear();
                const std::optional<std::string> built = page->rebuild_model();
                const std::optional<std::string> engine = builders::check_model_geometry(values());
                // Fatal, because the next checks dereference the optional.
                ASSERT_TRUE(built.has_value());
                EXPECT_NE(built->find(key), std::string::npos) << *built;
                EXPECT_TRUE(calls.empty());
                EXPECT_EQ(engine, built);
            }
            // Puts the good value back, so the next field is the only bad one when its turn comes.
            type_into(s, key, typed);
        }
}

}  // namespace
