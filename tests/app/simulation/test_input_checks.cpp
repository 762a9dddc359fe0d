// The checks made before a run, as tables: the single-phase capacitances and the
// induction motors' rated speed, also under a decimal-comma number format.
#include <gtest/gtest.h>

#include "app/simulation/im1_form.hpp"
#include "app/simulation/run_control.hpp"
#include "support/comma_locale.hpp"

namespace simtest {
namespace {

// The field names as the refusals spell them, micro sign included. Each expected message is one of
// these followed by its reason, so the rows fix the whole text a user reads.
const std::string kRun = "Run Capacitance (\u00b5F)";
const std::string kStart = "Start Capacitance (\u00b5F)";

// A plain function and not a test body, so that the same rows can run again under another number
// format. Its checks are EXPECTs: a failing row does not stop the rows after it.
void single_phase_table() {
    struct Case {
        Json data;
        std::string message;  // empty: passes
    };
    // The drive type decides which capacitance is required. Where both are, the run value is
    // checked first: both blank names Run, while 15 in Run names Start. A missing key and null
    // count as blank, and spaces around a drive type or a number are dropped. PSC ignores the
    // start value. Lower-case "psc" passes with no capacitance at all, since a drive type that
    // matches none of the known names asks for nothing.
    const std::vector<Case> cases = {
        {Json{{"Drive_Type", "Capacitor Start Capacitor Run"}, {"Run_Capacitance_uF", ""}, {"Start_Capacitance_uF", ""}},
         kRun + " must not be empty."},
        {Json{{"Drive_Type", "Capacitor Start Capacitor Run"}, {"Run_Capacitance_uF", "15"}}, kStart + " must not be empty."},
        {Json{{"Drive_Type", " Capacitor Start "}, {"Start_Capacitance_uF", nullptr}}, kStart + " must not be empty."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "0"}}, kRun + " must be greater than zero."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "-1"}}, kRun + " must be greater than zero."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", " 15 "}, {"Start_Capacitance_uF", ""}}, ""},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", 15}}, ""},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "15uF"}}, kRun + " must be a number, not '15uF'."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "nan"}}, kRun + " must be a finite number, not 'nan'."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "inf"}}, kRun + " must be a finite number, not 'inf'."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "1,5"}},
         kRun + " must be a number, not '1,5'. Use a point as the decimal mark."},
        {Json{{"Drive_Type", "PSC"}, {"Run_Capacitance_uF", "1.5e1"}}, ""},
        {Json{{"Drive_Type", "PSC"}}, kRun + " must not be empty."},
        {Json{{"Drive_Type", "Split Phase"}, {"Run_Capacitance_uF", ""}, {"Start_Capacitance_uF", ""}}, ""},
        {Json{{"Drive_Type", "psc"}}, ""},
        {Json::object(), ""},
    };
    for (const Case& c : cases) {
        const auto [ok, message] = simulation::_validate_1ph_inputs(c.data);
        EXPECT_EQ(ok, c.message.empty()) << c.data.dump();
        // Compared for the passing rows too: a pass has to come with an empty message.
        EXPECT_EQ(message, c.message) << c.data.dump();
    }
}

void rated_speed_table() {
    const std::string bad = "Rated Speed must be a valid number.";
    // The top of the range is passed in as text because it is the largest whole speed below the
    // synchronous one: 4 poles at 50 Hz give 120 * 50 / 4 = 1500, so 1499.
    const auto range = [](const char* n_sync, const char* top) {
        return std::string("Rated speed must be > 0 and strictly less than synchronous speed (n_sync = ") + n_sync +
               " RPM).\nPlease enter a value between 1 and " + top + " RPM.";
    };
    struct Case {
        const char* rated;
        const char* frequency;
        Json data;
        std::optional<std::string> refusal;
    };
    // The synchronous speed itself is refused and one below it passes. A blank speed gets the
    // range message, like 0, not the number message. Without a pole count the figure is 1500, that
    // of four poles at 50 Hz. Three poles let 2999 through because they count as one pole pair: 60
    // * 50 / 1 = 3000, where 120 * 50 / 3 would give 2000. The text "4.0" is refused as a pole
    // count.
    const std::vector<Case> cases = {
        {"1500", "50", Json{{"NumPoles", "4"}}, range("1500", "1499")},
        {"1499", "50", Json{{"NumPoles", "4"}}, std::nullopt},
        {"1499", "", Json{{"NumPoles", 4}}, std::nullopt},
        {"", "50", Json{{"NumPoles", "4"}}, range("1500", "1499")},
        {"0", "50", Json::object(), range("1500", "1499")},
        {"2999", "50", Json{{"NumPoles", "3"}}, std::nullopt},
        {"727.9", "50", Json{{"NumPoles", "8"}}, std::nullopt},
        {"1400", "50", Json{{"NumPoles", "4.0"}}, bad},
        {"nan", "50", Json{{"NumPoles", "4"}}, bad},
        {"1400", "inf", Json{{"NumPoles", "4"}}, bad},
        {"1,4", "50", Json{{"NumPoles", "4"}}, bad},
        {" 1400 ", " 50 ", Json{{"NumPoles", 0}}, std::nullopt},
        {"1400", "50", Json{{"NumPoles", nullptr}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simulation::rated_speed_refusal(c.rated, c.frequency, c.data), c.refusal)
            << c.rated << " " << c.frequency << " " << c.data.dump();
}

TEST(InputChecks, SinglePhaseCapacitances) { single_phase_table(); }

TEST(InputChecks, RatedSpeed) { rated_speed_table(); }

TEST(InputChecks, TheSameUnderADecimalCommaNumberFormat) {
    // Holds the comma format until the test ends. A parser that followed it would take "1,5" for a
    // number and stop at the point in "727.9", so those rows would change their answer.
    test_support::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    single_phase_table();
    rated_speed_table();
}

}  // namespace
}  // namespace simtest
