// The Import step: roles, materials and components by button, the status line, the
// re-centring of all regions, the units warning and refused files.
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "core/dxf/import_limits.hpp"
#include "core/dxf/orientation.hpp"
#include "late_steps.hpp"

using namespace wizard_test;
using dxf_fixture::DxfWriter;

namespace {

// One box round all regions together. The drawing is centred when minx + maxx and miny + maxy are
// both zero.
dxf::Bounds box_of(const cad::CadImportWizard& w) {
    std::vector<dxf::Geometry> polys;
    for (const auto& r : w.regions) polys.push_back(r->poly);
    return dxf::curve_bounds(polys);  // the drawn circles' box, not their chords'
}

// The middle of the bounding box, not the centroid: a square from (50, 0) to (150, 100) gives
// (100, 50).
dxf::Point centre(const dxf::Geometry& g) {
    const dxf::Bounds b = g.bounds();
    return {0.5 * (b.minx + b.maxx), 0.5 * (b.miny + b.maxy)};
}

// A stator drawn alone with open slots: the outer circle and one outline round the bore
// and its slots, r_in to r_out, `width` wide, the bore between them in 2 degree chords.
std::string open_slot_stator(double outer, double bore, int slot_count, double r_out, double width) {
    return dxf_fixture::drawing([&](DxfWriter& w) {
        w.circle(0, 0, outer);
        // The slot sides run at y = -h and y = h and meet the bore circle at x = r_in. For a bore
        // of 50 and a width of 6, h is 3 and r_in is sqrt(2491), about 49.91.
        const double h = width / 2, r_in = std::sqrt(bore * bore - h * h);
        // half is the angle from a slot's middle to its edge on the bore, about 3.44 degrees for
        // the same numbers. The pitch of 24 slots is 15 degrees.
        const double half = std::asin(h / bore) * 180 / std::numbers::pi, pitch = 360.0 / slot_count;
        std::vector<dxf_fixture::Vertex> v;
        // Appends the point (x, y) turned by deg about the origin, so each slot can be written as
        // if it lay on the x axis.
        const auto turned = [&](double x, double y, double deg) {
            const double a = deg * std::numbers::pi / 180;
            v.push_back({x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)});
        };
        for (int k = 0; k < slot_count; ++k) {
            const double c = k * pitch;
            // The corners run out along the lower side, across the slot bottom and back along the
            // upper side. This counterclockwise order leads straight into the bore arc that
            // follows, so the outline never crosses itself.
            for (auto [x, y] : {std::pair{r_in, -h}, {r_out, -h}, {r_out, h}, {r_in, h}}) turned(x, y, c);
            // The arc starts 2 degrees past this slot's edge and stops at least 1 degree short of
            // the next, so no point doubles a slot corner. For 24 slots the first arc has points
            // at about 5.44, 7.44 and 9.44 degrees.
            for (double a = c + half + 2; a < c + pitch - half - 1; a += 2) turned(bore, 0, a);
        }
        w.lwpolyline(v, true);
    });
}

}  // namespace

TEST(WizardImport, TheCoreIsTheRegionRoundAllTheOthers) {
    // Drawn alone, a stator of deep open slots leaves the face of bore and slots larger than
    // its lamination, and an outer rotor leaves the disc inside it larger than its ring: the
    // lamination and the ring are the cores, and the last step measures the lamination.
    struct Case {
        const char* what;
        int button;
        std::string drawing;
        const char* core_tag;
        const char* other_tag;
        // core_area is the expected area of the core face, and core_reach the largest distance of
        // its outline from the origin after centring.
        double core_area, core_reach;
        // Null where the last step's stator diameter does not apply; the checks after it are then
        // skipped.
        const char* outside_diameter;
    };
    // The bore disc plus 24 slots, each 6 wide and 64.6 - 50 = 14.6 deep: about 9956. The
    // lamination keeps only about 7715, so picking the largest face would pick the wrong region.
    const double bore_and_slots = std::numbers::pi * 50 * 50 + 24 * 6 * 14.6;
    // The second case turns on the same point: the ring between radii 60 and 70 has an area of
    // about 4084, the disc inside it about 11310.
    const Case cases[] = {
        {"stator of deep open slots", 0, open_slot_stator(75, 50, 24, 64.6, 6), dxf::TAG_STATOR, dxf::TAG_UNASSIGNED,
         std::numbers::pi * (75 * 75 - 50 * 50) - 24 * 6 * 14.6, 75, "150.0"},
        {"outer rotor ring", 1, dxf_fixture::rotor_drawing(70, 60), dxf::TAG_ROTOR, dxf::TAG_SHAFT,
         std::numbers::pi * (70 * 70 - 60 * 60), 70, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawings d;
        Fixture f;
        f.import(c.button, d.write("part.dxf", c.drawing));
        const auto& rs = f.wizard->regions;
        ASSERT_EQ(rs.size(), 2u);
        // Largest first: the inner face comes before the core.
        EXPECT_GT(rs[0]->poly.area(), rs[1]->poly.area());
        EXPECT_EQ(rs[0]->tag, c.other_tag);
        // Only the core gets a material; the face inside it stays blank.
        EXPECT_EQ(rs[0]->material, "");
        EXPECT_EQ(rs[1]->tag, c.core_tag);
        EXPECT_EQ(rs[1]->material, "M270-50A");
        // One percent leaves room for the bore drawn in chords and for the slot mouths, which
        // start slightly inside the bore radius.
        EXPECT_NEAR(rs[1]->poly.area(), c.core_area, 0.01 * c.core_area);
        // Re-centred on the circle's box, to the 1e-5 mm grid.
        EXPECT_NEAR(dxf::radius_range(rs[1]->exterior()).second, c.core_reach, 1e-4);
        // The outer rotor ends here, as there is no stator to measure.
        if (!c.outside_diameter) continue;
        EXPECT_NEAR(rs[0]->poly.area(), bore_and_slots, 0.01 * bore_and_slots);
        // Going to the last step fills its fields from the regions. The diameter of 150.0 is twice
        // the lamination's radius of 75, so the larger inner face was not taken for the stator.
        f.wizard->_goto(5);
        EXPECT_EQ(text_of(field(*f.wizard, "StatorOD")), c.outside_diameter);
    }
}

TEST(WizardImport, StatorThenRotorGiveRolesCountsAndACentredDrawing) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    EXPECT_EQ(f.dialogs->titles.back(), "Select Stator Core DXF");
    EXPECT_EQ(f.dialogs->filters.back(), "DXF files (*.dxf);;All files (*)");
    // One core and 25 other faces take indices 0 to 25, which is why the rotor core is looked up
    // at 26 and its first shaft or air face at 27.
    EXPECT_EQ(f.status(), "Imported: Stator Core×1, Unassigned×25");
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    EXPECT_EQ(f.dialogs->titles.back(), "Select Rotor Core DXF");
    EXPECT_EQ(f.status(), "Imported: Stator Core×1, Unassigned×25, Rotor Core×1, Shaft / Air×2");
    const auto& rs = f.wizard->regions;
    EXPECT_EQ(rs[0]->material, "M270-50A");
    EXPECT_EQ(rs[0]->component, "stator");
    EXPECT_EQ(rs[1]->material, "");
    EXPECT_EQ(rs[26]->tag, dxf::TAG_ROTOR);
    EXPECT_EQ(rs[26]->material, "M270-50A");
    EXPECT_EQ(rs[26]->component, "rotor");
    EXPECT_EQ(rs[27]->material, "");
    // Neither import holds magnets, so no region may have been given a direction.
    for (const auto& r : rs) EXPECT_FALSE(r->magnetization_angle);
    // The box is taken over both parts, so this checks the centring done after the second import
    // and not just the first.
    const dxf::Bounds b = box_of(*f.wizard);
    EXPECT_NEAR(b.minx + b.maxx, 0.0, 1e-9);
    EXPECT_NEAR(b.miny + b.maxy, 0.0, 1e-9);
    // The scene shows the wizard's very records.
    ASSERT_EQ(f.wizard->scene->region_items.size(), rs.size());
    // Addresses are compared, not values: the scene points at the wizard's own records in the same
    // order, so a change to a tag or an outline needs no copying between the two.
    for (std::size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(f.wizard->scene->region_items[i].second, rs[i].get());
}

TEST(WizardImport, ASecondImportMovesTheFirstByTheSameVector) {
    Drawings d;
    Fixture f;
    // Both drawn about the machine axis at (100, 50); square outlines keep the box centres exact.
    const std::string off_stator =
        dxf_fixture::drawing([](DxfWriter& w) { w.rectangle(50, 0, 150, 100).rectangle(75, 25, 125, 75); });
    const std::string off_rotor =
        dxf_fixture::drawing([](DxfWriter& w) { w.rectangle(90, 40, 110, 60).rectangle(95, 45, 105, 55); });
    f.import(0, d.write("stator.dxf", off_stator));
    // Alone, the stator is moved by (-100, -50) and ends on the origin.
    const dxf::Point s0 = centre(f.wizard->regions[0]->poly);
    EXPECT_NEAR(s0.x, 0.0, 1e-9);
    EXPECT_NEAR(s0.y, 0.0, 1e-9);
    f.import(1, d.write("rotor.dxf", off_rotor));
    const dxf::Point s1 = centre(f.wizard->regions[0]->poly);
    // The stator's two regions come first, so index 2 is the rotor's first. With the stator at the
    // origin and the rotor at (100, 50), the joint box runs from (-50, -50) to (110, 60) and its
    // centre is (30, 5).
    const dxf::Point r1 = centre(f.wizard->regions[2]->poly);
    // The rotor arrived at its file place (100, 50) and moved with the stator.
    EXPECT_NEAR(r1.x - s1.x, 100.0, 1e-6);
    EXPECT_NEAR(r1.y - s1.y, 50.0, 1e-6);
    // Both parts must move by the same (-30, -5): the stator goes to (-30, -5) and the rotor to
    // (70, 45). Centring each part by itself would lose their relative place.
    EXPECT_NEAR(s1.x - s0.x, r1.x - 100.0, 1e-6);
    EXPECT_NEAR(s1.y - s0.y, r1.y - 50.0, 1e-6);
}

TEST(WizardImport, MagnetsBarsAndAnInchDrawing) {
    Drawings d;
    Fixture f;
    f.import(2, d.write("magnets.dxf", dxf_fixture::arc_magnets_drawing(8, 18, 22, 30)));
    EXPECT_EQ(f.dialogs->titles.back(), "Select Magnet DXF");
    ASSERT_EQ(f.wizard->regions.size(), 8u);
    for (const auto& r : f.wizard->regions) {
        EXPECT_EQ(r->tag, dxf::TAG_MAGNET);
        EXPECT_EQ(r->material, "N35");
        EXPECT_EQ(r->component, "magnet");
    }
    EXPECT_EQ(f.status(), "Imported: Magnet×8");
    // The magnets bring no units warning, so the single message counted further down belongs to
    // the bar.
    EXPECT_TRUE(f.dialogs->messages.empty());

    // The trailing 1 makes the drawing declare inches, which is what the warning reports.
    const std::string inch = dxf_fixture::drawing([](DxfWriter& w) { w.rectangle(0, 0, 2, 1); }, 1);
    f.import(3, d.write("bars_in.dxf", inch));
    EXPECT_EQ(f.dialogs->titles.back(), "Select Rotor Bar DXF");
    ASSERT_EQ(f.wizard->regions.size(), 9u);
    EXPECT_EQ(f.wizard->regions[8]->component, "bar");
    EXPECT_EQ(f.wizard->regions[8]->material, "Copper");
    // The 2 by 1 rectangle keeps its area of 2. Converted at 25.4 mm to the inch it would be about
    // 1290.
    EXPECT_NEAR(f.wizard->regions[8]->poly.area(), 2.0, 1e-9);  // unscaled
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].title, "DXF units");
    EXPECT_EQ(f.dialogs->messages[0].text,
              "bars_in.dxf declares its units as inches; its coordinates are used as millimetres, unscaled.");
}

TEST(WizardImport, RefusedFilesChangeNothing) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    const std::string status = f.status();
    const std::size_t n = f.wizard->regions.size();
    // Kept by value, so the check after each refusal also catches a re-centring of the old
    // regions, which a count would miss.
    const dxf::PointList first = f.wizard->regions[0]->poly.exterior();
    const std::string good = dxf_fixture::drawing([](DxfWriter& w) { w.rectangle(0, 0, 10, 10); });
    struct Case {
        const char* name;
        std::string bytes;  // empty with no name: the dialog is cancelled
        std::string text;   // the start of the backend's message
    } cases[] = {
        {"", "", ""},
        {"corrupt.dxf", good.substr(0, good.size() / 2), "Invalid / corrupt DXF: "},
        {"words.dxf", "just some words\nin a text file\n", "Cannot open DXF file: "},
        {"open.dxf", dxf_fixture::drawing([](DxfWriter& w) { w.line(0, 0, 10, 0).line(10, 0, 10, 10).line(10, 10, 0, 0.5); }),
         "Geometry did not close into any polygon. Check that loops are continuous within the 1e-05 mm snapping tolerance."},
        {"large.dxf", dxf_fixture::drawing([](DxfWriter& w) {
             for (int i = 0; i < 1000; ++i) w.circle(0, 0, 1e6 + i);
         }),
         "DXF drawing too large: "},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one message belongs to this file alone.
        f.dialogs->messages.clear();
        if (*c.name) {
            const std::string path = d.write(c.name, c.bytes);
            f.import(0, path);
            ASSERT_EQ(f.dialogs->messages.size(), 1u) << c.name;
            EXPECT_EQ(f.dialogs->messages[0].kind, "critical");
            EXPECT_EQ(f.dialogs->messages[0].title, "Import failed");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the rest of the message may vary.
            EXPECT_EQ(f.dialogs->messages[0].text.rfind(c.text, 0), 0u) << f.dialogs->messages[0].text;
            // The other refusals must name the file's path. The message about open geometry does
            // not have to.
            if (c.text.find("did not close") == std::string::npos) {
                EXPECT_NE(f.dialogs->messages[0].text.find(path), std::string::npos);
            }
        } else {
            f.import_buttons()[0]->click();  // no path queued: cancelled
            EXPECT_TRUE(f.dialogs->messages.empty());
        }
        // After every refusal the regions, the scene, the status line and the first outline must
        // be as they were before, so an import may change them only once the read has succeeded.
        EXPECT_EQ(f.wizard->regions.size(), n) << c.name;
        EXPECT_EQ(f.wizard->scene->region_items.size(), n) << c.name;
        EXPECT_EQ(f.status(), status);
        EXPECT_EQ(f.wizard->regions[0]->poly.exterior(), first);
    }
    // A good file still imports after all the refusals and adds three regions, the rotor core and
    // two shaft or air faces.
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    EXPECT_EQ(f.wizard->regions.size(), n + 3);
}

TEST(WizardImport, AnUnexpectedFailureNamesItsKind) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    cad::WizardBackend backend = cad::WizardBackend::standard();
    // The loader is replaced before the wizard is built from the backend. It throws without
    // opening anything, so the path queued below need not exist.
    backend.load_dxf_polygons = [](const std::string&, dxf::DxfReadInfo*) -> std::vector<dxf::Geometry> {
        throw dxf::GeosError("TopologyException: side location conflict");
    };
    cad::CadImportWizard w({}, backend, dialogs);
    dialogs->paths.push_back("/nowhere/stator.dxf");
    w.stack->widget(0)->findChildren<QPushButton*>().front()->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // The title differs from the "Import failed" of a refused file: an exception of another kind
    // is reported with its type name in front of its text.
    EXPECT_EQ(dialogs->messages[0].title, "Import error");
    EXPECT_NE(dialogs->messages[0].text.find("GeosError: TopologyException: side location conflict"), std::string::npos)
        << dialogs->messages[0].text;
    EXPECT_TRUE(w.regions.empty());
    EXPECT_EQ(w.import_status->text(), "No files imported yet.");
}

// A drawing is read off the window's thread behind a progress dialog whose Cancel stops the
// read: nothing is imported and nothing is reported.
TEST(WizardImport, ReadsOffTheWindowThreadAndCancelStopsIt) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    cad::WizardBackend backend = cad::WizardBackend::standard();
    // Atomic because the loader sets them on its own thread while the test reads them on the
    // window's thread. Declared before the wizard, they also outlive it.
    std::atomic<bool> off_thread{false}, saw_cancel{false};
    backend.load_dxf_polygons = [&](const std::string&, dxf::DxfReadInfo*) -> std::vector<dxf::Geometry> {
        off_thread = QThread::currentThread() != QCoreApplication::instance()->thread();
        // The deadline keeps a lost cancel from hanging the test: after 20 seconds the loader
        // returns a square, and the checks below fail instead.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (dxf::import_cancel_requested()) {
                // Recorded before check_import_cancel(), since that call is what ends the read and
                // the loop is not meant to go on after it.
                saw_cancel = true;
                dxf::check_import_cancel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {dxf::Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}})};
    };
    cad::CadImportWizard w({}, backend, dialogs);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    dialogs->paths.push_back("/nowhere/stator.dxf");
    bool clicked = false;
    // Set up before the click, because click() returns only when the import is over. By then there
    // would be no dialog left to cancel.
    cancel_progress_when_shown(&w, clicked, [](QProgressDialog& progress) {
        EXPECT_EQ(progress.windowTitle(), "Importing DXF");
        EXPECT_EQ(progress.labelText(), QString::fromUtf8("Reading stator.dxf…"));
    });
    w.stack->widget(0)->findChildren<QPushButton*>().front()->click();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(off_thread);
    EXPECT_TRUE(saw_cancel);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(w.regions.empty());
    EXPECT_EQ(w.import_status->text(), "No files imported yet.");
    // The progress dialog must be destroyed, not just hidden: a hidden child would still be found
    // here.
    EXPECT_EQ(w.findChild<QProgressDialog*>(), nullptr);
}

// A file replaces the earlier file of its part, with what was worked out from it; the
// files of the other parts stay.
TEST(WizardImport, AnImportReplacesTheFileOfItsPart) {
    Drawings d;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator.dxf", stator_24()));
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    f.import(2, d.write("magnets8.dxf", dxf_fixture::arc_magnets_drawing(8, 18, 22, 30)));
    w._goto(4);
    // Eight magnets give four pole pairs. The box is never edited by hand in this test, so it may
    // follow the magnets later.
    EXPECT_EQ(w.pp_spin->value(), 4);
    // Set by hand so that the next stator import has a template to discard.
    w._coil_template_data = Json{{"CoilRStart", 28.0}};
    w._goto(0);

    f.import(0, d.write("stator36.dxf", dxf_fixture::stator_drawing(50, 25, 36, 28, 40, 2)));
    // One core still, and 37 unassigned faces instead of 25: the old stator's regions are gone,
    // not added to, while the three rotor regions and the eight magnets remain.
    EXPECT_EQ(f.count(dxf::TAG_STATOR), 1u);
    EXPECT_EQ(f.count(dxf::TAG_UNASSIGNED), 37u);
    EXPECT_EQ(f.count(dxf::TAG_ROTOR), 1u);
    EXPECT_EQ(f.count(dxf::TAG_MAGNET), 8u);
    // The order shows how the list is rebuilt: the old stator's regions are taken out and the new
    // ones go to the end, so the stator now comes last.
    EXPECT_EQ(f.status(), "Imported: Rotor Core×1, Shaft / Air×2, Magnet×8, Stator Core×1, Unassigned×37");
    EXPECT_TRUE(w._coil_template_data.empty()) << "the template measured on the old stator";
    EXPECT_EQ(w.scene->region_items.size(), w.regions.size());

    f.import(2, d.write("magnets6.dxf", dxf_fixture::arc_magnets_drawing(6, 18, 22, 40)));
    EXPECT_EQ(f.count(dxf::TAG_MAGNET), 6u);
    // The table and the pole pairs are brought up to date on entering the step. Six magnets give
    // six rows and three pairs.
    w._goto(4);
    EXPECT_EQ(w.mag_table->rowCount(), 6);
    EXPECT_EQ(w.pp_spin->value(), 3) << "the pole pairs follow the new magnets";
}
