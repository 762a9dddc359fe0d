// Finish: the refusals with their messages, the write-back, the hand-back read-outs, and
// a failing payload build.
#include <QListWidget>

#include "core/dxf/build_payload.hpp"
#include "core/infra/log.hpp"
#include "late_steps.hpp"

using namespace wizard_test;

namespace {

const char* kBoxIntro =
    "The geometry wizard needs every parameter below before it can hand off to the rest of the app:\n\n";

// The PM machine of 24 slots and 8 magnets on the Verify step, every field valid.
struct Ready {
    // Walks through steps 3, 4 and 5 in order, as a user would, so that the coil regions are
    // proposed and the pole pairs set before the form is built. The stack length is typed because
    // a flat drawing cannot give it, and Finish refuses without it.
    Ready() {
        import_pm_machine(f, d);
        f.wizard->_goto(3);
        f.wizard->_goto(4);
        f.wizard->_goto(5);
        set_field(w(), "Corelength", "50");
    }
    cad::CadImportWizard& w() { return *f.wizard; }
    // Clicks the real button, so the test goes through the signal and the event loop's error
    // handling, unlike a direct call of _finish.
    void finish() { QTest::mouseClick(w().btn_finish, Qt::LeftButton); }
    // Declared before the fixture, so the drawings are destroyed after the wizard that imported
    // them.
    Drawings d;
    Fixture f;
};

struct CapturingSink : infra::LogSink {
    // The view is copied into a string, since the text behind it need not outlive the call.
    void write(std::string_view line) override { lines.emplace_back(line); }
    int count(std::string_view what) const {
        int n = 0;
        // Adds 1 for each line that holds the text, however often it occurs in that line.
        for (const auto& l : lines) n += l.find(what) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

}  // namespace

TEST(WizardFinishChecks, EveryRefusalNamesItsFieldsAndKeepsTheDialogOpen) {
    // The entries are typed in the order given, but the messages are expected in the form's order:
    // the third case types Corelength before NumSlots and is told of the slots first. At least one
    // message is needed, because front() is called on the list.
    struct Case {
        std::vector<std::pair<const char*, const char*>> entries;
        std::vector<std::string> messages;
    };
    // Number texts are held to plain finite decimals: a decimal comma, inf, nan and hexadecimal
    // are refused as not being numbers. The magnet reduction differs from the dimensions in that
    // zero is allowed and only a negative value is refused.
    const std::vector<Case> cases = {
        {{{"StatorOD", "  "}}, {"Stator OD (mm) is required"}},
        {{{"StatorSteel", "   "}}, {"Stator steel must be selected"}},
        {{{"RotorOD", "12,5"}, {"Corelength", "inf"}, {"MagReduction", "nan"}, {"NumSlots", "0x10"}},
         {"Rotor OD (mm) must be a number", "Number of stator slots must be a number",
          "Stack length / Corelength (mm) must be a number", "Magnet reduction (mm) must be a number"}},
        {{{"Corelength", "0"}, {"StatorOD", "-3"}, {"NumSlots", "0.4"}},
         {"Stator OD (mm) must be greater than 0", "Number of stator slots must be greater than 0",
          "Stack length / Corelength (mm) must be greater than 0"}},
        {{{"MagReduction", "-0.5"}}, {"Magnet reduction (mm) must not be negative"}},
        {{{"NumPoles", "7"}}, {"Number of poles must be an even number"}},
        {{{"Magnet", "N\"42"}}, {"Magnet material cannot contain a double quote or a control character"}},
        {{{"StatorID", "500"}, {"RotorID", "100"}},
         {"Stator ID must be smaller than Stator OD", "Rotor ID must be smaller than Rotor OD"}},
    };
    for (const Case& c : cases) {
        // A new wizard for each case, so neither typed texts nor messages carry over from the one
        // before.
        Ready r;
        cad::CadImportWizard& w = r.w();
        // Taken before anything is typed, to show below that a refused Finish writes nothing into
        // the payload.
        const Json before = w.payload->to_serializable();
        for (const auto& [k, v] : c.entries) set_field(w, k, QString::fromUtf8(v));
        w._goto(4);  // Finish from another step comes back to Verify
        w._goto(5);
        r.finish();
        SCOPED_TRACE(c.messages.front());
        EXPECT_TRUE(w.isVisible());
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.current_step(), 5);
        // The same messages in two layouts: on one line with semicolons for the note, and as an
        // indented list for the box.
        std::string joined, lines;
        for (const auto& m : c.messages) {
            joined += (joined.empty() ? "" : "; ") + m;
            lines += (lines.empty() ? "  - " : "\n  - ") + m;
        }
        EXPECT_EQ(w.verify_note->text().toStdString(), "Cannot finish \u2014 fix: " + joined);
        expect_status_look(w.verify_note, cad::StatusLook::Problem);
        ASSERT_FALSE(r.f.dialogs->messages.empty());
        EXPECT_EQ(r.f.dialogs->messages.back().title, "Missing / invalid parameters");
        EXPECT_EQ(r.f.dialogs->messages.back().text, kBoxIntro + lines);
        EXPECT_EQ(w.payload->to_serializable(), before);
        EXPECT_TRUE(w._verified.empty());
        // What was typed is still there to be mended.
        for (const auto& [k, v] : c.entries) EXPECT_EQ(text_of(field(w, k)), v);
    }
}

TEST(WizardFinishChecks, WithoutAStatorCoreOnlyThatIsSaid) {
    Ready r;
    cad::CadImportWizard& w = r.w();
    w._goto(4);
    for (auto& reg : w.regions)
        if (reg->tag == dxf::TAG_STATOR) reg->tag = dxf::TAG_STATOR_AIR;
    // An empty diameter would be refused by itself. That it goes unmentioned shows the stator
    // check comes first and ends the Finish there.
    set_field(w, "StatorOD", "");
    w._finish();
    ASSERT_EQ(r.f.dialogs->messages.size(), 1u);
    EXPECT_EQ(r.f.dialogs->messages[0].title, "No stator tagged");
    EXPECT_EQ(r.f.dialogs->messages[0].text, "Tag a Stator Core region before finishing.");
    EXPECT_EQ(w.current_step(), 4);
    EXPECT_TRUE(w._verified.empty());
}

TEST(WizardFinishChecks, AGoodFormIsWrittenBackAndHandedOver) {
    Ready r;
    cad::CadImportWizard& w = r.w();
    // Before any finish: no confirmed values.
    Json early = w.get_values();
    EXPECT_FALSE(early.contains("Corelength"));
    EXPECT_EQ(early["GeometrySource"], "custom_dxf");

    // With a template present Finish does not measure a slot, so the 41.5 set here is handed back
    // as it is.
    w._coil_template_data = {{"CoilRStart", 28.0}, {"SlotArea", 41.5}};
    set_field(w, "StatorSteel", "M270-50A");
    set_field(w, "NumSlots", "24.4");
    // The eight magnets set by hand two a pole, out of the rotor and into it by turns, with
    // the pole pairs left at four: the magnets make four poles, and the form takes no other.
    w._goto(4);
    ASSERT_EQ(w.pp_spin->value(), 4);
    // Gathered in region order, which is the order of the table's rows: row i is taken to be
    // magnet i.
    std::vector<const dxf::Region*> mags;
    for (const auto& reg : w.regions)
        if (reg->tag == dxf::TAG_MAGNET) mags.push_back(reg.get());
    ASSERT_EQ(w.mag_table->rowCount(), 8);
    for (int row = 0; row < w.mag_table->rowCount(); ++row) {
        const dxf::Point c = mags[std::size_t(row)]->centroid();
        double at = std::atan2(c.y, c.x) * 180 / M_PI;
        // atan2 gives -180 to 180 and this moves the lower half up to 180 to 360. The small
        // tolerance keeps a magnet on +x, whose angle may come out a hair below zero, near 0
        // instead of near 360.
        if (at < -1e-9) at += 360;
        // Quarter turns numbered 0 to 3. The 1e-6 lifts a magnet lying on a boundary into the
        // sector it opens: 89.9999999 becomes 90.0000009 and gives 1, not 0.
        const int pole = int((at + 1e-6) / 90);
        // Column 2 takes the direction in degrees. Even sectors point outward along the magnet's
        // own angle and odd ones the opposite way, so a magnet at 135 degrees is in sector 1 and
        // gets 315. Four sectors of alternating direction make four poles.
        w.mag_table->item(row, 2)->setText(QString::number(at + (pole % 2 ? 180 : 0)));
    }
    w._goto(5);
    // Eight agrees with the four pole pairs still in the spin box but not with the directions just
    // set, and the directions decide.
    set_field(w, "NumPoles", "8");
    EXPECT_EQ(w._collect_required().second,
              std::vector<std::string>{"Number of poles must be 4, the poles the magnets' directions make, not 8"});
    set_field(w, "NumPoles", "4");
    r.finish();
    ASSERT_EQ(w.result(), QDialog::Accepted) << (r.f.dialogs->messages.empty() ? "" : r.f.dialogs->messages.back().text);

    std::vector<std::string> verified;
    // Collected in stored order: the confirmed values keep the order of the form and are not
    // sorted by key.
    for (const auto& [k, v] : w._verified.items()) verified.push_back(k);
    EXPECT_EQ(verified, (std::vector<std::string>{"StatorOD", "StatorID", "RotorOD", "RotorID", "NumSlots", "NumPoles",
                                                  "StatorSteel", "RotorSteel", "Corelength", "Magnet", "MagReduction"}));
    const dxf::CadPayload p = w.get_payload();
    EXPECT_EQ(p.stator["material_assigned"], "M270-50A");
    EXPECT_EQ(p.stator["slot_count"], 24);
    EXPECT_EQ(p.rotor["pole_pairs"], 2);
    EXPECT_EQ(p.rotor["mag_reduction"], 0.0);  // the form's default: no reduction, in mm
    // The pole arc is that of four poles: the payload was built again for them.
    const dxf::CadPayload four = dxf::build_payload(w.regions, "PMSM", "Custom DXF", 2);
    EXPECT_EQ(p.magnets["embrace"], four.magnets["embrace"]);
    // Shows that the match above means something: for the same regions, four pole pairs give
    // another embrace than two.
    EXPECT_NE(p.magnets["embrace"], dxf::build_payload(w.regions, "PMSM", "Custom DXF", 4).magnets["embrace"]);
    EXPECT_EQ(w._pole_pairs, std::optional<int>(2));
    for (const Json& rec : p.region_outlines)
        if (rec["tag"] == dxf::TAG_STATOR) { EXPECT_EQ(rec["material"], "M270-50A"); }

    const Json v = w.get_values();
    EXPECT_EQ(v["NumPoles"], 4);
    EXPECT_EQ(p.magnets["elements"].size(), 8u);
    // Checked apart from the value, because a JSON 24.0 would compare equal to 24 as well.
    EXPECT_TRUE(v["NumSlots"].is_number_integer());
    EXPECT_EQ(v["NumSlots"], 24);
    EXPECT_EQ(v["SlotArea"], 41.5);
    EXPECT_EQ(v["Corelength"], 50.0);
    EXPECT_EQ(v["GeometrySource"], "custom_dxf");
    EXPECT_EQ(v["Inner_Outer"], "Inner Rotor");
    EXPECT_EQ(w.get_values(), v);
    EXPECT_EQ(w.get_payload_dict()["rotor"]["pole_pairs"], 2);
}

TEST(WizardFinishChecks, AFailingPayloadBuildIsReportedAndChangesNothing) {
    auto sink = std::make_shared<CapturingSink>();
    // The sinks are global to the process, so the capturing one is taken out again at the end of
    // the test.
    infra::set_log_sinks({sink});
    bool fail = false;
    cad::WizardBackend backend = cad::WizardBackend::standard();
    const auto real = backend.build_payload;
    backend.build_payload = [&](const auto& regions, const std::string& family, const std::string& type,
                                std::optional<int> pp) {
        if (fail) throw std::runtime_error("polygon operation failed");
        return real(regions, family, type, pp);
    };
    auto dialogs = std::make_shared<ScriptedDialogs>();
    cad::CadImportWizard w({}, backend, dialogs);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Drawings d;
    // The path is queued before the click, since the scripted dialogs answer the file question
    // while the click is being handled.
    dialogs->paths.push_back(d.write("stator.dxf", stator_24()));
    QTest::mouseClick(w.stack->widget(0)->findChildren<QPushButton*>().at(0), Qt::LeftButton);
    ASSERT_FALSE(w.regions.empty());
    // Entered once while the build still works, so there is a good payload to compare with after
    // the failures.
    w._goto(5);
    set_field(w, "Corelength", "50");
    const Json before = w.payload->to_serializable();
    w._goto(4);

    fail = true;
    // Verify entered by the sidebar: the error reaches the application's handler.
    QListWidget* bar = w.sidebar;
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(5)).center());
    EXPECT_EQ(sink->count("Uncaught exception:"), 1);
    EXPECT_EQ(w.current_step(), 5);
    EXPECT_FALSE(w.btn_next->isEnabled());
    EXPECT_TRUE(w.btn_finish->isEnabled());
    // Finish builds the payload again, so it meets the same error and a second line is logged.
    QTest::mouseClick(w.btn_finish, Qt::LeftButton);
    EXPECT_EQ(sink->count("Uncaught exception:"), 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(w.result(), QDialog::Accepted);
    // The payload of the earlier good build is still in place: a failed build neither clears nor
    // half replaces it.
    EXPECT_EQ(w.payload->to_serializable(), before);
    EXPECT_TRUE(w._verified.empty());
    infra::set_log_sinks({});
}

// Coil regions marked and no template drawn: Finish measures the marked slot on +x as the
// template, as drawing one over it would, so the winding placement has its radii.
TEST(WizardFinishChecks, WithCoilRegionsAndNoTemplateTheSlotIsMeasured) {
    Ready r;
    cad::CadImportWizard& w = r.w();
    int coils = 0;
    for (const auto& reg : w.regions) coils += reg->tag == dxf::TAG_COIL;
    // One coil region for each of the 24 slots, tagged by the walk through the steps in Ready and
    // not by this test.
    ASSERT_EQ(coils, 24);
    ASSERT_TRUE(w._coil_template_data.empty());
    r.finish();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    const Json derived = w.get_values();

    // The slot is 28 to 40 mm out and 3 mm wide: by hand, and as a drawn template gives it.
    const double start = std::hypot(28.0, 1.5), depth = std::hypot(40.0, 1.5) - start, half_width = 0.9 * 1.5;
    // A second wizard gets the same slot as a drawn rectangle, so the measured values are held
    // against two references. By hand they are a start of about 28.04 mm, a depth of 40.03 - 28.04
    // = 11.99 mm and a half width of 1.35 mm.
    Fixture drawn_in;
    drawn_in.wizard->_on_coil_draw_finished({{28, -1.5}, {40, -1.5}, {40, 1.5}, {28, 1.5}}, dxf::TAG_COIL);
    const Json& drawn = drawn_in.wizard->_coil_template_data;
    for (const auto& [key, expected] :
         {std::pair{"CoilRStart", start}, std::pair{"CoilRDepth", depth}, std::pair{"CoilHalfWidth", half_width}}) {
        // Reading a missing key from a const Json is undefined, so its presence is asserted first.
        ASSERT_TRUE(derived.contains(key)) << key;
        EXPECT_NEAR(derived[key].get<double>(), expected, 0.02 * expected) << key;
        EXPECT_NEAR(derived[key].get<double>(), drawn[key].get<double>(), 0.02 * drawn[key].get<double>()) << key;
    }
    // The slot's 12 mm depth times its 3 mm width is 36 square mm, here within 2 percent.
    EXPECT_NEAR(derived["SlotArea"].get<double>(), 36.0, 0.02 * 36.0);
}

// A finished import opens again with its regions, directions, template and pole pairs.
TEST(WizardFinishChecks, AFinishedImportReopensAsItWasHandedBack) {
    Ready r;
    cad::CadImportWizard& w = r.w();
    // Eight poles for the eight magnets, that is four pole pairs, which the reopened wizard must
    // show again.
    set_field(w, "NumPoles", "8");
    r.finish();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    const dxf::CadPayload payload = w.get_payload();
    const Json values = w.get_values();

    cad::CadWizardArgs args;
    // Regions, tags and directions come back from the payload, while the flat values carry the
    // coil template's keys.
    args.existing = payload;
    args.existing_values = values;
    Fixture again(args);
    cad::CadImportWizard& w2 = *again.wizard;
    // Asserted before the loop, which pairs the regions of both wizards by index and so also
    // checks that their order is kept.
    ASSERT_EQ(w2.regions.size(), w.regions.size());
    for (std::size_t i = 0; i < w.regions.size(); ++i) {
        EXPECT_EQ(w2.regions[i]->tag, w.regions[i]->tag) << i;
        EXPECT_EQ(w2.regions[i]->material, w.regions[i]->material) << i;
        EXPECT_EQ(w2.regions[i]->magnetization_angle, w.regions[i]->magnetization_angle) << i;
        EXPECT_NEAR(w2.regions[i]->poly.area(), w.regions[i]->poly.area(), 1e-6) << i;
    }
    EXPECT_EQ(w2._coil_template_data["CoilRStart"], values["CoilRStart"]);
    w2._goto(4);
    EXPECT_EQ(w2.pp_spin->value(), 4);
    // Finished again unchanged, it hands back the same geometry.
    w2._goto(5);
    set_field(w2, "Corelength", "50");
    set_field(w2, "NumPoles", "8");
    QTest::mouseClick(w2.btn_finish, Qt::LeftButton);
    ASSERT_EQ(w2.result(), QDialog::Accepted);
    const Json again_outlines = w2.get_payload().region_outlines;
    ASSERT_EQ(again_outlines.size(), payload.region_outlines.size());
    // The same regions; the outlines came back through their stored, snapped points.
    for (std::size_t i = 0; i < again_outlines.size(); ++i) {
        // Tags, materials, directions and groups must match exactly. Centroids are computed from
        // the points, so they get a tolerance.
        for (const char* key : {"tag", "material", "magnetization_angle", "group_id"})
            EXPECT_EQ(again_outlines[i][key], payload.region_outlines[i][key]) << i << " " << key;
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(again_outlines[i]["centroid"][c].get<double>(),
                        payload.region_outlines[i]["centroid"][c].get<double>(), 1e-5)
                << i;
    }
}
