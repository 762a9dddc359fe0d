// The poles a drawing shows and the slots it holds, as the wizard proposes and checks them.
#include <QSpinBox>
#include <cmath>
#include <numbers>

#include "late_steps.hpp"

using namespace wizard_test;

// The pole count comes from the drawing itself, how often its magnets (or a magnet-free
// rotor's barriers) repeat round the axis, before a project's count of another motor; the
// directions then alternate pole by pole.
TEST(WizardMagnets, ThePolesComeFromTheDrawingAndAlternate) {
    const auto polar = [](double r, double d) {
        return dxf::Point{r * std::cos(d * std::numbers::pi / 180), r * std::sin(d * std::numbers::pi / 180)};
    };
    // V's of two arms a pole, each arm 1 mm thick from radius 20 by the pole's axis out to
    // radius 30 near the pole's edge.
    const auto vees = [&](int poles) {
        std::vector<std::shared_ptr<dxf::Region>> out;
        const double pitch = 360.0 / poles;
        for (int k = 0; k < poles; ++k)
            for (int side : {1, -1}) {
                const dxf::Point foot = polar(20, pitch * k + side * 0.04 * pitch);
                const dxf::Point tip = polar(30, pitch * k + side * 0.38 * pitch);
                const double len = std::hypot(tip.x - foot.x, tip.y - foot.y);
                const dxf::Point across{-(tip.y - foot.y) / len, (tip.x - foot.x) / len};
                auto r = region_of({foot, tip, {tip.x + across.x, tip.y + across.y},
                                    {foot.x + across.x, foot.y + across.y}},
                                   dxf::TAG_MAGNET, "magnet");
                r->material = "N42";
                out.push_back(r);
            }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<dxf::Region>> magnets;
        std::optional<int> project_poles;
        int pole_pairs;
    };
    const Case cases[] = {
        {"a 4-pole V rotor, the project at 8 poles", vees(4), 8, 2},
        {"a 4-pole V rotor, no project poles", vees(4), std::nullopt, 2},
        {"a 6-pole V rotor, the project at 4 poles", vees(6), 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cad::CadWizardArgs args;
        args.project_poles = c.project_poles;
        Fixture f(args);
        give(*f.wizard, c.magnets);
        f.wizard->_goto(4);
        EXPECT_EQ(f.wizard->pp_spin->value(), c.pole_pairs);
        // Each pole's two arms point the same way, across the gap out of the rotor on the
        // pole on +x and into it on the next, and so on round.
        const int poles = 2 * c.pole_pairs;
        for (std::size_t i = 0; i < c.magnets.size(); ++i) {
            const int pole = int(i / 2);
            const double axis = 360.0 * pole / poles;
            const double d = *c.magnets[i]->magnetization_angle;
            const double along = std::cos((d - axis) * std::numbers::pi / 180);
            if (pole % 2 == 0) {
                EXPECT_GT(along, 0.5) << "arm " << i << " at " << d;
            } else {
                EXPECT_LT(along, -0.5) << "arm " << i << " at " << d;
            }
        }
        f.wizard->_goto(5);
        EXPECT_EQ(text_of(field(*f.wizard, "NumPoles")), std::to_string(poles));
    }

    // A magnet-free rotor: two barriers a pole at four poles, the shaft round the axis.
    cad::CadWizardArgs args;
    args.project_poles = 8;
    args.motor_family = "SynRM";
    Fixture f(args);
    std::vector<std::shared_ptr<dxf::Region>> rs = {ring_region(75, 50, dxf::TAG_STATOR),
                                                    ring_region(49, 10, dxf::TAG_ROTOR),
                                                    region_of({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}},
                                                              dxf::TAG_SHAFT, "rotor")};
    for (int k = 0; k < 4; ++k)
        for (int side : {1, -1}) {
            const dxf::Point c = polar(30, 90.0 * k + side * 12.0);
            rs.push_back(region_of({{c.x - 2, c.y - 1}, {c.x + 2, c.y - 1}, {c.x + 2, c.y + 1}, {c.x - 2, c.y + 1}},
                                   dxf::TAG_SHAFT, "rotor"));
        }
    give(*f.wizard, rs);
    f.wizard->_goto(5);
    EXPECT_EQ(text_of(field(*f.wizard, "NumPoles")), "4");
}

// The slot count is the drawing's: another count is refused, naming the field as it reads.
TEST(WizardVerify, TheSlotCountIsCheckedAgainstTheDrawing) {
    Drawings d;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator8.dxf", dxf_fixture::stator_drawing(50, 25, 8, 28, 40, 6)));
    f.import(1, d.write("rotor.dxf", dxf_fixture::rotor_drawing(24, 6)));
    w._goto(5);
    ASSERT_EQ(text_of(field(w, "NumSlots")), "8");
    set_field(w, "Corelength", "40");
    set_field(w, "NumPoles", "6");
    for (const auto& [typed, refusal] : std::vector<std::pair<QString, std::string>>{
             {"8", ""}, {"7", "Number of stator slots must be 8, the slots the drawing holds"},
             {"16", "Number of stator slots must be 8, the slots the drawing holds"}}) {
        set_field(w, "NumSlots", typed);
        const auto errors = w._collect_required().second;
        EXPECT_EQ(errors, refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{refusal})
            << typed.toStdString();
    }
}
