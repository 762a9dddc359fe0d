// The real pieces once through: geometry previews, then "Preview winding" with the real
// services, the engine behind the connection and its viewer.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <set>

#include "../geometry/preview_fixture.hpp"
#include "../geometry/real_page_fixture.hpp"
#include "fem/io/fem_file.hpp"
#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

using EndToEnd = geom_test::RealPageTest;
using geom_test::viewers;

TEST_F(EndToEnd, DoubleLayerThreePhaseWindingReopensWithItsCircuits) {
    const Json identity{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"Motor_Type", "SPM"}};
    update(identity);
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"NumSlots", "24"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"}, {"Hs1", "1"},
             {"Hs2", "12"}, {"Bs0", "2.5"}, {"Bs1", "5"}, {"Bs2", "7"}, {"R1", "1"}, {"R2", "0.5"}})
        geom_test::type_into(page->stator_section, k, v);
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"NumPoles", "4"}, {"RotorOD", "99"}, {"RotorID", "30"}, {"MagThickness", "3"},
             {"MagReduction", "1"}, {"Embrace", "0.8"}})
        geom_test::type_into(page->rotor_section, k, v);
    page->corelength_le->setText("50");
    // The watch starts before the clicks, so a message from either preview stops the test here
    // with its text.
    geom_test::BoxWatch geometry_boxes;
    click(page->stator_section, "Stator Preview");
    click(page->rotor_section, "Rotor Preview");
    ASSERT_TRUE(geometry_boxes.seen.empty()) << geometry_boxes.seen[0].text.toStdString();
    ASSERT_TRUE(std::filesystem::is_regular_file(engine->file("temp_rotor.FEM")));

    // What the main window hands page 3: the identity with its aliases over the geometry.
    Json data = values();
    // The identity is written last over the page's values, so it wins wherever both have the same
    // key.
    for (auto it = identity.begin(); it != identity.end(); ++it) data[it.key()] = it.value();
    data["InnerOuter"] = "Inner Rotor";
    data["MotorType"] = "SPM";
    data["num_layers"] = "Double Layer";
    WindingPage winding;
    testing::internal::CaptureStdout();
    winding.update_fields(data);
    testing::internal::GetCapturedStdout();
    // A double layer has as many coils as slots, 24 here. The loop below writes to rows 0 to 23
    // and relies on them being there.
    ASSERT_EQ(winding.coil_table->rowCount(), 24);
    winding.show();
    QTest::keyClicks(winding.wire_size_input, "0.8");
    QTest::keyClicks(winding.num_wires_input, "2");
    // Full-pitch coils two slots per phase belt: A+ A+ C- C- B+ B+ A- A- C+ C+ B- B-, twice.
    const char* phases[] = {"Phase A", "Phase C", "Phase B"};
    for (int s = 1; s <= 24; ++s) {
        // The partner slot is 6 further on, one pole pitch of 24 slots at 4 poles, and wraps: 1
        // goes to 7, 20 goes to 2.
        const int other = (s + 5) % 24 + 1;
        // Every second belt of two slots is wound backwards by swapping in and out. Slot 3 is in
        // belt 1, so its coil goes in at 9 and out at 3, which makes it C-.
        const bool reversed = (s - 1) / 2 % 2 == 1;
        set_text(winding, s - 1, 1, QString::number(reversed ? other : s));
        set_text(winding, s - 1, 2, QString::number(reversed ? s : other));
        set_text(winding, s - 1, 4, "12");
        // The phase repeats every three belts while the direction repeats every two, so the full
        // pattern takes six belts, or 12 slots. Slot 7 is in belt 3: Phase A again, but reversed.
        phase_combo(winding, s - 1)->setCurrentText(phases[(s - 1) / 2 % 3]);
    }

    BoxCollector boxes;
    testing::internal::CaptureStdout();
    QTest::mouseClick(winding.preview_button, Qt::LeftButton);
    const std::string out = testing::internal::GetCapturedStdout();
    // Any box counts as a failure, and its text goes into the test output to show which step
    // complained.
    for (const auto& b : boxes.seen) ADD_FAILURE() << b.title.toStdString() << ": " << b.text.toStdString();
    EXPECT_NE(out.find("Running Double Layer Inner Rotor Winding"), std::string::npos);
    EXPECT_NE(winding.fill_factor_input->text(), "N/A");
    EXPECT_TRUE(winding.resistance_input->text().startsWith("Phase A: "));

    // The model is read back from disk, so the checks below cover what was saved and not what the
    // page holds in memory.
    const auto model = fem::io::load_fem(engine->file("temp_wdg.FEM").string());
    std::set<std::string> circuits;
    for (const auto& c : model.circuits) circuits.insert(c.name);
    for (const char* name : {"Phase A", "Phase B", "Phase C"}) EXPECT_TRUE(circuits.count(name)) << name;
    std::set<std::string> labelled;
    int winding_labels = 0;
    for (const auto& l : model.labels)
        if (l.group == 11) {
            ++winding_labels;
            labelled.insert(l.circuit);
        }
    // Each of the 24 coils has two sides with a label of its own, so 24 * 2 = 48.
    EXPECT_EQ(winding_labels, 48);
    // The set must match exactly: a label with an empty or unknown circuit name would add a fourth
    // entry and fail.
    EXPECT_EQ(labelled, (std::set<std::string>{"Phase A", "Phase B", "Phase C"}));

    ASSERT_EQ(viewers().size(), 1u);
    EXPECT_TRUE(viewers()[0]->isVisible());
    // The same click also has to draw the page's own diagram, besides opening the one viewer.
    EXPECT_NE(winding._diagram_canvas, nullptr);
}

}  // namespace
}  // namespace wdg_test
