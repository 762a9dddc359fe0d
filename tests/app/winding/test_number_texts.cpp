// Fill factor and resistance texts of a 36-slot distributed winding under a decimal-comma
// locale: shown, saved in the project archive and read back with a decimal point.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

#include "core/infra/num.hpp"
#include "core/project/qvl_io.hpp"
#include "core/winding/fill_factor.h"
#include "core/winding/resistance.h"
#include "support/comma_locale.hpp"
#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

// 36 slots, 6 poles, two layers, coils of pitch 5 slots with 18 turns of two 0.8 mm
// strands. Slot: 0.95 x (5, 7, 15) mm gives 81.23 mm²; two coil sides of 18 x 1.0053 mm²
// fill 0.4456 of it. Turn: 2 x (100 + 10 + 10 + pi x 120 x 5/36) mm = 0.34472 m (end turns
// over the coil's five slots); a coil 1.72e-8 x 18 x 0.34472 / 1.0053e-6 = 0.10616 ohm,
// twelve in series 1.2739 ohm.
Json project() {
    return Json{{"Mot_Family", "PMSM"},        {"InnerOuter", "Inner Rotor"}, {"MotorType", "SPM"},
                {"num_layers", "Double Layer"}, {"NumSlots", "36"},            {"NumPoles", "6"},
                {"Bs1", "5"},                   {"Bs2", "7"},                  {"Hs2", "15"},
                {"StatorID", "120"},            {"Corelength", "100"},
                // The rest of a drawable stator and rotor, which the geometry check asks for.
                {"StatorOD", "200"}, {"Hs0", "1"}, {"Hs1", "1"}, {"Bs0", "3"}, {"RotorOD", "118"}, {"RotorID", "40"},
                {"MagThickness", "4"}, {"MagReduction", "1"}, {"Embrace", "0.8"},
                // Not in the library: the copper resistivity the resistance falls back to.
                {"Winding", "Enamelled wire"}};
}

class NumberTexts : public WindingPageTest {};

TEST_F(NumberTexts, ResultsAreStoredWithADecimalPointUnderADecimalCommaLocale) {
    test_support::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the C library now writes commas

    touch_rotor_model();
    WindingServices services = rec.services();
    services.GetFillFactor = [](Json& d) { return winding::GetFillFactor(d); };
    services.GetResistance = [](Json& d) { return winding::GetResistance(d); };
    testing::internal::CaptureStdout();
    WindingPage page(nullptr, services);
    page.update_fields(project());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(page.coil_table->rowCount(), 36);
    page.show();
    QTest::keyClicks(page.wire_size_input, "0.8");
    QTest::keyClicks(page.num_wires_input, "2");
    QTest::keyClicks(page.de_overhang_input, "10");
    QTest::keyClicks(page.nde_overhang_input, "10");
    // Two slots a phase belt, A+ C- B+ A- C+ B-: a coil of a reversed belt is wound back.
    const char* belts[] = {"Phase A", "Phase C", "Phase B"};
    for (int s = 1; s <= 36; ++s) {
        const int other = (s + 4) % 36 + 1;
        const bool reversed = (s - 1) / 2 % 2 == 1;
        set_text(page, s - 1, 1, QString::number(reversed ? other : s));
        set_text(page, s - 1, 2, QString::number(reversed ? s : other));
        set_text(page, s - 1, 4, "18");
        phase_combo(page, s - 1)->setCurrentText(belts[(s - 1) / 2 % 3]);
    }

    BoxCollector boxes;
    testing::internal::CaptureStdout();
    QTest::mouseClick(page.preview_button, Qt::LeftButton);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const auto& b : boxes.seen) ADD_FAILURE() << b.title.toStdString() << ": " << b.text.toStdString();
    // Phases in the order the table first names them.
    const std::string resistance = "Phase A: 1.2739, Phase C: 1.2739, Phase B: 1.2739";
    EXPECT_EQ(page.fill_factor_input->text().toStdString(), "0.4456");
    EXPECT_EQ(page.resistance_input->text().toStdString(), resistance);
    EXPECT_NE(out.find("Fill Factor: 0.4456\n"), std::string::npos) << out;

    const fs::path archive = dir_ / "motor.qvl";
    qvl_io::write_qvl(archive, page.get_values());
    fs::create_directory(dir_ / "opened");
    const Json saved = qvl_io::read_qvl(archive, dir_ / "opened").project_data;
    EXPECT_EQ(saved["fill_factor"], "0.4456");
    EXPECT_EQ(saved["phase_resistance"], resistance);
    EXPECT_NEAR(num::to_real(saved["fill_factor"]), saved["fill_factor_main"].get<double>(), 5e-5);
    EXPECT_NEAR(saved["fill_factor_main"].get<double>(), 0.445567, 1e-6);
    EXPECT_EQ(saved["wire_size"], "0.8");
}

}  // namespace
}  // namespace wdg_test
