/*
 * Writes a model drawing as a DXF file through dxflib. save_dxf checks the folder, lets
 * write_drawing fill a temporary file next to the target, then renames it over the target.
 * write_drawing first gathers the groups in use, because the layer table has to name them before
 * the entities refer to them; its calls follow the section order of the format and cannot be
 * rearranged.
 */
#include "fem/io/dxf_export.hpp"

#include <dl_dxf.h>

#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>

#include "fem/geom/geometry.hpp"

namespace fem::io {
namespace {

std::string layer_name(int group) { return "group_" + std::to_string(group); }

void write_drawing(DL_Dxf& dxf, DL_WriterA& dw, const model::Document& doc) {
    // Starting with 0 gives an empty drawing a group layer too; the set drops duplicates, so its
    // size can serve as the layer count.
    std::set<int> groups{0};
    for (const auto& s : doc.segments) groups.insert(s.group);
    for (const auto& a : doc.arcs) groups.insert(a.group);

    dxf.writeHeader(dw);
    // Goes between writeHeader and sectionEnd, while the header section is still open.
    dw.dxfString(9, "$INSUNITS");
    dw.dxfInt(70, 4);  // millimetres
    dw.sectionEnd();
    dw.sectionTables();
    dxf.writeVPort(dw);
    dw.tableLinetypes(3);
    dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "BYBLOCK", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "BYLAYER", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw.tableEnd();
    dw.tableLayers(static_cast<int>(groups.size()) + 1);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, 0, "CONTINUOUS", 1.0));
    // Maps a group to a colour index from 1 to 254, which leaves out 0 and 256, the codes for by
    // block and by layer. Adding 254 before the second % handles negative groups: -1 gives 253 and
    // colour 254, while group 254 wraps to colour 1.
    for (int g : groups)
        dxf.writeLayer(dw, DL_LayerData(layer_name(g), 0), DL_Attributes("", 1 + (g % 254 + 254) % 254, 0, "CONTINUOUS", 1.0));
    dw.tableEnd();
    dw.tableStyle(1);
    dxf.writeStyle(dw, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw.tableEnd();
    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dxf.writeDimStyle(dw, 1, 1, 1, 1, 1);
    dxf.writeBlockRecord(dw);
    dw.tableEnd();
    dw.sectionEnd();
    dw.sectionBlocks();
    dxf.writeBlock(dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Model_Space");
    dxf.writeBlock(dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Paper_Space");
    dxf.writeBlock(dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Paper_Space0");
    dw.sectionEnd();

    dw.sectionEntities();
    for (const auto& s : doc.segments) {
        model::Point a = doc.node_point(s.n0), b = doc.node_point(s.n1);
        dxf.writeLine(dw, DL_LineData(a.x, a.y, 0.0, b.x, b.y, 0.0),
                      DL_Attributes(layer_name(s.group), 256, -1, "BYLAYER", 1.0));
    }
    for (const auto& a : doc.arcs) {
        geom::ArcShape sh = geom::arc_shape(doc.node_point(a.n0), doc.node_point(a.n1), a.angle_deg);
        double a1 = geom::rad2deg(sh.a0);
        // DXF arcs run counter-clockwise from the start to the end angle. A start of 300 with a
        // sweep of 90 gives 390, stored as 30.
        double a2 = a1 + a.angle_deg;
        if (a2 >= 360) a2 -= 360;
        dxf.writeArc(dw, DL_ArcData(sh.c.x, sh.c.y, 0.0, sh.r, a1, a2),
                     DL_Attributes(layer_name(a.group), 256, -1, "BYLAYER", 1.0));
    }
    dw.sectionEnd();
    dxf.writeObjects(dw);
    dxf.writeObjectsEnd(dw);
    dw.dxfEOF();
}

}  // namespace

void save_dxf(const model::Document& doc, const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path dir = path.parent_path();
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec)) throw std::runtime_error("folder does not exist: " + dir.string());
    thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = path;
    // In the target's folder, so the rename stays on one file system.
    tmp += ".tmp" + std::to_string(rng() % 1000000000ULL);
    {
        DL_Dxf dxf;
        std::unique_ptr<DL_WriterA> dw(dxf.out(tmp.string().c_str(), DL_Codes::AC1015));
        if (!dw || dw->openFailed()) {
            if (dw) dw->close();
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
        write_drawing(dxf, *dw, doc);
        dw->close();
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        // A second error code, so the clean-up does not overwrite the reason held in ec.
        std::error_code ec2;
        fs::remove(tmp, ec2);
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
    }
}

}  // namespace fem::io
