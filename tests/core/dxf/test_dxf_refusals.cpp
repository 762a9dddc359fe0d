// Drawings that cannot be read are refused with exactly one message each, leave nothing
// behind, and are refused the same way under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "dxf_test_folder.hpp"

using namespace dxf;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;

namespace {

struct Case {
    Case(std::string name, std::string bytes, std::string message, std::string reason, double snap_tol = SNAP_TOL,
         std::string exact = {})
        : name(std::move(name)), bytes(std::move(bytes)), message(std::move(message)), reason(std::move(reason)),
          snap_tol(snap_tol), exact(std::move(exact)) {}
    std::string name;
    std::string bytes;      // written as <name>.dxf
    std::string message;    // the text before the path ("" for the exact stitching message)
    std::string reason;     // the text after it
    double snap_tol;
    std::string exact;      // the whole message when it names no path
};

std::string replace(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::vector<Case> cases() {
    const std::string good = drawing([](DxfWriter& w) { w.rectangle(0, 0, 10, 5).line(0, 0, 10, 5); });
    const std::string poly = drawing([](DxfWriter& w) { w.lwpolyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}}, true); });
    DxfWriter huge_count;
    huge_count.header().begin_section("ENTITIES").pair(0, "LWPOLYLINE").pair(8, "0").pair_int(90, 2000000000);
    huge_count.pair(10, 0.0).pair(20, 0.0).end_section().eof();
    DxfWriter huge_knots;
    huge_knots.header().begin_section("ENTITIES").pair(0, "SPLINE").pair(8, "0").pair_int(71, 3);
    huge_knots.pair_int(72, 2000000000).pair_int(73, 0).pair_int(74, 0).pair(40, 0.0).end_section().eof();
    const std::string circles = drawing([](DxfWriter& w) {
        for (int i = 0; i < 1000; ++i) w.circle(0, 0, 1e6 + i);  // 6285 points each
    });
    const std::string open_loop = drawing([](DxfWriter& w) { w.line(0, 0, 10, 0).line(10, 0, 10, 10).line(10, 10, 0, 0.001); });
    // Wound round 277 times as stored: only the 190 degrees its angles show, no closed loop.
    const std::string wound = drawing([](DxfWriter& w) { w.arc(0, 0, 50, 90, 100000); });
    const std::string tangle = drawing([](DxfWriter& w) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(0.0, 100.0);
        for (int i = 0; i < 3000; ++i) w.line(u(rng), u(rng), u(rng), u(rng));
    });
    // 12,000 lines of 1 m a micrometre apart: none meets another, and though each passes the
    // cells of all the others, each is compared with its neighbours only; no loop closes.
    const std::string hatch = drawing([](DxfWriter& w) {
        for (int i = 0; i < 12000; ++i) w.line(0, i * 0.001, 1000, i * 0.001);
    });
    // 21,000 lines through one point: too many to compare before their meetings are counted.
    const std::string star = drawing([](DxfWriter& w) {
        for (int i = 0; i < 21000; ++i) {
            const double a = M_PI * i / 21000;
            w.line(-50 * std::cos(a), -50 * std::sin(a), 50 * std::cos(a), 50 * std::sin(a));
        }
    });
    // A bulge so near a half turn that its arc's circle is 25,000 km across.
    const std::string wide_arc = drawing([](DxfWriter& w) { w.lwpolyline({{0, 0, 1e10}, {10, 0}}, false); });
    // A vertex flagged as a polyface face (70 = 160), then a polyface mesh: dxflib reports
    // their records otherwise than the pre-scan finds them (the reader once raised a logic
    // error through dxflib for it, which in the fuzz build ended the program).
    const std::string out_of_step =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\n"
        "ENDSEC\n0\n"
        "SECTION\n2\nENTITIES\n0\n"
        "POLYLINE\n5\n1F\n100\nAcDbEntity\n8\n0\n"
        "100\nAcDb2dPolyline\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n1\n0\n"
        "VERTEX\n8\n0\n"
        "100\nAcDbVertex\n10\n0.0\n20\n0.0\n30\n0.0\n42\n0.5\n70\n0\n"
        "0\nVERTEX\n8\n0\n"
        "100\nAcDbVertex\n10\n4.0\n20\n0.0\n30\n0.0\n70\n160\n0\n"
        "SEQEND\n8\n0\n"
        "0\nPOLYLINE\n5\n1F\n100\nAcDbEntity\n8\n0\n"
        "100\nAcDb2dPolyline\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n64\n0\n"
        "VERTEX\n8\n0\n"
        "100\nAcDbVertex\n10\n0.0\n20\n0.0\n30\n0.0\n70\n0\n"
        "0\nVERTEX\n8\n0\n"
        "100\nAcDbVertex\n10\n1.0\n20\n1.0\n30\n0.0\n70\n0\n"
        "0\nSEQEND\n8\n0\n"
        "0\nENDSEC\n0\n"
        "EOF\n";
    // A stator drawn in metres and scaled down a thousand billion times too far.
    const std::string micro = drawing([](DxfWriter& w) { w.circle(0, 0, 1e-13).circle(0, 0, 5e-14).rectangle(6e-14, -1e-15, 8e-14, 1e-15); });
    // 100,000 closed squares of 10 um apart from one another: none crosses another.
    const std::string squares = drawing([](DxfWriter& w) {
        for (int k = 0; k < 100000; ++k) {
            const double x = (k % 317) * 0.05, y = (k / 317) * 0.05;
            w.rectangle(x, y, x + 0.01, y + 0.01);
        }
    });
    const std::string too_complex = "Geometry too complex to stitch: its lines cross or meet one another at more than "
                                    "100000 places. Check that the drawing holds the machine's outlines only.";
    const std::string stitch =
        "Geometry did not close into any polygon. Check that loops are continuous within the ";
    const std::string open_gap = " 2 line ends meet no other line: a gap of 0.001 mm between (0, 0) and (0, 0.001), in "
                                 "the drawing's coordinates (mm).";
    const std::string open = "Cannot open DXF file: ", corrupt = "Invalid / corrupt DXF: ";
    return {
        {"text", "just some words\nin a text file\n", open, ": no DXF sections"},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x01\x02", open, ": binary DXF"},
        {"truncated", good.substr(0, good.size() / 2), corrupt, ": count beyond the file (line 25)"},
        {"code", replace(good, "\n10\n", "\n1x\n"), corrupt, ": not a group code (line 29)"},
        {"abc", replace(good, "\n10\n0.0\n", "\n10\nabc\n"), corrupt, ": not a finite number (line 29)"},
        {"nan", replace(good, "\n10\n0.0\n", "\n10\nnan\n"), corrupt, ": not a finite number (line 29)"},
        {"no_value", good.substr(0, good.rfind("EOF")), corrupt, ": group code without a value (line 69)"},
        {"no_eof", good.substr(0, good.rfind("0\nEOF")), corrupt, ": no end-of-file marker"},
        {"one_declared", replace(poly, "\n90\n5\n", "\n90\n1\n"), corrupt,
         ": vertex count differs from the items given (line 15)"},
        {"vertices", huge_count.str(), corrupt, ": count beyond the file (line 19)"},
        {"knots", huge_knots.str(), corrupt, ": count beyond the file (line 21)"},
        {"out_of_step", out_of_step, corrupt, ": its entities are not laid out as their records say"},
        {"wide_arc", wide_arc, corrupt, ": entity 1 (LWPOLYLINE) reaches beyond 1000000000 mm from the origin"},
        {"circles", circles, "DXF drawing too large: ", " (more than 5000000 points after flattening)"},
        {"open", open_loop, "", "", SNAP_TOL, stitch + "1e-05 mm snapping tolerance." + open_gap},
        {"open4", open_loop, "", "", 0.0001, stitch + "0.0001 mm snapping tolerance." + open_gap},
        {"wound", wound, "", "", SNAP_TOL,
         stitch + "1e-05 mm snapping tolerance. 2 line ends meet no other line: a gap of 99.6 mm between (0, 50) and "
                  "(8.68241, -49.2404), in the drawing's coordinates (mm)."},
        {"tangle", tangle, "", "", SNAP_TOL, too_complex},
        {"hatch", hatch, "", "", SNAP_TOL,
         stitch + "1e-05 mm snapping tolerance. 24000 line ends meet no other line: a gap of 0.001 mm between (0, 0) "
                  "and (0, 0.001), a gap of 0.001 mm between (0, 0.002) and (0, 0.003) and a gap of 0.001 mm between "
                  "(0, 0.004) and (0, 0.005), and 23994 more open ends, in the drawing's coordinates (mm)."},
        {"micro", micro, "DXF drawing below the snapping grid: ",
         ": its 3 curves span only 2e-13 mm, and each falls on a single point of the 1e-05 mm snapping grid. Check the "
         "drawing's scale and units."},
        {"squares", squares, "", "", SNAP_TOL,
         "Geometry too complex to stitch: its 100000 closed loops (of 100000 curves, 500000 points) take more than the "
         "1700000 steps of the polygon library allowed for its 400000 segments (100000 and 4 a segment): too many loops "
         "for the limit. Check that the drawing holds the machine's outlines only."},
        {"star", star, "", "", SNAP_TOL,
         "Geometry too complex to stitch: its segments crowd so densely that more than 200000000 pairs of them would "
         "need comparing. Check that the drawing holds the machine's outlines only."},
    };
}

void run_table() {
    dxf_test::DrawingFolder dir;
    const std::string good = dir.write("good.dxf", drawing([](DxfWriter& w) { w.rectangle(0, 0, 10, 5); }));
    std::filesystem::create_directories(dir.path("folder.dxf"));
    for (const auto& [path, reason] : {std::pair{dir.path("missing.dxf"), ": no such file"},
                                       std::pair{dir.path("folder.dxf"), ": not a file"}}) {
        try {
            load_dxf_polygons(path);
            ADD_FAILURE() << path;
        } catch (const DxfValidationError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open DXF file: " + path + reason);
        }
    }
    for (const Case& c : cases()) {
        const std::string path = dir.write(c.name + ".dxf", c.bytes);
        const std::string want = c.exact.empty() ? c.message + path + c.reason : c.exact;
        try {
            load_dxf_polygons(path, c.snap_tol);
            ADD_FAILURE() << c.name;
        } catch (const DxfValidationError& e) {
            EXPECT_EQ(std::string(e.what()), want) << c.name;
        }
        // Nothing is left over: the next good drawing reads normally.
        const auto polys = load_dxf_polygons(good);
        ASSERT_EQ(polys.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(polys[0].area(), 50.0) << c.name;
    }
}

}  // namespace

TEST(DxfRefusals, EachBadDrawingGetsItsMessage) { run_table(); }

TEST(DxfRefusals, TheSameUnderADecimalCommaLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE"};
    bool switched = false;
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            switched = true;
            break;
        }
    if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
    run_table();
    std::setlocale(LC_ALL, "C");
}
