// DXF export: the written drawing reads back with the same lines and arcs.
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fem/geom/geometry.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

namespace fs = std::filesystem;
using fem::model::Point;

// A session builds a drawing and saves it as DXF, then dxflib parses the file and calls back into
// this reader, which collects lines, arcs and layer names in file order. The test compares those
// lists index by index with the session's segments and arcs, so both the order of the edges and
// the direction of each one must survive the export.
struct Reader : DL_CreationAdapter {
    std::vector<std::pair<Point, Point>> lines;
    std::vector<std::pair<Point, Point>> arcs;  // start, end (counter-clockwise)
    std::vector<std::string> layers;
    void addLine(const DL_LineData& d) override {
        lines.push_back({{d.x1, d.y1}, {d.x2, d.y2}});
        layers.push_back(getAttributes().getLayer());
    }
    void addArc(const DL_ArcData& d) override {
        // DXF gives an arc as centre, radius and angles in degrees, while the model keeps end
        // nodes, so the ends are computed here. Centre (0,0), radius 10 and angles 0 and 90 give
        // (10,0) and (0,10).
        double a1 = d.angle1 * fem::geom::kPi / 180, a2 = d.angle2 * fem::geom::kPi / 180;
        arcs.push_back({{d.cx + d.radius * std::cos(a1), d.cy + d.radius * std::sin(a1)},
                        {d.cx + d.radius * std::cos(a2), d.cy + d.radius * std::sin(a2)}});
        layers.push_back(getAttributes().getLayer());
    }
};

double gap(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(DxfExport, DrawingReadsBackWithTheSameEdges) {
    fs::path path = fs::path(testing::TempDir()) / "drawing.dxf";
    // A drawing left by an earlier run would let the read below succeed even if nothing was
    // written.
    fs::remove(path);
    fem::Session s;
    fem_test::run_script(s,
                         "newdocument(0)\nmi_addsegment(10,0,20,0)\nmi_addarc(10,0,0,10,90,1)\n"
                         "mi_addarc(20,0,0,20,90,1)\nmi_addsegment(0,10,0,20)\nmi_selectgroup(0)\nmi_setgroup(1)\n"
                         "mi_copyrotate(0,0,90,3)\nmi_addarc(75.25,-3.5,-75.25,-3.5,300,1)\n"
                         "mi_savedxf(\"" + path.string() + "\")");
    const auto& d = s.document();
    Reader r;
    DL_Dxf dxf;
    ASSERT_TRUE(dxf.in(path.string(), &r));
    ASSERT_EQ(r.lines.size(), d.segments.size());
    ASSERT_EQ(r.arcs.size(), d.arcs.size());
    // Entries are paired by index, which the size assertions above make valid. The tolerance
    // matters mostly for arcs, whose ends pass through angles and trigonometry and need not match
    // to the last bit.
    for (std::size_t i = 0; i < d.segments.size(); ++i) {
        EXPECT_LT(gap(r.lines[i].first, d.node_point(d.segments[i].n0)), 1e-9);
        EXPECT_LT(gap(r.lines[i].second, d.node_point(d.segments[i].n1)), 1e-9);
    }
    for (std::size_t i = 0; i < d.arcs.size(); ++i) {
        EXPECT_LT(gap(r.arcs[i].first, d.node_point(d.arcs[i].n0)), 1e-9) << i;
        EXPECT_LT(gap(r.arcs[i].second, d.node_point(d.arcs[i].n1)), 1e-9) << i;
    }
    // The first segment was moved to group 1 by mi_setgroup. The 300 degree arc was added after
    // that command, so it stays in group 0 and ends the list.
    EXPECT_EQ(r.layers.front(), "group_1");
    EXPECT_EQ(r.layers.back(), "group_0");
    // An unwritable path is an error reply.
    EXPECT_TRUE(fem_test::is_error(s.execute("mi_savedxf(\"/no/such/folder/x.dxf\")")));
}

}  // namespace
