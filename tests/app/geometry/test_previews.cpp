// Stator and rotor previews: the dispatch rows, the argument lists and the strict reading
// of the form texts, against recording builders; then once through the real builders.
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/recording.hpp"
#include "fem/io/fem_file.hpp"
#include "preview_fixture.hpp"
#include "real_page_fixture.hpp"

using namespace geom_test;

namespace {

using Keys = std::vector<std::string>;

// Argument order shared by the inner and outer slotted stator builders. The test turns this list
// into the expected array, so swapping two keys here changes what the builder is required to
// receive.
const Keys kStator = {"NumSlots", "StatorOD", "StatorID", "Hs0", "Hs1", "Hs2", "Bs0", "Bs1", "Bs2", "R1", "R2"};
// Argument order of both cage rotors, inner and outer. The slot dimensions start with Hs01_r, so
// Hs0_r stands fifth, not fourth.
const Keys kCageArgs = {"NumSlots_r", "RotorOD", "RotorID", "Hs01_r", "Hs0_r", "Hs1_r",
                        "Hs2_r",      "Bs0_r",   "Bs1_r",   "Bs2_r",  "R1_r",  "R2_r"};

// Materials chosen so that every argument position tells which key it came from.
const std::map<std::string, std::string> kMaterials = {
    {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-36 Steel"}, {"Magnet", "N42"}, {"RotorBar", "Aluminum 1100"}};

// One dispatch case: a configuration, which of the two previews is pressed, and what must come
// out. The keys are looked up in the typed texts and in kMaterials, so the expected arguments
// follow from the form and are not repeated as numbers.
struct Row {
    const char* name;
    Json config;
    // true presses the stator preview, false the rotor preview; it also selects which section's
    // typed values are compared.
    bool stator;
    const char* builder;
    // Text printed on the line after the values. Its spelling differs from builder to builder
    // ("RunningGeo_stator_IR" has no space after Running), and it is matched literally.
    const char* line;
    Keys numbers;    // expected order of the numeric arguments
    Keys materials;  // then the material arguments
};

using Texts = std::map<std::string, std::string>;

// Drawable shapes whose numbers differ within each builder's argument list, so that every
// argument position tells which key it came from.
const Texts kStatorIR = {{"NumSlots", "36"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"},
                         {"Hs1", "1"},       {"Hs2", "12"},       {"Bs0", "2.5"},      {"Bs1", "3.5"},
                         {"Bs2", "5"},       {"R1", "1.25"},      {"R2", "0.75"}};
// Stator that sits inside its rotor: the outer rotors below have a bore of 101 mm, which leaves
// 0.5 mm per side around this 100 mm outside diameter.
const Texts kStatorOR = {{"NumSlots", "12"}, {"StatorOD", "100"}, {"StatorID", "40"}, {"Hs0", "1"},
                         {"Hs1", "2"},       {"Hs2", "15"},       {"Bs0", "3"},       {"Bs1", "8"},
                         {"Bs2", "6"},       {"R1", "0.25"},      {"R2", "0.5"}};
const Texts kStatorCF = {{"NumSlots", "12"}, {"StatorOD", "90"}, {"StatorID", "30"}, {"Hs0_m", "0.5"},
                         {"Hs1_m", "1"},     {"Hs2_m", "14"},    {"Bs0_m", "2"},     {"Bs1_m", "4"},
                         {"Bs2_m", "6"},     {"R1_m", "1.1"},    {"R2_m", "0.6"},    {"Hs0_a", "0.55"},
                         {"Hs1_a", "1.05"},  {"Hs2_a", "10"},    {"Bs0_a", "2.2"},   {"Bs1_a", "3"},
                         {"Bs2_a", "4.5"},   {"R1_a", "0.8"},    {"R2_a", "0.4"},    {"R3_a", "0.3"}};
// Fits kStatorIR: 99 mm inside the 102 mm bore is a gap of 1.5 mm per side. The rotor preview is
// refused if the gap is too small, so a change of StatorID there has to be checked against the
// inner rotors here.
const Texts kSpm = {{"NumPoles", "8"}, {"RotorOD", "99"}, {"RotorID", "30"}, {"MagThickness", "3"},
                    {"MagReduction", "1.5"}, {"Embrace", "0.8"}};
const Texts kFlat = {{"NumPoles", "8"},          {"RotorOD", "100"},        {"RotorID", "30"},
                     {"MagThickness", "4"},      {"MagWidth", "20"},        {"BridgeThickness", "1"},
                     {"WebThickness", "2"},      {"WebLength", "5"},        {"MagnetSeperation", "1.5"},
                     {"MagnetPost", "2.5"},      {"MagnetCenterAngle", "32"}};
const Texts kSpoke = {{"NumPoles", "8"},  {"RotorOD", "98"},  {"RotorID", "20"},   {"mag_ir", "14"},
                      {"mag_or", "46"},   {"th_mag_ir", "9"}, {"th_mag_or", "6"},  {"mag_ir2", "21"},
                      {"hol_pos", "36"},  {"hol_r", "3"}};
// RotorID must stay larger than StatorOD of kStatorOR, here 101 against 100, or the preview stops
// at the air gap check.
const Texts kOuterPm = {{"NumPoles", "8"},     {"RotorOD", "120"}, {"RotorID", "101"},
                        {"MagThickness", "3.5"}, {"Embrace", "0.8"}, {"RotSteelDepth", "2"}};
const Texts kCage = {{"NumSlots_r", "28"}, {"RotorOD", "98"}, {"RotorID", "40"}, {"Hs01_r", "0.5"},
                     {"Hs0_r", "0.6"},     {"Hs1_r", "1"},    {"Hs2_r", "8"},    {"Bs0_r", "1.5"},
                     {"Bs1_r", "3.5"},     {"Bs2_r", "2"},    {"R1_r", "0.2"},   {"R2_r", "0.3"}};
// Differs from kCage in its diameters, since it surrounds the stator, and in Bs2_r, which is wider
// than Bs1_r here and narrower there.
const Texts kOuterCage = {{"NumSlots_r", "28"}, {"RotorOD", "130"}, {"RotorID", "101"}, {"Hs01_r", "0.5"},
                          {"Hs0_r", "0.6"},     {"Hs1_r", "1"},     {"Hs2_r", "8"},     {"Bs0_r", "1.5"},
                          {"Bs1_r", "3.5"},     {"Bs2_r", "4"},     {"R1_r", "0.2"},    {"R2_r", "0.3"}};

// One V layer per count, each deeper than the one before so the layers fit together; the
// numbers of each layer differ from the others'.
Texts v_layer(int n) {
    // Offset that makes the layers tell apart: 0 for layer 1, 0.1 for layer 2, 0.2 for layer 3.
    // Layer 2 thus gets an angle of 120.1, a bridge length of 1 + 6 + 0.1 = 7.1 and a magnet
    // length of 9 - 3 + 0.1 = 6.1.
    const double d = 0.1 * (n - 1);
    // QString::number writes six significant digits, which drops the binary rounding noise of sums
    // such as 120 + 0.2, so the form gets "120.2".
    auto t = [&](double v) { return QString::number(v + d).toStdString(); };
    // The suffix is part of the form's label text, so it has to match it to the character; it also
    // keeps the keys of different layers from colliding when rotor_shape merges them.
    const std::string sfx = " (Layer " + std::to_string(n) + ")";
    return {{"Magnet V angle" + sfx, t(120)},  {"Mag centre angle" + sfx, t(30)},
            {"Bridge Length" + sfx, t(1 + 6 * (n - 1))}, {"Web Length" + sfx, t(4)},
            {"Web Thickness" + sfx, t(2)},     {"Magnet Length" + sfx, t(9 - 3 * (n - 1))},
            {"Magnet Thickness" + sfx, t(3)},  {"Magnet Separation" + sfx, t(1.5)},
            {"Magnet Post" + sfx, t(2.5)}};
}

// Types into every line edit of a section: the text `shape` holds for its key, else a
// distinct real by row ("1.25", "2.25", ...). Returns what each key holds.
std::map<std::string, double> fill_shape(geom::CollapsibleSection* s, const Texts& shape = {}) {
    // Holds the parsed values, not the texts, so that callers can compare them directly with the
    // numbers a builder received.
    std::map<std::string, double> typed;
    QFormLayout* f = form_of(s);
    // A section without a form layout gives an empty map instead of a crash; a caller that needs a
    // key then fails on the missing entry.
    for (int r = 0; f && r < f->rowCount(); ++r) {
        auto* li = f->itemAt(r, QFormLayout::LabelRole);
        auto* fi = f->itemAt(r, QFormLayout::FieldRole);
        // Rows that lack either a label or a field, such as one widget spanning both columns, have
        // no key to look up.
        if (!li || !fi) continue;
        auto* e = qobject_cast<QLineEdit*>(fi->widget());
        // Combo boxes and other fields are left as they are, so materials and the layer count keep
        // their current choice.
        if (!e) continue;
        // The label is the key: "StatorOD:" becomes "StatorOD". Renaming a label in the form
        // therefore breaks the lookup in `shape`, and the field silently falls back to its row
        // number.
        const std::string key = qobject_cast<QLabel*>(li->widget())->text().remove(':').toStdString();
        auto it = shape.find(key);
        const QString text = it != shape.end() ? QString::fromStdString(it->second) : QString::number(r + 1.25);
        // Key clicks insert at the cursor, so old text has to go first. Typing is used because
        // setText does not emit textEdited, and a form that listens for it would miss the change.
        e->clear();
        QTest::keyClicks(e, text);
        typed[key] = text.toDouble();
    }
    return typed;
}
// For cases that end before the shape matters: the numbers go by row, with no care whether they
// fit together.
std::map<std::string, double> fill_all(geom::CollapsibleSection* s) { return fill_shape(s); }

// The drawable shapes of a configuration's stator and rotor.
Texts stator_shape(const Json& config) {
    if (config["Motor_Type"] == "Ceiling fan stator Induction motor (PSC)") return kStatorCF;
    return config["Inner_Outer"] == "Outer Rotor" ? kStatorOR : kStatorIR;
}
// Magnet rotors are picked by motor type. Any other type, including the ceiling fan and the
// induction motors, falls through to a cage, and there only Inner_Outer decides.
Texts rotor_shape(const Json& config) {
    const std::string type = config["Motor_Type"], io = config["Inner_Outer"];
    if (type == "SPM") return kSpm;
    if (type == "Flat IPM") return kFlat;
    if (type == "Spoke Motor") return kSpoke;
    if (type == "Outer Rotor PMSM") return kOuterPm;
    if (type == "V IPM") {
        Texts t = {{"NumPoles", "8"}, {"RotorOD", "98"}, {"RotorID", "30"}};
        // Texts for all three layers are returned whatever the form shows; fill_shape looks up
        // just the labels that are present, so the surplus does no harm.
        for (int n = 1; n <= 3; ++n) t.merge(v_layer(n));
        return t;
    }
    return io == "Outer Rotor" ? kOuterCage : kCage;
}

// Both forms of the configuration on show filled with its drawable shapes; what the
// section `which` got.
std::map<std::string, double> fill_drawable(GeometryPage& page, const Json& config, bool stator) {
    const auto s = fill_shape(page.stator_section, stator_shape(config));
    const auto r = fill_shape(page.rotor_section, rotor_shape(config));
    return stator ? s : r;
}

// Materials that the form on show does not offer are skipped, so the same call serves magnet and
// cage rotors. It must follow update(), which decides what the form offers.
void choose_materials(GeometryPage& page) {
    for (const auto& [key, name] : kMaterials)
        if (field(page.material_selection, QString::fromStdString(key)))
            choose(page.material_selection, QString::fromStdString(key), QString::fromStdString(name));
}

}  // namespace

// Runs each row through the form to a recorded call and compares builder, arguments and printed
// text. The argument order is the whole contract with the builders: numbers of the same type would
// be accepted in any order without a compile error.
TEST_F(PreviewTest, EveryDispatchRowSendsItsArgumentsInOrder) {
    const std::vector<Row> rows = {
        {"PMSM inner", config("PMSM", "Inner Rotor", "SPM"), true, "Geo_Stator_IR", "RunningGeo_stator_IR", kStator,
         {"StatorSteel"}},
        {"3ph inner", config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"), true,
         "Geo_Stator_IR", "RunningGeo_stator_IR", kStator, {"StatorSteel"}},
        {"1ph inner", config("Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"), true,
         "Geo_Stator_IR", "RunningGeo_stator_IR", kStator, {"StatorSteel"}},
        {"PMSM outer", config("PMSM", "Outer Rotor", "Outer Rotor PMSM"), true, "Geo_Stator_OR",
         "Running Geo_Stator_OR", kStator, {"StatorSteel"}},
        {"3ph outer", config("Three phase Induction motor", "Outer Rotor", "Outer rotor 3 phase Induction motor"),
         true, "Geo_Stator_OR", "Running Geo_Stator_OR", kStator, {"StatorSteel"}},
        {"1ph PSC", config("Single phase Induction motor", "Outer Rotor", "Outer Rotor Induction motor (PSC)"), true,
         "Geo_Stator_OR", "Running Geo_Stator_OR", kStator, {"StatorSteel"}},
        {"ceiling fan",
         config("Single phase Induction motor", "Outer Rotor", "Ceiling fan stator Induction motor (PSC)"), true,
         "Geo_Stator_CF", "Running Geo_Stator_CF",
         {"NumSlots", "StatorOD", "StatorID", "Hs0_m", "Hs1_m", "Hs2_m", "Bs0_m", "Bs1_m", "Bs2_m", "R1_m", "R2_m",
          "Hs0_a", "Hs1_a", "Hs2_a", "Bs0_a", "Bs1_a", "Bs2_a", "R1_a", "R2_a", "R3_a"},
         {"StatorSteel"}},
        {"SPM", config("PMSM", "Inner Rotor", "SPM"), false, "Geo_Rotor_IR_SPM", "Running Geo_Rotor_IR_SPM",
         {"NumPoles", "RotorOD", "RotorID", "MagThickness", "MagReduction", "Embrace"}, {"RotorSteel", "Magnet"}},
        {"Flat IPM", config("PMSM", "Inner Rotor", "Flat IPM"), false, "Geo_Rotor_IR_FlatIPM",
         "Running Geo_Rotor_IR_FlatIPM",
         {"NumPoles", "RotorOD", "RotorID", "MagThickness", "MagWidth", "BridgeThickness", "WebThickness",
          "WebLength", "MagnetSeperation", "MagnetPost", "MagnetCenterAngle"},
         {"RotorSteel", "Magnet"}},
        {"spoke", config("PMSM", "Inner Rotor", "Spoke Motor"), false, "Geo_Rotor_IR_SpokePM",
         "Running Geo_Rotor_IR_SpokePM",
         {"NumPoles", "RotorOD", "RotorID", "mag_ir", "mag_or", "th_mag_ir", "th_mag_or", "mag_ir2", "hol_pos",
          "hol_r"},
         {"Magnet", "RotorSteel"}},
        {"outer magnets", config("PMSM", "Outer Rotor", "Outer Rotor PMSM"), false, "Geo_Rotor_OR_PMSM",
         "Running Geo_Rotor_OR_PMSM", {"NumPoles", "RotorOD", "RotorID", "MagThickness", "Embrace", "RotSteelDepth"},
         {"Magnet", "RotorSteel"}},
        {"inner cage", config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"), false,
         "Geo_Rotor_IR_IM", "Running Geo_Rotor_IR_IM", kCageArgs, {"RotorBar", "RotorSteel"}},
        {"outer cage 3ph", config("Three phase Induction motor", "Outer Rotor", "Outer rotor 3 phase Induction motor"),
         false, "Geo_Rotor_OR_IM", "Running Geo_Rotor_OR_IM", kCageArgs, {"RotorBar", "RotorSteel"}},
        {"outer cage 1ph", config("Single phase Induction motor", "Outer Rotor", "Ceiling fan stator Induction motor (PSC)"),
         false, "Geo_Rotor_OR_IM", "Running Geo_Rotor_OR_IM", kCageArgs, {"RotorBar", "RotorSteel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        update(row.config);
        // Needs the form of this row's configuration, hence after update(). The chosen names
        // differ from the defaults seen elsewhere (M-15 Steel, N30), so a default cannot pass for
        // the choice.
        choose_materials(*page);
        const auto typed = fill_drawable(*page, row.config, row.stator);
        // A rotor goes into the stator of its own form: drawn first, as a user does.
        if (!row.stator) press_stator();
        // Drops the stator call made just above. The single call required below then also shows
        // that the rotor press did not draw an unchanged stator a second time.
        calls.clear();
        BoxWatch boxes;
        const std::string out = row.stator ? press_stator() : press_rotor();
        EXPECT_TRUE(boxes.seen.empty());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].builder, row.builder);
        // Numbers first, then materials, in one flat array. For the SPM row this is [8, 99, 30, 3,
        // 1.5, 0.8, "M-36 Steel", "N42"]; the spoke and outer magnet rows want the magnet before
        // the steel.
        Json expected = Json::array();
        for (const auto& k : row.numbers) {
            // Names the key when the form has no such field; the at() below would only throw.
            // Being an ASSERT, it ends the whole test, so later rows do not run.
            ASSERT_TRUE(typed.count(k)) << k;
            expected.push_back(typed.at(k));
        }
        for (const auto& k : row.materials) expected.push_back(kMaterials.at(k));
        EXPECT_EQ(calls[0].args, expected);
        const std::string head = row.stator ? "Stator Values: {" : "Rotor Values: {";
        // rfind with position 0 can match only at the start, so this is a "starts with" check.
        EXPECT_EQ(out.rfind(head, 0), 0u) << out;
        // Checked for rotors too: the steel of the stator belongs to the materials, which are
        // printed with the values of either section.
        EXPECT_NE(out.find("'StatorSteel': 'M-19 Steel'"), std::string::npos) << out;
        EXPECT_NE(out.find("}\n" + std::string(row.line) + "\n"), std::string::npos) << out;
        // Exactly two line ends, the values and the builder's line, so any additional output fails
        // the row.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    }
}

// Surrounding blanks and exponents are accepted: "  150.5 " is 150.5 and "1.02E+2" is 102. The
// three fields are retyped after the full shape, so the remaining ones stay drawable.
TEST_F(PreviewTest, NumbersArriveAsRealsWhateverTheirText) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill_shape(page->stator_section, kStatorIR);
    type_into(page->stator_section, "NumSlots", "24");
    type_into(page->stator_section, "StatorOD", "  150.5 ");
    type_into(page->stator_section, "StatorID", "1.02E+2");
    press_stator();
    ASSERT_EQ(calls.size(), 1u);
    const Json& a = calls[0].args;
    // The type needs its own check, because the JSON comparison treats the integer 24 and the real
    // 24.0 as equal and the next line would pass for both.
    EXPECT_TRUE(a[0].is_number_float());
    EXPECT_EQ(a[0], 24.0);
    EXPECT_EQ(a[1], 150.5);
    EXPECT_EQ(a[2], 102.0);
    // Position 11 follows the eleven numbers 0 to 10. No material was chosen in this test, so it
    // shows the default.
    EXPECT_EQ(a[11], "M-15 Steel");  // the first steel of an empty library's fallback list
}

// This builder takes its arguments grouped: the pole count first, the layer count at index 3, one
// array of nine numbers per layer at 4 to 6, then magnet and steel at 7 and 8.
TEST_F(PreviewTest, VShapedRotorReadsOnlyTheLayersItDraws) {
    const Json vipm = config("PMSM", "Inner Rotor", "V IPM");
    update(vipm);
    fill_shape(page->stator_section, kStatorIR);
    // Looked up anew at each use, so that no pointer is kept across a change of the rotor form.
    auto combo = [&] { return qobject_cast<QComboBox*>(field(page->rotor_section, "NumMagnetLayers")); };
    // What an undrawn layer has to be sent as: the array keeps its nine places, so the argument
    // count stays the same for one, two or three layers.
    const Json zeros = Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    for (int layers = 1; layers <= 3; ++layers) {
        SCOPED_TRACE(layers);
        // The list starts at one layer, so index 0 stands for 1.
        combo()->setCurrentIndex(layers - 1);
        // Comes before the filling, so that widgets discarded by the change of layer count are not
        // among the rows fill_shape walks.
        flush_deletes();
        const auto typed = fill_shape(page->rotor_section, rotor_shape(vipm));
        calls.clear();
        BoxWatch boxes;  // a refused drawing fails the case instead of waiting on its box
        const std::string out = press(page->rotor_section, "Rotor Preview");
        for (const auto& b : boxes.seen) ADD_FAILURE() << b.text.toStdString();
        EXPECT_NE(out.find("\nRunning Geo_Rotor_IR_VIPM\n"), std::string::npos) << out;
        ASSERT_EQ(calls.size(), 1u);
        const Json& a = calls[0].args;
        ASSERT_EQ(a.size(), 9u);
        // Unlike the other rotors, this one wants the pole count as an integer. The type is tested
        // apart from the value because 8 and 8.0 compare equal in JSON.
        EXPECT_TRUE(a[0].is_number_integer());
        EXPECT_EQ(a[0], 8);
        EXPECT_EQ(a[1], typed.at("RotorOD"));
        EXPECT_EQ(a[3], layers);
        for (int n = 1; n <= 3; ++n) {
            // Must agree with the suffix built in v_layer, since the typed values are looked up
            // under it.
            const std::string sfx = " (Layer " + std::to_string(n) + ")";
            if (n > layers) {
                // Layer n sits at index 3 + n. With two layers, indexes 4 and 5 hold typed numbers
                // and index 6 holds the zeros.
                EXPECT_EQ(a[3 + n], zeros) << n;
                continue;
            }
            // The order inside a layer's array. For layer 2 the values are 120.1, 30.1, 7.1, 4.1,
            // 2.1, 6.1, 3.1, 1.6 and 2.6, so both a swapped position and a neighbour's layer are
            // noticed.
            Json expected = Json::array();
            for (const char* p : {"Magnet V angle", "Mag centre angle", "Bridge Length", "Web Length",
                                  "Web Thickness", "Magnet Length", "Magnet Thickness", "Magnet Separation",
                                  "Magnet Post"})
                expected.push_back(typed.at(p + sfx));
            EXPECT_EQ(a[3 + n], expected) << n;
        }
        EXPECT_EQ(a[7], "N30");         // magnet before steel
        EXPECT_EQ(a[8], "M-15 Steel");
    }

    // A pole count with a point is no whole number here, while the surface-magnet rotor
    // takes it as a real.
    type_into(page->rotor_section, "NumPoles", "8.0");
    calls.clear();
    {
        BoxWatch boxes;
        press_rotor();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Error");
        EXPECT_TRUE(boxes.seen[0].text.startsWith("Failed to run rotor preview:\nNumPoles: '8.0'"))
            << boxes.seen[0].text.toStdString();
        EXPECT_TRUE(calls.empty());
    }
    update(config("PMSM", "Inner Rotor", "SPM"));  // NumPoles carries over
    fill_shape(page->rotor_section, kSpm);
    // Typed again because fill_shape has just put the shape's "8" into the field.
    type_into(page->rotor_section, "NumPoles", "8.0");
    press_rotor();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], 8.0);
}

// Each text must be refused whole: an empty field, a decimal comma, infinities and not-a-number,
// an overflow ("1e999"), a digit separator, a trailing unit and hexadecimal. None may be cut to a
// leading number, as "12 mm" to 12.
TEST_F(PreviewTest, UnusableTextsStopBeforeTheBuilder) {
    struct Bad {
        Json config;
        bool stator;
        const char* key;
        const char* text;
    };
    const Json spm = config("PMSM", "Inner Rotor", "SPM");
    // Stator and rotor cases are mixed because each preview has its own heading in the error box.
    // The last case uses the motor type "x": the induction family and the outer rotor alone are
    // enough to get a cage form with R2_r.
    const std::vector<Bad> cases = {
        {spm, true, "StatorOD", ""},       {spm, true, "Bs1", "2,5"},       {spm, true, "R2", "inf"},
        {spm, true, "Hs0", "nan"},         {spm, true, "NumSlots", "1e999"}, {spm, true, "StatorID", "1_000"},
        {spm, true, "Hs2", "12 mm"},       {spm, false, "RotorOD", ""},     {spm, false, "Embrace", "-inf"},
        {config("Three phase Induction motor", "Outer Rotor", "x"), false, "R2_r", "0x10"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.text + "'");
        update(c.config);
        geom::CollapsibleSection* s = c.stator ? page->stator_section : page->rotor_section;
        // The numbers by row are not made to fit together, yet the box has to name the bad text,
        // so the texts are read before the shape is judged.
        fill_all(s);
        auto* e = qobject_cast<QLineEdit*>(field(s, c.key));
        ASSERT_NE(e, nullptr);
        // Clearing matters most for the empty cases, where the key clicks type nothing and the
        // number from fill_all would remain.
        e->clear();
        QTest::keyClicks(e, c.text);
        calls.clear();
        BoxWatch boxes;
        const std::string out = c.stator ? press_stator() : press_rotor();
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Error");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        const QString head = c.stator ? "Failed to run stator preview:\n" : "Failed to run rotor preview:\n";
        // The offending text is quoted as typed, so an empty StatorOD reads "StatorOD: ''".
        EXPECT_TRUE(boxes.seen[0].text.startsWith(head + c.key + ": '" + c.text + "'"))
            << boxes.seen[0].text.toStdString();
        // Values, the row's line, then the report of where it failed.
        EXPECT_NE(out.find("\nRunning"), std::string::npos) << out;
        EXPECT_NE(out.find("preview failed in Geo_"), std::string::npos) << out;
    }
}

// Here the texts are proper numbers and the shape is at fault. The box has to name the field, its
// value and the limit it breaks.
TEST_F(PreviewTest, GeometryThatCannotBeDrawnStopsBeforeTheBuilder) {
    struct Misfit {
        Json config;
        bool stator;
        const char* key;
        const char* text;
        const char* message;
    };
    const Json spm = config("PMSM", "Inner Rotor", "SPM");
    // The limits come from an air gap of 0.1 mm on each side: 102 - 2 * 0.1 = 101.8 for the rotor
    // in the bore, and 100 + 2 * 0.1 = 100.2 for the outer rotor around the 100 mm stator of
    // kStatorOR.
    const std::vector<Misfit> cases = {
        {spm, true, "StatorOD", "-200", "StatorOD is -200 mm; it must be greater than 0."},
        {spm, false, "RotorOD", "140",
         "RotorOD is 140 mm; it must be at most 101.8 mm, to leave an air gap of at least 0.1 mm inside the stator "
         "bore StatorID (102 mm)."},
        {config("Three phase Induction motor", "Outer Rotor", "Outer rotor 3 phase Induction motor"), false,
         "RotorID", "99", "RotorID is 99 mm; it must be at least 100.2 mm"},
        {config("PMSM", "Inner Rotor", "V IPM"), false, "Magnet Length (Layer 1)", "30",
         "Magnet Length (Layer 1) is 30 mm; it must be less than"},
    };
    for (const Misfit& c : cases) {
        SCOPED_TRACE(c.message);
        update(c.config);
        // Starts from a shape that can be drawn, so the one field typed next is the only reason
        // for a refusal.
        fill_drawable(*page, c.config, c.stator);
        type_into(c.stator ? page->stator_section : page->rotor_section, c.key, c.text);
        calls.clear();
        BoxWatch boxes;
        const std::string out = c.stator ? press_stator() : press_rotor();
        // No stator was pressed before the rotor cases, and still nothing is recorded: the misfit
        // is found before the form's stator is sent to its builder.
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Error");
        const QString head = c.stator ? "Failed to run stator preview:\n" : "Failed to run rotor preview:\n";
        // A prefix is enough, which lets the last cases leave out the end of the sentence with the
        // computed limit.
        EXPECT_TRUE(boxes.seen[0].text.startsWith(head + c.message)) << boxes.seen[0].text.toStdString();
        // The rotor's values line holds its own form and the materials, not the stator's.
        if (!c.stator) {
            EXPECT_EQ(out.find("'StatorID'"), std::string::npos) << out;
        }
    }
}

// An exception from a builder has to end in one box and one printed report, and the next press has
// to try again.
TEST_F(PreviewTest, BuilderFailureIsReportedOncePerPress) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill_drawable(*page, config("PMSM", "Inner Rotor", "SPM"), false);
    int tries = 0;
    // Replaces the recording builder for this test. The generic parameter pack accepts the
    // builder's argument list without spelling it out.
    page->preview_builders.Geo_Rotor_IR_SPM = [&](auto&&...) {
        ++tries;
        throw std::runtime_error("mi_addarc: the engine refused the arc");
    };
    for (int press_no = 1; press_no <= 2; ++press_no) {
        BoxWatch boxes;
        const std::string out = press_rotor();
        // Equal to the number of presses: no retry within a press, and no refusal of the second
        // press because the first one failed.
        EXPECT_EQ(tries, press_no);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Failed to run rotor preview:\nmi_addarc: the engine refused the arc");
        EXPECT_NE(out.find("Rotor preview failed in Geo_Rotor_IR_SPM: mi_addarc"), std::string::npos) << out;
    }
}

// The family and Inner_Outer match the single-phase outer rotors, but the motor type is neither of
// the two with a stator builder. The press prints the values and a notice, with no builder call
// and no error box.
TEST_F(PreviewTest, SinglePhaseOuterRotorOfAnotherTypeOnlyReports) {
    update(config("Single phase Induction motor", "Outer Rotor", "Universal"));
    fill_all(page->stator_section);
    BoxWatch boxes;
    const std::string out = press_stator();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(boxes.seen.empty());
    // Values are printed as the texts of the form, in quotes. NumSlots is in row 0, so fill_all
    // typed 0 + 1.25.
    EXPECT_EQ(out.rfind("Stator Values: {'NumSlots': '1.25'", 0), 0u) << out;
    EXPECT_NE(out.find("}\nProgram still in progress\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST_F(PreviewTest, NothingIsSentWhileASimulationRuns) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill_drawable(*page, config("PMSM", "Inner Rotor", "SPM"), true);
    bool running = true;
    // Captured by reference, so changing the flag further down takes effect without setting the
    // check again.
    page->set_run_check([&] { return running; });
    for (bool stator : {true, false}) {
        BoxWatch boxes;
        const std::string out = stator ? press_stator() : press_rotor();
        EXPECT_TRUE(calls.empty());
        // The check comes before the values are printed, so a refused press leaves no output at
        // all.
        EXPECT_EQ(out, "");
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Simulation running");
        EXPECT_EQ(boxes.seen[0].text, "Stop the running simulation first.");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    }
    running = false;
    press_stator();
    press_rotor();
    // One stator and one rotor: the rotor press finds the stator just drawn and does not repeat
    // it.
    EXPECT_EQ(calls.size(), 2u);
}

namespace {

class RunningSimulation : public SimulationPageInterface {
public:
    using SimulationPageInterface::SimulationPageInterface;
    Json get_values() override { return Json::object(); }
    void update_fields(const Json&) override {}
    Json get_simulation_results() const override { return nullptr; }
    bool simulation_running() const override { return running; }
    bool running = true;
};

// Replaces the simulation page alone; the window gets its other pages from the base factory.
class Factory : public PageFactory {
public:
    std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* w) override {
        auto p = std::make_unique<RunningSimulation>(w);
        // The raw pointer is taken before ownership leaves with the return value. It is borrowed
        // and stays valid only as long as the page itself.
        simulation = p.get();
        return p;
    }
    RunningSimulation* simulation = nullptr;
};

}  // namespace

// The tests above set the run check by hand; this one shows that the window connects its geometry
// page to its simulation page. The factory is declared before the window so that it outlives it.
TEST_F(PreviewTest, TheMainWindowHandsThePageItsRunCheck) {
    Factory factory;
    MainWindow window(&factory);
    auto* geometry = dynamic_cast<GeometryPage*>(window.geometry_page);
    ASSERT_NE(geometry, nullptr);
    std::vector<Call> seen_calls;
    // Has to precede the first preview, or the second press below would reach the real builders.
    record_all(geometry->preview_builders, seen_calls);
    // Keeps the output of the update out of the test log. Google Test allows one capture of stdout
    // at a time, so each start is paired with its end before the next.
    testing::internal::CaptureStdout();
    geometry->update_fields(config("PMSM", "Inner Rotor", "SPM"));
    testing::internal::GetCapturedStdout();
    fill_shape(geometry->stator_section, kStatorIR);
    {
        BoxWatch boxes;
        geometry->on_stator_preview();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Simulation running");
        EXPECT_TRUE(seen_calls.empty());
    }
    // Nothing tells the window about the change, so the next press succeeds only if the page asks
    // anew each time.
    factory.simulation->running = false;
    testing::internal::CaptureStdout();
    geometry->on_stator_preview();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen_calls.size(), 1u);
}

// ---- the real builders and engine ----------------------------------------------------

namespace {

// Types the given pairs and leaves other fields alone. Unlike fill_shape, it invents no number for
// a key that was left out.
void fill(geom::CollapsibleSection* s, const std::vector<std::pair<const char*, const char*>>& texts) {
    for (const auto& [k, v] : texts) type_into(s, k, v);
}

}  // namespace

using RealPreview = RealPageTest;

// Goes through the real builders, reads both files back with the model reader and then checks the
// viewer's pixels.
TEST_F(RealPreview, BothPressesWriteModelsThatReopenAndTheViewerShowsThem) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill(page->stator_section, {{"NumSlots", "36"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"},
                                {"Hs1", "1"}, {"Hs2", "12"}, {"Bs0", "2.5"}, {"Bs1", "3.5"}, {"Bs2", "5"},
                                {"R1", "1"}, {"R2", "0.5"}});
    fill(page->rotor_section, {{"NumPoles", "8"}, {"RotorOD", "99"}, {"RotorID", "30"}, {"MagThickness", "3"},
                               {"MagReduction", "1"}, {"Embrace", "0.8"}});
    BoxWatch boxes;
    click(page->stator_section, "Stator Preview");
    // The streamed message is evaluated only when the assertion fails, that is when the list has
    // an entry, so boxes.seen[0] is not read on an empty list. The watch covers both presses.
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    const auto stator = fem::io::load_fem(engine->file("temp_stator.FEM").string());
    // More than eight nodes for each of the 36 slots, that is over 288; a lower bound that a model
    // with missing slots would not reach.
    EXPECT_GT(stator.nodes.size(), 36u * 8);
    ASSERT_EQ(viewers().size(), 1u);
    EXPECT_TRUE(viewers()[0]->isVisible());

    click(page->rotor_section, "Rotor Preview");
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    const auto rotor = fem::io::load_fem(engine->file("temp_rotor.FEM").string());
    // The rotor is drawn into the stator's model, so its file holds the stator's nodes and its
    // own.
    EXPECT_GT(rotor.nodes.size(), stator.nodes.size());
    int magnets = 0;
    // Each matching label adds 1. One magnet per pole gives 8, and N30 is the default, as no
    // material was chosen.
    for (const auto& l : rotor.labels) magnets += l.group == 21 && l.material == "N30";
    EXPECT_EQ(magnets, 8);

    // The viewer follows the session: its picture holds the rotor's outline too.
    ASSERT_EQ(viewers().size(), 1u);
    femview::FemViewer* v = viewers()[0];
    // Lets pending repaints run, so that the grabbed picture shows the rotor and not the state
    // before the press.
    QApplication::processEvents();
    const QImage img = v->canvas()->grab().toImage();
    const auto t = v->transform();
    int drawn = 0;
    // Samples the shaft circle every 10 degrees, shifted by 0.01 rad. Its radius is half of
    // RotorID: 30 / 2 = 15 mm. Only the rotor press draws this circle, so it tells the new picture
    // from the old.
    for (int k = 0; k < 36; ++k) {
        const double a = k * 2 * M_PI / 36 + 0.01;
        const int px = int(t.px(15 * std::cos(a))), py = int(t.py(15 * std::sin(a)));  // the shaft, r = 15
        // The conversion to int cuts off fractions, so the line may lie one pixel beside the
        // computed point; any non-white pixel in the 3 by 3 block counts. Points outside the image
        // are not read.
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.valid(px + dx, py + dy) && img.pixelColor(px + dx, py + dy) != QColor(Qt::white)) hit = true;
        drawn += hit;
    }
    // All samples have to hit, so a circle with a missing arc fails as well.
    EXPECT_EQ(drawn, 36);
}

// "2,5" in Bs0 is the only bad text. The refusal has to come before the model file is touched, the
// engine is opened or a viewer appears.
TEST_F(RealPreview, AnUnusableFieldLeavesTheModelFileAndTheEngineAlone) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill(page->stator_section, {{"NumSlots", "36"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"},
                                {"Hs1", "1"}, {"Hs2", "12"}, {"Bs0", "2,5"}, {"Bs1", "3.5"}, {"Bs2", "5"},
                                {"R1", "1"}, {"R2", "0.5"}});
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before its time is read.
        std::ofstream(engine->file("temp_stator.FEM")) << "earlier model";
    }
    const auto before = std::filesystem::last_write_time(engine->file("temp_stator.FEM"));
    BoxWatch boxes;
    click(page->stator_section, "Stator Preview");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Failed to run stator preview:\nBs0: '2,5' is not a number");
    // Time and content are both compared: a rewrite with the same bytes would show in the time
    // only.
    EXPECT_EQ(std::filesystem::last_write_time(engine->file("temp_stator.FEM")), before);
    EXPECT_EQ(test_support::file_bytes(engine->file("temp_stator.FEM")), "earlier model");
    EXPECT_FALSE(femm::default_client().is_open());
    EXPECT_TRUE(viewers().empty());
}

TEST_F(RealPreview, ARotorThatCannotFitTheBoreLeavesTheStatorPreviewAsItWas) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    Texts stator = kStatorIR, rotor = kSpm;
    // The wider bore leaves (150 - 130) / 2 = 10 mm of radial depth. The slot heights of kStatorIR
    // add up to 0.5 + 1 + 12 = 13.5 and would not fit, so Hs2 goes down to 6, for 7.5 in all.
    stator["StatorID"] = "130";
    stator["Hs2"] = "6";
    // Smaller than the stator's outside diameter of 150 but larger than its bore, so the rotor
    // would overlap the stator. The limit in the message is 130 - 2 * 0.1 = 129.8.
    rotor["RotorOD"] = "140";
    fill_shape(page->stator_section, stator);
    fill_shape(page->rotor_section, rotor);
    BoxWatch boxes;
    click(page->stator_section, "Stator Preview");
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    ASSERT_EQ(viewers().size(), 1u);
    // Pending paints are finished before both grabs, so the comparison at the end is between two
    // settled pictures.
    QApplication::processEvents();
    const QImage before = viewers()[0]->canvas()->grab().toImage();
    const std::string stator_bytes = test_support::file_bytes(engine->file("temp_stator.FEM"));

    click(page->rotor_section, "Rotor Preview");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              "Failed to run rotor preview:\nRotorOD is 140 mm; it must be at most 129.8 mm, to leave an air gap of "
              "at least 0.1 mm inside the stator bore StatorID (130 mm).");
    // The refusal comes before any rotor file is written, and the viewer keeps showing the stator.
    EXPECT_FALSE(std::filesystem::exists(engine->file("temp_rotor.FEM")));
    EXPECT_EQ(test_support::file_bytes(engine->file("temp_stator.FEM")), stator_bytes);
    ASSERT_EQ(viewers().size(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(viewers()[0]->canvas()->grab().toImage(), before);
}

// The rotor is drawn into temp_stator.FEM, which a preview of other stator values, of another
// configuration or an import may have left: the rotor preview then draws the stator of the
// form on show first, and only then, so two presses in a row draw the stator once.
TEST_F(PreviewTest, RotorPreviewDrawsTheStatorOfTheFormFirstWhenTheFileIsAnother) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    choose_materials(*page);
    fill_shape(page->stator_section, kStatorIR);
    fill_shape(page->rotor_section, kSpm);
    // Returns the builder names since the last call and empties the record, so each expectation
    // below covers just the presses between two calls.
    const auto builders = [&] {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.builder);
        calls.clear();
        return out;
    };
    using Seq = std::vector<std::string>;
    press_stator();
    press_rotor();
    EXPECT_EQ(builders(), (Seq{"Geo_Stator_IR", "Geo_Rotor_IR_SPM"}));
    // Still leaves room for the 99 mm rotor, so the only effect is that the drawn stator no longer
    // matches the form.
    type_into(page->stator_section, "StatorID", "104");
    press_rotor();
    EXPECT_EQ(builders(), (Seq{"Geo_Stator_IR", "Geo_Rotor_IR_SPM"})) << "the stator form changed";
    press_rotor();
    EXPECT_EQ(builders(), Seq{"Geo_Rotor_IR_SPM"});

    // An import writes the model files; after Revert and a change of family the cage goes
    // onto the stator of the induction motor's form, not the import's.
    page->cad_payload = dxf::CadPayload{};
    // With this source and a payload set, a press goes to the payload writer and not to the
    // parametric builders, which is why no builder is recorded below.
    page->_geometry_source = "custom_dxf";
    {
        const femm::ScopedRecording recording;
        // The setter returns the writer installed before, which is put back after the press. The
        // replacement opens a document of its own, so the stator drawn earlier is no longer the
        // current model.
        const auto writer = dxf::set_payload_writer([](const dxf::CadPayload&, bool, femm::FemmClient*) {
            femm::openfemm();
            femm::newdocument(0);
            return Json();
        });
        press_rotor();
        dxf::set_payload_writer(writer);
        // Closes the session the replacement writer opened, while the recording is still in scope.
        femm::closefemm();
    }
    EXPECT_EQ(builders(), Seq{});
    page->revert_to_parametric();
    update(config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"));
    // Chosen again because the update changed the form to another motor family.
    choose_materials(*page);
    // The same stator texts as at the start of the test. They still have to be drawn again, since
    // the import came between.
    fill_shape(page->stator_section, kStatorIR);
    fill_shape(page->rotor_section, kCage);
    press_rotor();
    EXPECT_EQ(builders(), (Seq{"Geo_Stator_IR", "Geo_Rotor_IR_IM"}));

    // A stator form that cannot be drawn stops the rotor preview before its builder.
    type_into(page->stator_section, "StatorOD", "wide");
    BoxWatch boxes;
    press_rotor();
    EXPECT_EQ(builders(), Seq{});
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The heading is the rotor's, because that button was pressed, while the field named is the
    // stator's, whose form is read in order to draw it first.
    EXPECT_EQ(boxes.seen[0].text, "Failed to run rotor preview:\nStatorOD: 'wide' is not a number");
}

// The same rule through the real engine: a stator file left by the PMSM must not end up under the
// cage of the induction motor.
TEST_F(RealPreview, ARotorAfterAnotherConfigurationsStatorIsDrawnIntoTheStatorOnShow) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    fill_shape(page->stator_section, kStatorIR);
    fill_shape(page->rotor_section, kSpm);
    BoxWatch boxes;
    click(page->stator_section, "Stator Preview");
    click(page->rotor_section, "Rotor Preview");
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();

    update(config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"));
    Texts stator = kStatorIR;
    // 24 slots and a 100 mm bore set this stator apart from the one already in the file. The 98 mm
    // cage still fits, with 1 mm per side.
    stator["NumSlots"] = "24";
    stator["StatorID"] = "100";
    fill_shape(page->stator_section, stator);
    fill_shape(page->rotor_section, kCage);
    // The stator preview is deliberately not pressed first; the rotor press has to draw the new
    // stator itself.
    click(page->rotor_section, "Rotor Preview");
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    // Taken after the rotor press, so these are the bytes of the stator it drew on its own, kept
    // for the comparison at the end.
    const std::string drawn = test_support::file_bytes(engine->file("temp_stator.FEM"));
    const auto rotor = fem::io::load_fem(engine->file("temp_rotor.FEM").string());
    int bars = 0;
    // Bars are labelled with the same group number as the magnets of the SPM rotor. One label per
    // bar gives the 28 of NumSlots_r.
    for (const auto& l : rotor.labels) bars += l.group == 21;
    EXPECT_EQ(bars, 28);
    // The stator under the cage is the one the form describes: pressing its preview now
    // writes the very same file.
    click(page->stator_section, "Stator Preview");
    ASSERT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    // Comparing bytes works only while the same form texts give the same file, so nothing that
    // varies between two runs may be written to the model.
    EXPECT_EQ(test_support::file_bytes(engine->file("temp_stator.FEM")), drawn);
}
