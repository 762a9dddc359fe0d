// The winding page's numeric fields typed as a user types them and previewed: the preview
// refuses naming the field and computes nothing, or computes with the text as typed (a
// blank taking the default its placeholder names). The engines' entry checks, handed the
// page's values, give the same verdict in the same words.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "core/im/run_checks.hpp"
#include "core/pmsm/input_checks.hpp"
#include "support/text_lines.hpp"
#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

using Verdict = std::optional<std::string>;

// Coils are numbered from 1 in the order listed, and the four texts of a row are in slot, out
// slot, phase and turns. The numbers stay strings, as the page's table hands them on.
Json rows(std::initializer_list<std::array<const char*, 4>> cells) {
    Json out = Json::array();
    int n = 1;
    for (const auto& c : cells)
        out.push_back(Json{{"Coil No.", std::to_string(n++)},
                           {"in slot", c[0]},
                           {"Out slot", c[1]},
                           {"Phase", c[2]},
                           {"Turns", c[3]}});
    return out;
}

// A permanent-magnet project that starts a back-EMF run, the winding page's fields typed in.
Json pmsm_project() {
    // The run settings (steps, speed, rotor position, drive method) belong to no winding field.
    // They are there for the engine's entry check, so that a refusal can come from the typed field
    // alone. The three coils span 6 slots, the pole pitch of 24 slots and 4 poles.
    Json d{{"Mot_Family", "PMSM"},
           {"InnerOuter", "Inner Rotor"},
           {"MotorType", "SPM"},
           {"NumSlots", "24"},
           {"NumPoles", "4"},
           {"num_layers", "Custom"},
           {"StatorSteel", "M-19 Steel"},
           {"RotorSteel", "M-19 Steel"},
           {"Magnet", "N42"},
           {"BackEMF_Enabled", true},
           {"Num Steps_BEMF", "8"},
           {"Speed_RPM", "3000"},
           {"Rotor_Position", "0"},
           {"Drive_Method", "MTPA"},
           {"WindingTable",
            rows({{"1", "7", "Phase A", "10"}, {"3", "9", "Phase B", "10"}, {"5", "11", "Phase C", "10"}})}};
    // update() overwrites keys already present, so a later block wins over an earlier one. The
    // wire size 0.8 and the single strand set here are what the mismatch texts in forms() quote as
    // [0.8] and [1].
    d.update(drawable_geometry());
    d.update(Json{{"wire_size", "0.8"},
                  {"num_wires", "1"},
                  {"de_overhang", "10"},
                  {"nde_overhang", "10"},
                  {"parallel_paths", "1"}});
    return d;
}

Json single_phase_project() {
    Json d{{"Mot_Family", "Single phase Induction motor"},
           {"InnerOuter", "Inner Rotor"},
           {"NumSlots", "24"},
           {"NumPoles", "4"},
           {"num_layers", "Custom"},
           {"WindingTable", rows({{"1", "7", "Main", "50"}, {"2", "8", "Aux", "60"}})}};
    // The stator comes first, so that the cage's values replace those of the same name in it.
    // RotorOD 98 replaces the rotor diameter this way.
    d.update(drawable_geometry());
    // A cage the bore holds.
    d.update(Json{{"NumSlots_r", "28"}, {"RotorOD", "98"}, {"RotorID", "40"}, {"Hs01_r", "0.5"}, {"Hs0_r", "0.6"},
                  {"Hs1_r", "1"}, {"Hs2_r", "8"}, {"Bs0_r", "1.5"}, {"Bs1_r", "3.5"}, {"Bs2_r", "2"}, {"R1_r", "0.2"},
                  {"R2_r", "0.3"}});
    // Main and Aux get different wire sizes on purpose: a mismatch text quoting [0.5] or [0.4]
    // shows which of the two pairs was compared.
    d.update(Json{{"wire_size_main", "0.5"},
                  {"num_wires_main", "1"},
                  {"wire_size_aux", "0.4"},
                  {"num_wires_aux", "1"},
                  {"de_overhang", "10"},
                  {"nde_overhang", "10"},
                  {"parallel_paths", "1"}});
    return d;
}

// No value means the engine accepts the project; otherwise the value is the text of its refusal.
Verdict pm_driver(const Json& d) { return pmsm::pmsm_input_problems(d); }

// Brings the induction engine, which refuses by throwing, to the same form as pm_driver. An
// exception of another type than std::invalid_argument is not turned into a verdict and fails the
// test.
Verdict im_driver(const Json& d) {
    try {
        im::check_operating_inputs(d);
        return std::nullopt;
    } catch (const std::invalid_argument& e) {
        // Cuts the 13 characters of the engine's prefix by length, without comparing them, so the
        // refusal has to begin with that prefix for the rest to equal the page's words.
        return std::string(e.what()).substr(std::string("[SimulateIM] ").size());
    }
}

// The extra space after "Wire sizes:" lines the two counts up. With ("[1.0, 5.0]", "[1]", 2, 1)
// the middle lines read "Wire sizes:      2  ->  [1.0, 5.0]" and "Number of wires: 1  ->  [1]".
// Sizes are quoted as decimals, counts as whole numbers.
std::string mismatch(const char* sizes, const char* counts, int n_sizes, int n_counts) {
    return "Wire size and number-of-wires must have the same number of comma-separated entries.\n\n  Wire sizes:     "
           " " +
           std::to_string(n_sizes) + "  ->  " + sizes + "\n  Number of wires: " + std::to_string(n_counts) + "  ->  " +
           counts + "\n\nFor example, 3 wire sizes need 3 strand counts: '0.5, 0.8, 0.2' with '2, 1, 3'.";
}

// One field with what is expected of it for the typed values. A value without an entry in
// `verdicts` is expected to preview, so a missing entry is a statement too, not a gap.
struct Row {
    const char* label;
    // A pointer to member, because the rows are built before any page exists; the test applies it
    // to the page of the moment with p.*row.edit.
    QLineEdit* WindingPage::*edit;
    const char* blank;  // the default a blank stands for, as the placeholder names it; none: refused
    std::map<std::string, std::string> verdicts;  // value -> refusal ("" previews)
};

// The refusals of one list field: numbers greater than zero, or whole numbers of at least 1.
std::map<std::string, std::string> list_verdicts(const std::string& label, bool counts) {
    const std::string rule = counts ? " must hold whole numbers of at least 1, one or several separated by commas; "
                                    : " must hold numbers greater than zero, one or several separated by commas; ";
    // 1e400 lies beyond the largest double, about 1.8e308. "1,5" is left out here: in a list field
    // it is two valid entries, 1 and 5, and is refused for the count of the partner field, which
    // the caller adds.
    std::map<std::string, std::string> v = {{"abc", label + rule + "'abc' is not."},
                                            {"-3000", label + rule + "'-3000' is not."},
                                            {"1e400", label + rule + "'1e400' is not."}};
    // Half a strand is refused, while 2.5 as a wire size is a valid number and previews, so the
    // size fields get no entry for it.
    if (counts) v["2.5"] = label + rule + "'2.5' is not.";
    return v;
}

// These fields take one number, so "1,5" is a malformed decimal here and not a list of two. Blank
// and 2.5 have no entry: the first takes the default, the second is a valid length.
std::map<std::string, std::string> length_verdicts(const std::string& label) {
    return {{"abc", label + " must be a number, not 'abc'."},
            {"1,5", label + " must be a number, not '1,5'. Use a point as the decimal mark."},
            {"-3000", label + " must not be negative."},
            {"1e400", label + " must be a finite number, not '1e400'."}};
}

// A motor project, the fields its page shows, and the engine check that has to agree with the page
// about them.
struct Form {
    const char* name;
    Json project;
    std::vector<Row> rows;
    std::function<Verdict(const Json&)> driver;
};

std::vector<Form> forms() {
    // insert() keeps a key that is already there, so `more` can add values to the shared verdicts
    // but not replace one. Both maps are taken by value, and the caller's stay as they were.
    auto with = [](std::map<std::string, std::string> v, std::map<std::string, std::string> more) {
        v.insert(more.begin(), more.end());
        return v;
    };
    // The fields both forms show. The parallel path has no default, hence the null `blank` and its
    // own refusal for the empty text.
    const std::vector<Row> common = {
        {"DE End Overhang", &WindingPage::de_overhang_input, "10 mm", length_verdicts("DE End Overhang")},
        {"NDE End Overhang", &WindingPage::nde_overhang_input, "10 mm", length_verdicts("NDE End Overhang")},
        {"No. of Parallel path",
         &WindingPage::parallel_path_input,
         nullptr,
         {{"", "No. of Parallel path must not be empty."},
          {"abc", "No. of Parallel path must be a number, not 'abc'."},
          {"1,5", "No. of Parallel path must be a number, not '1,5'. Use a point as the decimal mark."},
          {"-3000", "No. of Parallel path must be at least 1."},
          {"1e400", "No. of Parallel path must be a finite number, not '1e400'."},
          {"2.5", "No. of Parallel path must be a whole number, not '2.5'."}}},
    };
    // "1,5" in one field meets the project's single entry in the other: sizes 1.0 and 5.0 against
    // one count, or one size 0.8 against counts 1 and 5.
    std::vector<Row> three = {
        {"Wire Size", &WindingPage::wire_size_input, "1 mm",
         with(list_verdicts("Wire Size", false), {{"1,5", mismatch("[1.0, 5.0]", "[1]", 2, 1)}})},
        {"Number of Wires", &WindingPage::num_wires_input, "1 strand per size",
         with(list_verdicts("Number of Wires", true), {{"1,5", mismatch("[0.8]", "[1, 5]", 1, 2)}})},
    };
    // Main and Aux are compared pair by pair, so a list typed in an Aux field is quoted against
    // the Aux partner and leaves the Main pair out of the text.
    std::vector<Row> single = {
        {"Wire Size (Main)", &WindingPage::wire_size_main_input, "1 mm",
         with(list_verdicts("Wire Size (Main)", false), {{"1,5", mismatch("[1.0, 5.0]", "[1]", 2, 1)}})},
        {"Wire Size (Aux)", &WindingPage::wire_size_aux_input, "1 mm",
         with(list_verdicts("Wire Size (Aux)", false), {{"1,5", mismatch("[1.0, 5.0]", "[1]", 2, 1)}})},
        {"Number of Wires (Main)", &WindingPage::num_wires_main_input, "1 strand per size",
         with(list_verdicts("Number of Wires (Main)", true), {{"1,5", mismatch("[0.5]", "[1, 5]", 1, 2)}})},
        {"Number of Wires (Aux)", &WindingPage::num_wires_aux_input, "1 strand per size",
         with(list_verdicts("Number of Wires (Aux)", true), {{"1,5", mismatch("[0.4]", "[1, 5]", 1, 2)}})},
    };
    three.insert(three.end(), common.begin(), common.end());
    single.insert(single.end(), common.begin(), common.end());
    return {{"three-phase", pmsm_project(), three, pm_driver},
            {"single-phase", single_phase_project(), single, im_driver}};
}

using test_support::lines_of;

using FieldVerdicts = WindingPageTest;

// Five fields in the three-phase form and seven in the single-phase one, with six values for each,
// make 72 pages. A refusal must reach the user as one box with no service called, and the engine
// must say the same; an accepted value must reach the first computation.
TEST_F(FieldVerdicts, EveryFieldIsRefusedByItsLabelOrPreviewedAsTheEnginesTakeIt) {
    touch_rotor_model();
    for (const Form& form : forms())
        for (const Row& row : form.rows) {
            // In order: blank, no number, a decimal comma or a list of two, a negative number, one
            // too large for a double, and a fraction.
            std::vector<std::string> values = {"", "abc", "1,5", "-3000", "1e400", "2.5"};
            for (const std::string& value : values) {
                SCOPED_TRACE(std::string(form.name) + ": " + row.label + " = '" + value + "'");
                // A new page for each value, so that no text or result of the previous one has a
                // part in the verdict.
                auto page = make_page();
                WindingPage& p = *page;
                printed([&] { p.update_fields(form.project); });
                QLineEdit* edit = p.*row.edit;
                // Typed after the project is loaded, since loading writes the project's own texts
                // into the fields.
                edit->setText(QString::fromStdString(value));
                if (value.empty() && row.blank) {
                    EXPECT_TRUE(edit->placeholderText().contains(QString::fromUtf8("blank: ") + row.blank))
                        << edit->placeholderText().toStdString();
                }
                const auto it = row.verdicts.find(value);
                // A value with no entry and one with an empty refusal both end as "previews".
                // "2.5" shows the two outcomes: Wire Size has no entry for it, while No. of
                // Parallel path has a refusal.
                const Verdict want = it == row.verdicts.end() || it->second.empty() ? Verdict() : it->second;

                // The engine is asked with the page's values before the press, so it judges the
                // same typed texts as the preview and not results the preview wrote.
                const Verdict driver = form.driver(p.get_values());
                // Drops calls made while loading, so that an empty list below proves the press
                // itself computed nothing.
                rec.calls.clear();
                // Has to exist before the click: it answers the message boxes, and an unanswered
                // modal box would hold up the test.
                BoxCollector boxes;
                printed([&] { QTest::mouseClick(p.preview_button, Qt::LeftButton); });
                if (want) {
                    ASSERT_EQ(boxes.seen.size(), 1u);
                    EXPECT_EQ(boxes.seen[0].text.toStdString(), *want);
                    EXPECT_TRUE(rec.calls.empty());
                    ASSERT_TRUE(driver.has_value());
                    // The engine may report further lines around the page's text. The wanted lines
                    // must appear in it as one unbroken run in the same order, which also covers
                    // the mismatch text of several lines.
                    const std::vector<std::string> lines = lines_of(*driver), wanted = lines_of(*want);
                    EXPECT_TRUE(std::search(lines.begin(), lines.end(), wanted.begin(), wanted.end()) != lines.end())
                        << *driver;
                } else {
                    // Fatal on an empty list, because front() below needs an element; the text of
                    // the first box, if there is one, tells why the preview stopped.
                    ASSERT_FALSE(rec.calls.empty()) << (boxes.seen.empty() ? std::string("no box")
                                                                            : boxes.seen[0].text.toStdString());
                    // The fill factor is the first thing the preview computes, so finding it at
                    // the front means the field checks let the value through.
                    EXPECT_EQ(rec.calls.front(), "GetFillFactor");
                    EXPECT_EQ(driver, std::nullopt);
                }
            }
        }
}

}  // namespace
}  // namespace wdg_test
