// The three drawing-only families as a new user meets them: the family chosen on page 1,
// the drawing imported through the CAD wizard with its regions classed by clicks, the
// winding typed in, the studies started and the results page read. The figures are
// checked against the program's own study model solved again here: the reluctance rotors
// over a sweep of current angles, the switched-reluctance motor against the torque its
// aligned and unaligned inductances give.
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "../../core/pmsm/reluctance_motors.hpp"
#include "app/results/results_page.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "support/file_dialogs.hpp"
#include "wizard_run.hpp"

namespace simtest {
namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kCurrent = 10;

enum class Family { Srm, SynRm, PmaSynRm };

struct Case {
    const char* name;
    Family family;
    const char *mot_family, *motor_type, *wire_mm;
    int torque_steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// 0.8 mm wire fills the switched-reluctance drawing's small coil regions to 0.7 (1.0 mm
// would overfill them). The reluctance rotors' torque repeats every 30°: eight steps over
// their 180° period fall at seven different places in it.
const Case kCases[] = {{"SRM", Family::Srm, "SRM", "Inner rotor SRM", "0.8", 13},
                       {"SynRM", Family::SynRm, "SynRM", "SynRM: 'U' shaped rotor", "1.0", 8},
                       {"PMaSynRM", Family::PmaSynRm, "PMaSynRM", "PmaSynRM: 'U' shaped rotor", "1.0", 8}};

// "Phase A: 0.8993, Phase C: 0.8993, …" as its numbers by phase.
std::map<std::string, double> phase_values(const std::string& text) {
    std::map<std::string, double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        std::size_t end = text.find(',', colon);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(at, colon - at);
        name.erase(0, name.find_first_not_of(' '));
        out[name] = num::parse_real(text.substr(colon + 1, end - colon - 1)).value_or(NAN);
        at = end + 1;
    }
    return out;
}

// The band torque of current vector gamma (degrees from the study model's d-axis, which
// it puts at band angle 0) averaged over rotor positions `turns` (degrees).
std::vector<double> swept_mean_torques(const std::string& file, const std::vector<double>& gammas,
                                       const std::vector<double>& turns, bool magnets_off = false) {
    femm::openfemm(1);
    femm::opendocument(file);
    if (magnets_off) femm::mi_modifymaterial("N30", 3, 0.0);
    std::vector<double> out;
    for (const double g : gammas) {
        double sum = 0;
        for (const double turn : turns) {
            femm::mi_modifyboundprop("SlidingBand", 10, turn);
            const auto abc = modelprep::dq::InvClarkePark(kCurrent * std::cos(g * kDeg), kCurrent * std::sin(g * kDeg),
                                                          2 * turn, 3);
            for (int k = 0; k < 3; ++k) femm::mi_setcurrent(std::string("Phase ") + char('A' + k), abc[std::size_t(k)]);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            sum += femm::mo_gapintegral("SlidingBand", 0);
        }
        out.push_back(sum / double(turns.size()));
    }
    femm::closefemm();
    return out;
}

class ReluctanceFamilies : public WizardEndToEnd, public testing::WithParamInterface<Case> {
protected:
    // The motor drawn by the engine checks' builders, saved as a DXF file as another program
    // would hand it over; the drawn model kept to say which region is which.
    void draw(Family f) {
        const fs::path sub = folder.file("drawing");
        fs::create_directories(sub);
        const fs::path here = fs::current_path();
        fs::current_path(sub);
        femm::openfemm(1);
        if (f == Family::Srm) pmsmtest::build_srm();
        else pmsmtest::build_synrm({.magnets = f == Family::PmaSynRm});
        dxf_path = (sub / "motor.dxf").string();
        femm::mi_savedxf(dxf_path);
        femm::closefemm();
        fs::current_path(here);
        drawn = fem::io::load_fem(sub / "temp_wdg.FEM");
    }

    // Page 2's button, the wizard driven through its six steps: every region classed as
    // the drawing has it. Returns the wizard's proposals of its last step.
    Json import_drawing() {
        std::vector<const fem::model::BlockLabel*> rotor, shaft, magnets, barriers;
        for (const auto& l : drawn.labels) {
            if (l.group == dxf::GROUP_MAGNET) magnets.push_back(&l);
            else if (l.material == "Air" && std::hypot(l.x, l.y) < 1e-9) shaft.push_back(&l);
            else if (l.material == "Air" && l.group == dxf::GROUP_ROTOR) barriers.push_back(&l);
            else if (l.group == dxf::GROUP_ROTOR) rotor.push_back(&l);
        }
        bool driven = false;
        Json offered;
        auto boxes = std::make_unique<test_support::MessageBoxLog>();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* w = qobject_cast<cad::CadImportWizard*>(QApplication::activeModalWidget());
            if (!w || driven) return;
            driven = true;
            const auto chosen = answer_next_dialog(QString::fromStdString(dxf_path));
            QTest::mouseClick(w->stack->widget(0)->findChildren<QPushButton*>().at(0), Qt::LeftButton);
            EXPECT_TRUE(chosen->has_value());
            QTest::mouseClick(w->btn_next, Qt::LeftButton);
            QTest::mouseClick(w->btn_next, Qt::LeftButton);
            tag(*w, rotor, dxf::TAG_ROTOR, "M-19 Steel");
            tag(*w, shaft, dxf::TAG_SHAFT, "");
            // Flux barriers are air holes in the rotor, classed as the shaft is.
            if (!barriers.empty()) tag(*w, barriers, dxf::TAG_SHAFT, "");
            if (!magnets.empty()) tag(*w, magnets, dxf::TAG_MAGNET, "N30");
            if (testing::Test::HasFatalFailure()) return w->reject();
            QTest::mouseClick(w->btn_next, Qt::LeftButton);
            for (const auto& r : w->regions)
                if (dxf::is_coil_tag(r->tag)) coil_areas.push_back(r->poly.area());
            QTest::mouseClick(w->btn_next, Qt::LeftButton);
            pole_pairs = w->pp_spin->value();
            QTest::mouseClick(w->btn_next, Qt::LeftButton);
            for (const auto& [key, widget] : w->req_widgets) offered[key] = wizard_test::text_of(widget);
            if (offered.value("NumPoles", "") == "") wizard_test::set_field(*w, "NumPoles", "6");
            QTest::mouseClick(w->btn_finish, Qt::LeftButton);
            if (w->isVisible()) {
                ADD_FAILURE() << "the wizard refused to finish";
                w->reject();
            }
        });
        poll.start(5);
        QTest::mouseClick(geometry()._btn_custom_geom, Qt::LeftButton);
        poll.stop();
        EXPECT_TRUE(driven);
        EXPECT_EQ(boxes->seen.size(), 1u);
        for (const auto& b : boxes->seen)
            EXPECT_EQ(b.title, "Custom geometry loaded") << b.text.toStdString();
        return offered;
    }

    // Page 3 as a user types it: the builders' winding, every coil with positive turns, a
    // coil wound the other way typed with its slots the other way round.
    void type_winding(const Case& c) {
        click(window->page3_btn);
        WindingPage& w = winding();
        const Json table = c.family == Family::Srm ? pmsmtest::srm_data()["WindingTable"]
                                                   : pmsmtest::synrm_data({})["WindingTable"];
        // Two coil sides a slot: the reluctance rotors' full-pitch coils, the tooth coils.
        choose(w.num_layers_input(), "Double Layer");
        type_over(w.wire_size_input, c.wire_mm);
        type_over(w.num_wires_input, "1");
        ASSERT_EQ(w.coil_table->rowCount(), int(table.size()));
        for (int r = 0; r < int(table.size()); ++r) {
            std::string in = table[r]["in slot"], out = table[r]["Out slot"], turns = table[r]["Turns"];
            if (turns.front() == '-') {
                std::swap(in, out);
                turns.erase(0, 1);
            }
            wdg_test::set_text(w, r, 1, QString::fromStdString(in));
            wdg_test::set_text(w, r, 2, QString::fromStdString(out));
            wdg_test::set_text(w, r, 4, QString::fromStdString(turns));
            // A drop-down for the three-phase families; the switched-reluctance motor's phases
            // are as many as its drawing makes them, typed.
            const QString phase = QString::fromStdString(table[r]["Phase"].get<std::string>());
            if (QComboBox* combo = wdg_test::phase_combo(w, r)) combo->setCurrentText(phase);
            else wdg_test::set_text(w, r, 3, phase);
            ASSERT_EQ(wdg_test::cell(w, r, 3), phase) << "row " << r;
            copper_mm2 += 2 * num::parse_real(turns).value_or(0) * std::numbers::pi / 4 *
                          std::pow(num::parse_real(c.wire_mm).value_or(0), 2);
        }
        test_support::MessageBoxLog boxes;
        click(w.preview_button);
        for (const auto& b : boxes.seen)
            EXPECT_NE(b.icon, QMessageBox::Critical) << b.title.toStdString() << ": " << b.text.toStdString();
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_wdg.FEM"))) << console->text();
    }

    // Page 4: 10 A at 3000 rpm, the on-load study alone; started, it must succeed.
    void run_on_load(const Case& c) {
        go_to_simulation();
        if (testing::Test::HasFatalFailure()) return;
        type_over(qobject_cast<QLineEdit*>(field_of(page->pmsm->excitation_layout, "Current (A):")), "10");
        type_over(page->pmsm->speed_le, "3000");
        if (page->pmsm->back_emf_cb->isChecked()) click(page->pmsm->back_emf_cb);
        if (!page->pmsm->ripple_cb->isChecked()) click(page->pmsm->ripple_cb);
        type_over(qobject_cast<QLineEdit*>(field_of(form_of(page->pmsm->ripple_sub), "Num Steps_TorqueSim:")),
                  QString::number(c.torque_steps));
        const auto boxes = simulate();
        ASSERT_EQ(boxes.size(), 1u) << console->text();
        ASSERT_EQ(boxes[0].title, "Success") << boxes[0].text.toStdString() << "\n" << console->text();
    }

    // Page 5 opened: the results page's row `key` of section `section` as a number, if it
    // shows one.
    std::optional<double> shown(const char* section, const char* key) {
        auto* p = static_cast<ResultsPage*>(window->results_page);
        ResultsPage::Section* s = nullptr;
        if (std::string_view(section) == "srm_static") s = p->srm_static_section;
        else if (ResultsPage::Section* const* f = p->sections.find(section)) s = *f;
        if (!s) return std::nullopt;
        const std::optional<std::string> text = s->get_field_value(key);
        return text ? num::parse_real(*text) : std::nullopt;
    }
    std::string shown_text(const char* section, const char* key) {
        auto* p = static_cast<ResultsPage*>(window->results_page);
        ResultsPage::Section* const* s = p->sections.find(section);
        return s ? (*s)->get_field_value(key).value_or("") : "";
    }

    std::string dxf_path;
    fem::model::Document drawn;
    std::vector<double> coil_areas;
    double copper_mm2 = 0;  // of every coil side of the table
    int pole_pairs = 0;
};

TEST_P(ReluctanceFamilies, NewUserRunShowsWhatTheMotorDoes) {
    const Case& c = GetParam();
    draw(c.family);
    MotorSelectionPage& p1 = *window->motor_selection_page;
    choose(p1.motor_family, c.mot_family);
    choose(p1.rotor_type, "Inner Rotor");
    choose(p1.motor_type, c.motor_type);
    click(window->page2_btn);
    type_over(geometry().corelength_le, "80");
    const Json offered = import_drawing();
    if (HasFatalFailure()) return;
    ASSERT_EQ(geometry()._geometry_source, "custom_dxf") << console->text();
    const bool srm = c.family == Family::Srm;
    EXPECT_EQ(offered.value("NumSlots", ""), srm ? "8" : "36") << offered.dump();
    EXPECT_EQ(coil_areas.size(), srm ? 16u : 72u);
    // The poles the drawing holds: the switched-reluctance rotor's six, the barriers' four.
    EXPECT_EQ(offered.value("NumPoles", ""), srm ? "6" : "4") << offered.dump();
    if (c.family == Family::PmaSynRm) {
        EXPECT_EQ(pole_pairs, 2);
        EXPECT_EQ(offered.value("Magnet", ""), "N30") << offered.dump();
    } else {
        // No magnets drawn, none to verify.
        EXPECT_FALSE(offered.contains("Magnet") || offered.contains("MagReduction")) << offered.dump();
    }

    type_winding(c);
    if (HasFatalFailure()) return;
    run_on_load(c);
    if (HasFatalFailure()) return;
    const Json results = page->get_simulation_results();
    click(window->page5_btn);

    // The winding: copper of the coil sides over the coil regions' area as drawn (every
    // slot alike), the wire's AC resistance that of a wire far thinner than its skin
    // depth, and coils alike with the same resistance in every phase.
    const Json& weights = results["material_weights"];
    const double fill = shown("winding", "fill_factor").value_or(NAN);
    double area = 0;
    for (double a : coil_areas) area += a;
    EXPECT_LT(fill, 1.0);
    EXPECT_NEAR(fill, copper_mm2 / area, 0.001 * copper_mm2 / area) << "copper " << copper_mm2 << " mm², regions "
                                                                     << area << " mm²";
    const std::map<std::string, double> r = phase_values(weights.value("resistance", ""));
    ASSERT_EQ(r.size(), srm ? 4u : 3u) << weights;
    for (const auto& [phase, ohm] : r) EXPECT_NEAR(ohm, r.begin()->second, 1e-4) << phase << " in " << weights;
    if (!srm) {
        EXPECT_LT(shown("winding", "winding_kac").value_or(NAN), 1.05);
    }
    if (c.family != Family::PmaSynRm) {
        EXPECT_EQ(shown_text("material", "magnet_material"), "") << "no magnets in the drawing";
        EXPECT_FALSE(weights.contains("magnet_material")) << weights;
    }
    std::vector<double> eff;
    pmsmtest::efficiencies(results, eff);
    for (double e : eff) EXPECT_GE(e, 0.0);
    if (const std::optional<double> e = shown("power", "efficiency")) {
        EXPECT_GE(*e, 0.0);
    }

    // kt: with no magnets there is no back-EMF to give it. The synchronous-reluctance
    // motor's is its torque over its RMS current at the operating point; the
    // switched-reluctance motor's is not applicable, saying why.
    const std::string kt = shown_text("drive", "kt");
    if (srm) {
        EXPECT_EQ(kt.rfind("Not applicable: a switched-reluctance motor's torque goes with the square", 0), 0u) << kt;
        EXPECT_NE(kt.find("its peak static torque"), std::string::npos) << kt;
    } else if (c.family == Family::SynRm) {
        const double t = shown("torque", "t_avg").value_or(NAN);
        EXPECT_NEAR(num::parse_real(kt.substr(0, kt.find(' '))).value_or(NAN), t / (kCurrent / std::sqrt(2.0)),
                    2e-4 * t)
            << kt;
        EXPECT_NE(kt.find(" A RMS"), std::string::npos) << kt;
    }

    if (srm) {
        // The static sweep of one phase: four phases, six rotor poles, 300 strokes a second
        // at 3000 rpm; torque of the size the inductance's change over a stroke gives.
        EXPECT_EQ(shown("srm_static", "srm_phases"), 4.0);
        EXPECT_EQ(shown("srm_static", "srm_rotor_poles"), 6.0);
        EXPECT_EQ(shown("srm_static", "srm_stroke_freq"), 300.0);
        const double psi_a = shown("srm_static", "srm_psi_aligned").value_or(NAN);
        const double psi_u = shown("srm_static", "srm_psi_unaligned").value_or(NAN);
        EXPECT_GT(psi_a, 2 * psi_u);
        const double l_a = shown("srm_static", "srm_l_aligned").value_or(NAN) * 1e-3;
        const double l_u = shown("srm_static", "srm_l_unaligned").value_or(NAN) * 1e-3;
        EXPECT_NEAR(l_a, psi_a / kCurrent, 1e-4);
        const double linear = 0.5 * kCurrent * kCurrent * (l_a - l_u) / (30 * kDeg);
        const double peak = shown("srm_static", "srm_peak_torque").value_or(NAN);
        EXPECT_GT(peak, 0.0);
        EXPECT_GT(peak, 0.5 * linear) << "½·i²·ΔL/Δθ = " << linear << " N·m";
        EXPECT_LT(peak, 2.0 * linear) << "½·i²·ΔL/Δθ = " << linear << " N·m";

        // The studies of a sine-driven machine are refused, saying why.
        click(window->page4_btn);
        click(page->pmsm->ripple_cb);
        for (QCheckBox* study : {page->pmsm->ts_curve_cb, page->pmsm->eff_map_cb}) {
            if (!study->isChecked()) click(study);
            const auto boxes = simulate();
            std::string told;
            for (const auto& b : boxes) told += b.title.toStdString() + ": " + b.text.toStdString() + "\n";
            EXPECT_NE(told.find("is not computed for a switched-reluctance motor"), std::string::npos) << told;
            EXPECT_NE(told.find("sine-wave currents"), std::string::npos) << told;
            EXPECT_EQ(told.find("Success"), std::string::npos) << told;
            click(study);
        }
        return;
    }

    // The current-angle search against the study model's own torque 15° either side of the
    // angle it found, and pure d- and q-axis current.
    const double t_avg = shown("torque", "t_avg").value_or(NAN);
    const double id = shown("drive", "id").value_or(NAN), iq = shown("drive", "iq").value_or(NAN);
    const double gamma = std::atan2(iq, id) / kDeg;
    EXPECT_NEAR(std::hypot(id, iq), kCurrent, 0.02 * kCurrent);
    EXPECT_GT(gamma, 90.5);
    EXPECT_LT(gamma, 179.5) << "the search's last angle";
    const std::string model = folder.file("temp_TorqueRipple.FEM").string();
    const std::vector<double> t = swept_mean_torques(model, {gamma - 15, gamma, gamma + 15}, {0, 15});
    EXPECT_GT(t[1], t[0]) << "at " << gamma << "°";
    EXPECT_GT(t[1], t[2]) << "at " << gamma << "°";
    EXPECT_GT(t_avg, 2.0) << "several N·m at 10 A";
    EXPECT_NEAR(t_avg, t[1], 0.1 * t[1]);
    if (c.family == Family::SynRm) {
        const std::vector<double> axes = swept_mean_torques(model, {0, 90}, {0, 7.5, 15, 22.5});
        EXPECT_LT(std::fabs(axes[0]), 0.03 * t_avg) << "d";
        EXPECT_LT(std::fabs(axes[1]), 0.03 * t_avg) << "q";
    } else {
        // The same rotor with its magnets demagnetised, on the side of the angle where its
        // reluctance torque peaks: the synchronous-reluctance motor makes less.
        const std::vector<double> bare = swept_mean_torques(model, {gamma, gamma + 15, gamma + 30}, {0, 15}, true);
        EXPECT_GT(t_avg, *std::max_element(bare.begin(), bare.end()) + 0.1) << "magnets add torque";
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, ReluctanceFamilies, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest
