// Fillets far smaller than the drawing: their one-degree pieces would be microns long and
// ask for elements of that size; the mesher gives them pieces of about a thousandth of the
// drawing instead, while arcs with a boundary and arcs of the drawing's own size keep theirs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "fem/mesh/mesh.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

double value(const std::string& reply) {
    std::istringstream in(reply.substr(1, reply.size() - 2));
    double v = 0;
    in >> v;
    return v;
}

// A 20 mm square of air (group 1) in an air disc of radius 50 mm with A = 0 on its rim; the
// square's corners filleted with radius r (none for ""). Returns {elements, square's area
// in mm^2}.
std::pair<double, double> square_in_disc(const std::string& r) {
    fem::Session s;
    const auto dir = std::filesystem::temp_directory_path() / ("qvl_small_arcs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    s.set_current_directory(dir);
    std::string script = R"(newdocument(0)
mi_probdef(0,"millimeters","planar",1e-08,10,20)
mi_smartmesh(0)
mi_addmaterial("Air",1,1,0,0,0,0,0,1,0,0,0,0,0)
mi_addboundprop("AirBound",0,0,0,0,0,0,0,0,0,0,0)
mi_addarc(50,0,-50,0,180,1)
mi_addarc(-50,0,50,0,180,1)
mi_selectarcsegment(0,50)
mi_selectarcsegment(0,-50)
mi_setarcsegmentprop(1,"AirBound",0,0)
mi_clearselected()
mi_addnode(-10,-10)
mi_addnode(10,-10)
mi_addnode(10,10)
mi_addnode(-10,10)
mi_addsegment(-10,-10,10,-10)
mi_addsegment(10,-10,10,10)
mi_addsegment(10,10,-10,10)
mi_addsegment(-10,10,-10,-10)
)";
    for (const char* c : {"10,10", "-10,10", "-10,-10", "10,-10"})
        if (!r.empty()) script += std::string("mi_createradius(") + c + "," + r + ")\n";
    script += R"(mi_addblocklabel(0,0)
mi_selectlabel(0,0)
mi_setblockprop("Air",1,0,"",0,1,0)
mi_clearselected()
mi_addblocklabel(30,0)
mi_selectlabel(30,0)
mi_setblockprop("Air",1,0,"",0,0,0)
mi_clearselected()
mi_saveas("square.fem")
mi_analyze(1)
mi_loadsolution()
mo_groupselectblock(1)
)";
    fem_test::run_script(s, script);
    const double elements = value(s.execute("mo_numelements()"));
    const double area = value(s.execute("mo_blockintegral(5)")) * 1e6;
    std::filesystem::remove_all(dir);
    return {elements, area};
}

}  // namespace

TEST(SmallArcs, FilletsCostAboutWhatSharpCornersDo) {
    const auto [sharp, square] = square_in_disc("");
    const auto [filleted, rounded] = square_in_disc("0.3");
    EXPECT_NEAR(square, 400, 1e-9 * 400);
    EXPECT_LT(filleted, 1.3 * sharp) << sharp;
    // Each 90-degree fillet in 5 pieces (0.47 mm long: pieces of 0.1 mm, at most 30 degrees
    // each), not its drawn 90 of 5 um: the square less four corners outside the polygons.
    const double r = 0.3, n = 5;
    EXPECT_NEAR(rounded, 400 - 4 * r * r * (1 - 0.5 * n * std::sin(M_PI / (2 * n))), 1e-9 * 400);
}

TEST(SmallArcs, PieceRule) {
    // An arc of the drawing's size keeps its pieces; so does one whose pieces are long enough.
    EXPECT_EQ(fem::mesh::meshArcPieces(360, 360, 50, 100), 360);
    EXPECT_EQ(fem::mesh::meshArcPieces(90, 90, 0.6, 100), 90);  // 10.5 um pieces
    // Below a ten-thousandth of the extent: pieces of a thousandth, at most 30 degrees wide.
    EXPECT_EQ(fem::mesh::meshArcPieces(90, 90, 0.5, 100), 8);    // 0.785 mm in 0.1 mm pieces
    EXPECT_EQ(fem::mesh::meshArcPieces(90, 90, 0.1, 100), 3);    // 30-degree pieces
    EXPECT_EQ(fem::mesh::meshArcPieces(360, 360, 0.01, 100), 12);
    EXPECT_EQ(fem::mesh::meshArcPieces(3, 3, 0.1, 100), 1);
    // Never more pieces than drawn.
    EXPECT_EQ(fem::mesh::meshArcPieces(2, 2, 0.01, 100), 1);
    EXPECT_EQ(fem::mesh::meshArcPieces(1, 0.5, 0.01, 100), 1);
}
