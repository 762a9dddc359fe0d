#pragma once
// The first look at a DXF file's bytes, before dxflib reads anything: every group-code
// pair is checked, and what dxflib would read without bound (declared vertex and knot
// counts) is held against what the file really holds.
//
// The result is the stream handed to dxflib: the section frame, the block frames and the
// entities the import reads (LINE, ARC, CIRCLE, LWPOLYLINE, POLYLINE, VERTEX, SEQEND,
// SPLINE) with their numeric pairs only, a missing count given as 0, so that no entity
// inherits counts from the one before. Beside it, per entity in stored order, what dxflib
// does not report: extrusion direction, vertex flags and whether weights were given, and
// the header's $INSUNITS.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dxf {

struct ScanEntity {
    enum class Kind { Line, Arc, Circle, LwPolyline, Polyline, Vertex, Spline };
    Kind kind = Kind::Line;
    double extrusion[3] = {0.0, 0.0, 1.0};
    int flags = 0;                // group 70
    bool weights_given = false;   // SPLINE: group 41 present
};

struct ScanResult {
    std::string stream;
    std::vector<ScanEntity> entities;
    std::optional<int> insunits;
};

// Why a file was refused: not a DXF that can be read at all, or a broken one.
class DxfScanError : public std::runtime_error {
public:
    enum class Kind { CannotOpen, Corrupt };
    DxfScanError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

ScanResult scan_dxf(std::string_view bytes);

}  // namespace dxf
