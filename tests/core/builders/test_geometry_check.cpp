// The geometry checks: a drawable example of every family passes, and each kind of
// misfit is refused with one message naming the field and its limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/builders/check/geometry_check.hpp"

namespace {

using builders::GeometryCheck;

// Form values as the page holds them: texts.
Json form(std::initializer_list<std::pair<const char*, const char*>> kv) {
    // Starting from an object keeps an empty list an empty form rather than a null value. Each
    // value goes in as a string, so "36" stays text and the checks have to parse it themselves.
    Json out = Json::object();
    for (const auto& [k, v] : kv) out[k] = v;
    return out;
}

// The base is taken by value, so a shared design such as kStatorIR keeps its own fields. A key
// already in the form is overwritten and a new one is added, which lets the same helper build a
// rotor on a stator and spoil a single field of a finished design.
Json with(Json base, std::initializer_list<std::pair<const char*, const char*>> kv) {
    for (const auto& [k, v] : kv) base[k] = v;
    return base;
}

// The shapes the builders' own engine tests draw, with a stator around each rotor.
const Json kStatorIR = form({{"NumSlots", "36"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"},
                             {"Hs1", "1"}, {"Hs2", "12"}, {"Bs0", "2.5"}, {"Bs1", "3.5"}, {"Bs2", "5"},
                             {"R1", "1"}, {"R2", "0.5"}});
// The slots run inward from StatorOD here: their depth of 1 + 2 + 15 = 18 mm, taken from radius
// 50, ends at 32 and leaves about 12 mm of yoke outside the hole of radius 20. Raising Hs2 to 28
// makes the depth 31 mm, more than the 30 mm there is.
const Json kStatorOR = form({{"NumSlots", "12"}, {"StatorOD", "100"}, {"StatorID", "40"}, {"Hs0", "1"},
                             {"Hs1", "2"}, {"Hs2", "15"}, {"Bs0", "3"}, {"Bs1", "8"}, {"Bs2", "6"}, {"R1", "0"},
                             {"R2", "0"}});
// Main and auxiliary slots have a set of fields each, told apart by the endings _m and _a. Their
// depths are 15.5 mm and 11.5 mm, both well within the 30 mm between the radii 15 and 45.
const Json kStatorCF = form({{"NumSlots", "12"}, {"StatorOD", "90"}, {"StatorID", "30"}, {"Hs0_m", "0.5"},
                             {"Hs1_m", "1"}, {"Hs2_m", "14"}, {"Bs0_m", "2"}, {"Bs1_m", "4"}, {"Bs2_m", "6"},
                             {"R1_m", "1"}, {"R2_m", "0.5"}, {"Hs0_a", "0.5"}, {"Hs1_a", "1"}, {"Hs2_a", "10"},
                             {"Bs0_a", "2"}, {"Bs1_a", "3"}, {"Bs2_a", "4.5"}, {"R1_a", "0.8"}, {"R2_a", "0.4"},
                             {"R3_a", "0.3"}});
// The rotor designs are built from the stator ones when the program starts, in the order they are
// defined in this file, so each must stay below the stator it copies. RotorOD 99 in the bore of
// 102 leaves an air gap of 1.5 mm.
const Json kSpm = with(kStatorIR, {{"NumPoles", "8"}, {"RotorOD", "99"}, {"RotorID", "30"}, {"MagThickness", "3"},
                                   {"MagReduction", "1"}, {"Embrace", "0.8"}});
// RotorOD 100 in the bore of 102 leaves a gap of 1 mm. MagWidth 20 and WebThickness 2 lie below
// the limits of 23.35 mm and about 9.4 mm that the misfit cases expect, so changing either of
// these designs' other sizes can move those limits.
const Json kFlat = with(kStatorIR, {{"NumPoles", "8"}, {"RotorOD", "100"}, {"RotorID", "30"},
                                    {"MagThickness", "4"}, {"MagWidth", "20"}, {"BridgeThickness", "1"},
                                    {"WebThickness", "2"}, {"WebLength", "5"}, {"MagnetSeperation", "1"},
                                    {"MagnetPost", "2"}, {"MagnetCenterAngle", "30"}});
// The layer number is part of each key. Only layer 1 is filled in, which suits NumMagnetLayers 1;
// a missing key reads as 0, and the case that asks for a second layer relies on that.
const Json kVipm = with(kStatorIR, {{"NumPoles", "8"}, {"RotorOD", "98"}, {"RotorID", "30"},
                                    {"NumMagnetLayers", "1"}, {"Magnet V angle (Layer 1)", "120"},
                                    {"Mag centre angle (Layer 1)", "30"}, {"Bridge Length (Layer 1)", "1"},
                                    {"Web Length (Layer 1)", "4"}, {"Web Thickness (Layer 1)", "2"},
                                    {"Magnet Length (Layer 1)", "9"}, {"Magnet Thickness (Layer 1)", "3"},
                                    {"Magnet Separation (Layer 1)", "1.5"}, {"Magnet Post (Layer 1)", "2"}});
// The three magnet positions must rise in the order mag_ir, mag_ir2, mag_or, here 14, 20 and 46.
// The th_ fields are angles in degrees, to be held within a pole of 360 / 8 = 45 degrees.
const Json kSpoke = with(kStatorIR, {{"NumPoles", "8"}, {"RotorOD", "98"}, {"RotorID", "20"}, {"mag_ir", "14"},
                                     {"mag_or", "46"}, {"th_mag_ir", "8"}, {"th_mag_or", "6"}, {"mag_ir2", "20"},
                                     {"hol_pos", "36"}, {"hol_r", "3"}});
// An outer rotor's gap is measured from its RotorID to the stator's StatorOD: (101 - 100) / 2 =
// 0.5 mm. RotSteelDepth may reach the magnet's 3 mm plus what the gap can spare over its minimum,
// 3 + 0.5 - 0.1 = 3.4 mm.
const Json kOuterPm = with(kStatorOR, {{"NumPoles", "8"}, {"RotorOD", "120"}, {"RotorID", "101"},
                                       {"MagThickness", "3"}, {"Embrace", "0.8"}, {"RotSteelDepth", "2"}});
// The bars run inward from radius 49 towards the shaft at 20, so there are 29 mm for them. The
// four heights add up to 10 mm here; with Hs2_r at 30 the bars alone are deeper than that room.
const Json kCage = with(kStatorIR, {{"NumSlots_r", "28"}, {"RotorOD", "98"}, {"RotorID", "40"}, {"Hs01_r", "0.5"},
                                    {"Hs0_r", "0.5"}, {"Hs1_r", "1"}, {"Hs2_r", "8"}, {"Bs0_r", "1.5"},
                                    {"Bs1_r", "3.5"}, {"Bs2_r", "2"}, {"R1_r", "0"}, {"R2_r", "0"}});
// The bars run outward here, from radius 50.5 in a ring that ends at 65. That leaves 14.5 mm for
// heights that add up to 10 mm, and Hs2_r at 20 overruns it.
const Json kOuterCage = with(kStatorOR, {{"NumSlots_r", "28"}, {"RotorOD", "130"}, {"RotorID", "101"},
                                         {"Hs01_r", "0.5"}, {"Hs0_r", "0.5"}, {"Hs1_r", "1"}, {"Hs2_r", "8"},
                                         {"Bs0_r", "1.5"}, {"Bs1_r", "3.5"}, {"Bs2_r", "4"}, {"R1_r", "0"},
                                         {"R2_r", "0"}});

// Pairs a check with a complete design that it must pass, stator fields included for the rotors,
// since their gap is measured against the stator.
struct Family {
    const char* name;
    GeometryCheck check;
    Json valid;
};

// Copies of the designs above go into this table at start-up, so it has to be defined after them.
// A new family needs its row here to have its valid design tried.
const std::vector<Family> kFamilies = {
    {"stator IR", builders::check_stator_ir, kStatorIR},   {"stator OR", builders::check_stator_or, kStatorOR},
    {"stator CF", builders::check_stator_cf, kStatorCF},   {"SPM", builders::check_rotor_spm, kSpm},
    {"flat IPM", builders::check_rotor_flat_ipm, kFlat},   {"V IPM", builders::check_rotor_vipm, kVipm},
    {"spoke", builders::check_rotor_spoke, kSpoke},        {"outer PM", builders::check_rotor_or_pm, kOuterPm},
    {"cage IR", builders::check_rotor_ir_cage, kCage},     {"cage OR", builders::check_rotor_or_cage, kOuterCage},
};

}  // namespace

TEST(GeometryCheck, EveryFamilysDrawableExamplePasses) {
    for (const Family& f : kFamilies) {
        // An empty result means the design fits; otherwise it holds the message. The expectation
        // does not stop the loop, so one run reports each family that fails, with its reason.
        const auto problem = f.check(f.valid);
        EXPECT_FALSE(problem.has_value()) << f.name << ": " << problem.value_or("");
    }
}

// Each row starts from a valid design and changes as few fields as its misfit needs, so that the
// message can be tied to the field it names. Where other fields change too, they set the scene:
// Bs1 at 5 makes the slot's sides parallel before R1 is tried.
TEST(GeometryCheck, EachMisfitIsNamedWithItsLimit) {
    struct Case {
        const char* what;
        GeometryCheck check;
        Json values;
        std::string message;  // whole message, or its start when `prefix`
        // Set where the message goes on past the part given in the row. Some of those texts stop
        // in the middle of a number, such as "at most 1.", which leaves the remaining digits open.
        bool prefix = false;
    };
    // Many limits follow from the designs above. The rotor in a bore of 130 may be 130 - 2 x 0.1 =
    // 129.8 mm; the slot pitch on the bore is pi x 102 / 36 = 8.90 mm, less 0.01 for the tooth tip
    // gives 8.89; the magnet may take (99 - 30) / 2 - 0.01 = 34.49 mm; a slot bottom 5 mm wide is
    // round at a fillet of 2.5. Changing a shared design therefore changes the messages expected
    // here.
    const std::vector<Case> cases = {
        {"rotor through the teeth", builders::check_rotor_spm, with(kSpm, {{"StatorID", "130"}, {"RotorOD", "140"}}),
         "RotorOD is 140 mm; it must be at most 129.8 mm, to leave an air gap of at least 0.1 mm inside the stator "
         "bore StatorID (130 mm)."},
        {"no air gap", builders::check_rotor_ir_cage, with(kCage, {{"StatorID", "98.1"}}),
         "RotorOD is 98 mm; it must be at most 97.9 mm", true},
        {"outer rotor on the stator", builders::check_rotor_or_pm, with(kOuterPm, {{"RotorID", "100"}}),
         "RotorID is 100 mm; it must be at least 100.2 mm, to leave an air gap of at least 0.1 mm outside the "
         "stator's StatorOD (100 mm)."},
        {"negative outer diameter", builders::check_stator_ir, with(kStatorIR, {{"StatorOD", "-200"}}),
         "StatorOD is -200 mm; it must be greater than 0."},
        {"bore wider than the stator", builders::check_stator_or, with(kStatorOR, {{"StatorID", "120"}}),
         "StatorID is 120 mm; it must be less than 100 mm (StatorOD).", false},
        {"slot deeper than the yoke", builders::check_stator_ir, with(kStatorIR, {{"Hs2", "30"}}),
         "Hs2 is 30 mm; the slot leaves no yoke inside StatorOD (150 mm): Hs0 + Hs1 + Hs2 must be less than 23.91 "
         "mm."},
        {"slot through the hole", builders::check_stator_or, with(kStatorOR, {{"Hs2", "28"}}),
         "Hs2 is 28 mm; the slot leaves no yoke outside StatorID (40 mm): Hs0 + Hs1 + Hs2 must be less than",
         true},
        {"opening wider than the pitch", builders::check_stator_ir, with(kStatorIR, {{"Bs0", "9"}}),
         "Bs0 is 9 mm; it must be less than 8.89 mm (the slot pitch on the bore, less a tooth tip of 0.01 mm)."},
        {"no tooth", builders::check_stator_ir, with(kStatorIR, {{"Bs2", "12"}}),
         "Bs2 is 12 mm; it must be less than 11.27 mm (the slot pitch at the slot bottom, so that a tooth of 0.01 mm is "
         "left).",
         false},
        {"fillet wider than a round slot bottom", builders::check_stator_ir,
         with(kStatorIR, {{"Bs1", "5"}, {"R1", "2.6"}, {"R2", "0"}}),
         "R1 is 2.6 mm; it must be at most 2.5 mm, the largest fillet the slot bottom holds beside R2 (0 mm); at that "
         "the bottom is round."},
        {"fillet past the side beside R2's", builders::check_stator_ir,
         with(kStatorIR, {{"Hs2", "2"}, {"Bs1", "5"}, {"R1", "2.5"}, {"R2", "1"}}), "R1 is 2.5 mm; it must be at most 1.",
         true},
        {"outward slot's fillet past round", builders::check_stator_or, with(kStatorOR, {{"Bs1", "6"}, {"R1", "3.1"}}),
         "R1 is 3.1 mm; it must be at most 3 mm", true},
        {"fractional slots", builders::check_stator_ir, with(kStatorIR, {{"NumSlots", "36.5"}}),
         "NumSlots is 36.5; it must be a whole number of at least 2."},
        {"main and aux slots meet", builders::check_stator_cf, with(kStatorCF, {{"Bs1_a", "14"}, {"Bs1_m", "14"}}),
         "Bs1_a is 14 mm; it must be less than 8.97 mm (so that a tooth of 0.01 mm is left between the main and "
         "auxiliary slots)."},
        {"magnet wider than the pole", builders::check_rotor_spm, with(kSpm, {{"Embrace", "1.2"}}),
         "Embrace is 1.2; it must be at most 1 (a magnet cannot be wider than its pole)."},
        {"magnet through the shaft", builders::check_rotor_spm, with(kSpm, {{"MagThickness", "40"}}),
         "MagThickness is 40 mm; it must be less than 34.49 mm (half of RotorOD less RotorID)."},
        {"odd pole count", builders::check_rotor_spm, with(kSpm, {{"NumPoles", "7"}}),
         "NumPoles is 7; it must be an even whole number of at least 2."},
        {"flat magnet wider than the pole", builders::check_rotor_flat_ipm, with(kFlat, {{"MagWidth", "30"}}),
         "MagWidth is 30 mm; it must be less than 23.35 mm", true},
        {"V magnet longer than its arm", builders::check_rotor_vipm, with(kVipm, {{"Magnet Length (Layer 1)", "14"}}),
         "Magnet Length (Layer 1) is 14 mm; it must be less than 9.94 mm", true},
        {"V pocket past the pole", builders::check_rotor_vipm, with(kVipm, {{"Magnet Thickness (Layer 1)", "16"}}),
         "Magnet Thickness (Layer 1) is 16 mm; it must keep the pocket's outer back corner inside its pole (45 "
         "degrees)."},
        {"second layer read only when drawn", builders::check_rotor_vipm,
         with(kVipm, {{"NumMagnetLayers", "2"}}), "Magnet V angle (Layer 2) is 0 degrees; it must be greater than 0."},
        {"flat pocket's end past the web", builders::check_rotor_flat_ipm, with(kFlat, {{"WebThickness", "11"}}),
         "WebThickness is 11 mm; it must be less than 9.4", true},
        {"post thinner than a mesh holds", builders::check_rotor_flat_ipm, with(kFlat, {{"MagnetPost", "0.001"}}),
         "MagnetPost is 0.001 mm; it must be 0 or at least 0.01 mm."},
        {"V magnet thinner than a mesh holds", builders::check_rotor_vipm,
         with(kVipm, {{"Magnet Thickness (Layer 1)", "0.000003"}}),
         "Magnet Thickness (Layer 1) is 3e-06 mm; it must be at least 0.01 mm."},
        {"surface magnets a sliver apart", builders::check_rotor_spm, with(kSpm, {{"Embrace", "0.9999"}}),
         "Embrace is 0.9999; it must be 1 or at most 0.99, a gap of 0.01 mm between the magnets."},
        {"surface magnet's face past a half circle", builders::check_rotor_spm,
         with(kSpm, {{"Embrace", "0.02"}, {"MagReduction", "2"}}), "MagReduction is 2 mm; it must be less than 0.", true},
        {"spoke's shoulder past its outer end", builders::check_rotor_spoke, with(kSpoke, {{"mag_ir2", "47"}}),
         "mag_ir2 is 47 mm; it must be less than 45.9", true},
        {"spoke wider than the pole", builders::check_rotor_spoke, with(kSpoke, {{"th_mag_or", "50"}}),
         "th_mag_or is 50 degrees; it must be less than 44.98 degrees", true},
        {"hole on the spoke", builders::check_rotor_spoke, with(kSpoke, {{"hol_pos", "20"}, {"hol_r", "9"}}),
         "hol_r is 9 mm; it must be less than", true},
        {"outer steel in the gap", builders::check_rotor_or_pm, with(kOuterPm, {{"RotSteelDepth", "4"}}),
         "RotSteelDepth is 4 mm; it must be at most 3.4 mm", true},
        {"bars into the shaft", builders::check_rotor_ir_cage, with(kCage, {{"Hs2_r", "30"}}),
         "Hs2_r is 30 mm; the bars then reach radius", true},
        {"bars out of the ring", builders::check_rotor_or_cage, with(kOuterCage, {{"Hs2_r", "20"}}),
         "Hs2_r is 20 mm; the bars then reach radius", true},
        {"opening thinner than a mesh holds", builders::check_stator_ir, with(kStatorIR, {{"Bs0", "0.000003"}}),
         "Bs0 is 3e-06 mm; it must be 0 or at least 0.01 mm."},
        {"slot pinched shut at the top of its body", builders::check_stator_or, with(kStatorOR, {{"Bs1", "0"}}),
         "Bs1 is 0 mm; it must be at least 0.01 mm."},
        {"fillet longer than its wedge", builders::check_stator_ir, with(kStatorIR, {{"Hs1", "0.1"}, {"R2", "1"}}),
         "R2 is 1 mm; it must be at most 0.65 mm, the largest fillet the corner between the wedge and the slot body "
         "holds with 0.01 mm of straight side beside it."},
        {"V layers meeting", builders::check_rotor_vipm,
         with(kVipm, {{"NumMagnetLayers", "2"}, {"Magnet V angle (Layer 2)", "120"}, {"Mag centre angle (Layer 2)", "30"},
                      {"Bridge Length (Layer 2)", "2"}, {"Web Length (Layer 2)", "4"}, {"Web Thickness (Layer 2)", "2"},
                      {"Magnet Length (Layer 2)", "9"}, {"Magnet Thickness (Layer 2)", "3"},
                      {"Magnet Separation (Layer 2)", "1.5"}, {"Magnet Post (Layer 2)", "2"}}),
         "Bridge Length (Layer 2) is 2 mm; it must be greater than", true},
        {"unreadable text", builders::check_stator_ir, with(kStatorIR, {{"Bs1", "3,5"}}), "Bs1: '3,5' is not a number"},
    };
    for (const Case& c : cases) {
        // The assertions below are the same lines for each row, so the trace is what tells which
        // misfit failed.
        SCOPED_TRACE(c.what);
        const auto problem = c.check(c.values);
        // This has to stop the test, because the message is dereferenced next. A misfit that
        // passes its check therefore also keeps the rows after it from running.
        ASSERT_TRUE(problem.has_value());
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the message begins with the expected text.
        if (c.prefix) EXPECT_EQ(problem->rfind(c.message, 0), 0u) << *problem;
        else EXPECT_EQ(*problem, c.message);
    }
}

TEST(GeometryCheck, TheModelCheckFollowsTheConfiguration) {
    // These three fields are what the model check picks the stator's and the rotor's check by; the
    // sizes alone do not tell it which family is drawn.
    Json spm = with(kSpm, {{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"Motor_Type", "SPM"}});
    EXPECT_FALSE(builders::check_model_geometry(spm).has_value());
    // The stator is checked first, then the rotor with its gap.
    EXPECT_EQ(builders::check_model_geometry(with(spm, {{"StatorOD", "-200"}})).value_or("").rfind("StatorOD is", 0),
              0u);
    // The stator is left valid, so the check gets as far as the rotor: 140 mm does not fit the
    // bore of 102. Without a problem, value_or gives an empty text, in which the search fails, and
    // the expectation fails with it.
    EXPECT_EQ(builders::check_model_geometry(with(spm, {{"RotorOD", "140"}})).value_or("").rfind("RotorOD is", 0), 0u);
    // Aliases of the identity serve too; an imported geometry and a family without forms
    // are not the forms' business.
    Json aliases = with(kSpm, {{"MotorFamily", "PMSM"}, {"InnerOuter", "Inner Rotor"}, {"MotorType", "SPM"},
                               {"RotorOD", "140"}});
    // The oversized rotor is what makes this telling: had the aliases not been understood, no
    // check would have been chosen and the form would have passed.
    EXPECT_TRUE(builders::check_model_geometry(aliases).has_value());
    // The same 140 mm rotor now passes, so the source of the geometry is looked at before the
    // sizes are judged.
    EXPECT_FALSE(builders::check_model_geometry(with(aliases, {{"GeometrySource", "custom_dxf"}})).has_value());
    // Even a negative StatorOD passes under this family, which shows that the stator's check is
    // left out along with the rotor's.
    EXPECT_FALSE(builders::check_model_geometry(
                     with(aliases, {{"MotorFamily", "SRM"}, {"StatorOD", "-1"}}))
                     .has_value());
    // The lookup returns the check itself, so comparing addresses proves which one was chosen
    // without running it on a form.
    EXPECT_EQ(builders::stator_check_for("Single phase Induction motor", "Outer Rotor",
                                         "Ceiling fan stator Induction motor (PSC)"),
              &builders::check_stator_cf);
    // A rotor type without a check gives a null pointer, so a caller has to test the result before
    // calling through it.
    EXPECT_EQ(builders::rotor_check_for("PMSM", "Inner Rotor", "Custom"), nullptr);
}
