/*
 * Walks the raw bytes as pairs of lines, a group code and then its value, and either builds the
 * reduced stream and entity records or throws DxfScanError at the first broken pair. scan_dxf
 * turns away input without a section marker, then a Scanner runs over the rest. Its run loop ends
 * the open entity at a 0 pair and hands other pairs to pair_in_object, which sorts them by
 * section. An entity is buffered in ent_ and reaches the result only after its counts agree, so
 * stream and records stay in step. The views point into the caller's bytes, which must outlive the
 * scan.
 */
#include "core/dxf/dxf_scan.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/infra/num.hpp"

namespace dxf {

namespace {

using Kind = ScanEntity::Kind;

// Both throwers are marked as not returning, so a caller may use the checked value straight after
// them. Corrupt stands for a DXF that breaks a rule, CannotOpen for input that is not a readable
// text DXF.
[[noreturn]] void corrupt(const std::string& why) { throw DxfScanError(DxfScanError::Kind::Corrupt, why); }
[[noreturn]] void unreadable(const std::string& why) { throw DxfScanError(DxfScanError::Kind::CannotOpen, why); }

// The result is a view into the same bytes, nothing is copied. A carriage return counts as blank,
// so files with CRLF line ends compare like the others.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The lines of the file, each without its line end.
class Lines {
public:
    explicit Lines(std::string_view bytes) : bytes_(bytes) {
        for (char c : bytes_)
            if (c == '\n') ++total_;
        // A last line without a line end counts too: "a\nb" and "a\nb\n" both hold two lines. The
        // total must agree with what next() hands out, or left() would be wrong.
        if (!bytes_.empty() && bytes_.back() != '\n') ++total_;
    }
    bool next(std::string_view& line) {
        if (pos_ >= bytes_.size()) return false;
        std::size_t end = bytes_.find('\n', pos_);
        if (end == std::string_view::npos) end = bytes_.size();
        line = bytes_.substr(pos_, end - pos_);
        // For an unfinished last line this goes one past the size, which the test at the top of
        // next() takes as the end.
        pos_ = end + 1;
        ++read_;
        return true;
    }
    std::size_t left() const { return total_ - read_; }
    std::size_t read() const { return read_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t total_ = 0;
    std::size_t read_ = 0;
};

enum class ValueKind { Text, Real, Int32, Int64 };

// The group code alone fixes how a value is checked. Codes in the gaps, such as 100 or 330, fall
// through to Text; they are not checked and later do not reach the stream.
ValueKind value_kind(int code) {
    if (code >= 10 && code <= 59) return ValueKind::Real;
    if (code >= 60 && code <= 79) return ValueKind::Int32;
    if (code >= 90 && code <= 99) return ValueKind::Int32;
    if (code >= 110 && code <= 149) return ValueKind::Real;
    if (code >= 160 && code <= 169) return ValueKind::Int64;
    if (code >= 170 && code <= 179) return ValueKind::Int32;
    if (code >= 210 && code <= 239) return ValueKind::Real;
    if (code >= 270 && code <= 299) return ValueKind::Int32;
    if (code >= 370 && code <= 389) return ValueKind::Int32;
    if (code >= 400 && code <= 409) return ValueKind::Int32;
    if (code >= 420 && code <= 429) return ValueKind::Int32;
    if (code >= 440 && code <= 459) return ValueKind::Int32;
    if (code >= 460 && code <= 469) return ValueKind::Real;
    if (code >= 1010 && code <= 1059) return ValueKind::Real;
    if (code >= 1060 && code <= 1071) return ValueKind::Int32;
    return ValueKind::Text;
}

// dxflib reads at most this many characters of a line; numbers past it would be cut.
constexpr std::size_t kMaxNumberText = 1000;

// Only the field that fits the code's kind is set by check_value. The run loop reuses one Pair, so
// the other number may still be that of an earlier pair.
struct Pair {
    int code = 0;
    std::string_view value;  // trimmed for numbers and names
    double real = 0.0;
    std::int64_t whole = 0;
    std::size_t line = 0;
};

std::string at_line(std::size_t line) { return " (line " + std::to_string(line) + ")"; }

// The pair's value checked for its kind.
void check_value(Pair& p) {
    const ValueKind kind = value_kind(p.code);
    if (kind == ValueKind::Text) return;
    p.value = trim(p.value);
    if (p.value.size() > kMaxNumberText) corrupt("number too long" + at_line(p.line));
    if (kind == ValueKind::Real) {
        const auto v = num::parse_real(p.value);
        if (!v || !std::isfinite(*v)) corrupt("not a finite number" + at_line(p.line));
        p.real = *v;
        return;
    }
    // The number is parsed at 64 bits for both integer kinds and then held against the narrower
    // range, so the later casts of Int32 codes to int lose nothing.
    const auto v = num::parse_int_text(p.value);
    if (!v) corrupt("not a whole number" + at_line(p.line));
    if (kind == ValueKind::Int32 &&
        (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()))
        corrupt("whole number out of range" + at_line(p.line));
    if (kind == ValueKind::Int64 &&
        (*v == std::numeric_limits<std::int64_t>::min() || *v == std::numeric_limits<std::int64_t>::max()))
        corrupt("whole number out of range" + at_line(p.line));
    p.whole = *v;
}

// Leaves kind untouched when the name is not in the table. A VERTEX is an entity of its own here,
// so a POLYLINE with three vertices gives four records.
bool kept_kind(std::string_view name, Kind& kind) {
    static const struct {
        std::string_view name;
        Kind kind;
    } table[] = {{"LINE", Kind::Line},         {"ARC", Kind::Arc},           {"CIRCLE", Kind::Circle},
                 {"LWPOLYLINE", Kind::LwPolyline}, {"POLYLINE", Kind::Polyline}, {"VERTEX", Kind::Vertex},
                 {"SPLINE", Kind::Spline}};
    for (const auto& row : table)
        if (row.name == name) {
            kind = row.kind;
            return true;
        }
    return false;
}

// A declared count: given once, before the items it counts, not past the file's end.
struct Count {
    bool given = false;
    std::int64_t declared = 0;
    std::int64_t items = 0;

    // An item takes at least one pair, so a count above the pairs still to come cannot be true.
    // With 6 lines left there are 3 pairs, and a declared 4 is refused. Negative values are ruled
    // out before the cast to unsigned, which would turn them into huge ones.
    void declare(const Pair& p, std::size_t pairs_left) {
        if (given) corrupt("count given twice" + at_line(p.line));
        if (items > 0) corrupt("count after its items" + at_line(p.line));
        if (p.whole < 0 || static_cast<std::uint64_t>(p.whole) > pairs_left)
            corrupt("count beyond the file" + at_line(p.line));
        given = true;
        declared = p.whole;
    }
    // An undeclared count stays 0, so leaving it out passes only when there are no items either.
    void check(const char* what, std::size_t line) const {
        if (items != declared) corrupt(std::string(what) + " count differs from the items given" + at_line(line));
    }
};

// The entity being read, buffered until its end is known to be sound.
struct Entity {
    bool open = false;
    bool kept = false;
    Kind kind = Kind::Line;
    std::size_t line = 0;
    std::string body;
    ScanEntity record;
    Count vertices, knots, controls, fits;
    std::int64_t y_count = 0, fit_y_count = 0, weight_count = 0;
};

class Scanner {
public:
    explicit Scanner(std::string_view bytes) : lines_(bytes) {}

    // Can be run once, as the result is moved out at the end. Reading stops at the EOF marker and
    // whatever follows it is ignored.
    ScanResult run() {
        bool eof = false;
        Pair p;
        while (read_pair(p)) {
            if (p.code == 0) {
                // A 0 pair ends the entity before it, whatever comes next, so this must run before
                // the name is looked at; ENDSEC and SEQEND then find the last entity already
                // stored.
                finish_entity();
                const std::string_view name = trim(p.value);
                if (name == "EOF") {
                    if (in_section_) corrupt("end of file inside a section" + at_line(p.line));
                    eof = true;
                    break;
                }
                start_object(name, p);
                continue;
            }
            pair_in_object(p);
        }
        if (!eof) corrupt(in_section_ ? "file ends inside a section" : "no end-of-file marker");
        result_.stream += "0\nEOF\n";
        return std::move(result_);
    }

private:
    bool read_pair(Pair& p) {
        std::string_view code_line;
        if (!lines_.next(code_line)) return false;
        p.line = lines_.read();
        const auto code = num::parse_int_text(trim(code_line));
        // The range check on the 64-bit value comes first, so the cast to int below is exact.
        if (!code || *code < -5 || *code > 1071) corrupt("not a group code" + at_line(p.line));
        p.code = static_cast<int>(*code);
        std::string_view value;
        if (!lines_.next(value)) corrupt("group code without a value" + at_line(p.line));
        // Text values lose only the carriage return of a CRLF line end here; other blanks stay
        // until a user of the value trims them.
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        p.value = value;
        check_value(p);
        return true;
    }

    // Called while a pair is being handled, so that pair is already read and not counted.
    std::size_t pairs_left() const { return lines_.left() / 2; }

    void start_object(std::string_view name, const Pair& p) {
        header_var_.clear();
        if (name == "SECTION") {
            if (in_section_) corrupt("section inside a section" + at_line(p.line));
            in_section_ = true;
            expect_section_name_ = true;
            // Without this a section that gives no name would be treated under the name of the one
            // before.
            section_.clear();
            result_.stream += "0\nSECTION\n";
            return;
        }
        if (!in_section_) corrupt("object outside a section" + at_line(p.line));
        expect_section_name_ = false;
        if (name == "ENDSEC") {
            in_section_ = false;
            result_.stream += "0\nENDSEC\n";
            return;
        }
        // Entities inside blocks are kept as well. The block frames go into the stream so that
        // dxflib can tell them from those of the model space.
        const bool drawing = section_ == "ENTITIES" || section_ == "BLOCKS";
        if (drawing && (name == "BLOCK" || name == "ENDBLK" || name == "SEQEND")) {
            result_.stream += "0\n";
            result_.stream += name;
            // dxflib announces a block only with a name; which one does not matter here.
            result_.stream += name == "BLOCK" ? "\n2\nB\n" : "\n";
            return;
        }
        Kind kind;
        if (drawing && kept_kind(name, kind)) {
            // A fresh Entity clears counts, flags and extrusion, so nothing carries over from the
            // entity before. Objects that are not kept leave ent_ closed, and their pairs are
            // dropped.
            ent_ = Entity{};
            ent_.open = true;
            ent_.kept = true;
            ent_.kind = kind;
            ent_.line = p.line;
            ent_.record.kind = kind;
            ent_.body = "0\n" + std::string(name) + "\n";
        }
    }

    void pair_in_object(const Pair& p) {
        if (expect_section_name_) {
            expect_section_name_ = false;
            // Only the first pair after SECTION may name it. With another code there the section
            // stays nameless, and its objects are checked as pairs but not kept.
            if (p.code != 2) return;
            section_ = std::string(trim(p.value));
            // Another section name is remembered but not written, so in the stream that section
            // has a frame and no name.
            if (section_ == "HEADER" || section_ == "CLASSES" || section_ == "TABLES" || section_ == "BLOCKS" ||
                section_ == "ENTITIES" || section_ == "OBJECTS")
                result_.stream += "2\n" + section_ + "\n";
            return;
        }
        if (section_ == "HEADER") {
            // A code 9 pair names the header variable that the following pairs belong to, so a 70
            // means the units only while $INSUNITS is the current one.
            if (p.code == 9) header_var_ = std::string(trim(p.value));
            else if (p.code == 70 && header_var_ == "$INSUNITS") result_.insunits = static_cast<int>(p.whole);
            return;
        }
        if (!ent_.open) return;
        if (value_kind(p.code) == ValueKind::Text) return;  // names, handles, layers: unused
        // Counting comes before the pair is appended, so that a count given late or twice is
        // refused while it can still be told from its items.
        count(p);
        if (p.code == 70) ent_.record.flags = static_cast<int>(p.whole);
        // Codes 210, 220 and 230 go to index 0, 1 and 2; for 220, (220 - 210) / 10 is 1. A
        // component not given keeps its default from (0, 0, 1).
        if (p.code >= 210 && p.code <= 230 && p.code % 10 == 0) ent_.record.extrusion[(p.code - 210) / 10] = p.real;
        ent_.body += std::to_string(p.code);
        ent_.body += '\n';
        ent_.body += p.value;
        ent_.body += '\n';
    }

    // Only LWPOLYLINE and SPLINE declare counts that are checked here. The x code counts as the
    // item and y is tallied apart, to be compared when the entity ends.
    void count(const Pair& p) {
        if (ent_.kind == Kind::LwPolyline) {
            switch (p.code) {
            case 90: ent_.vertices.declare(p, pairs_left()); break;
            case 10: ++ent_.vertices.items; break;
            case 20: ++ent_.y_count; break;
            case 42:
                // dxflib stores a bulge before the first vertex in front of its array.
                if (ent_.vertices.items == 0) corrupt("bulge before the first vertex" + at_line(p.line));
                break;
            default: break;
            }
        } else if (ent_.kind == Kind::Spline) {
            switch (p.code) {
            case 72: ent_.knots.declare(p, pairs_left()); break;
            case 73: ent_.controls.declare(p, pairs_left()); break;
            case 74: ent_.fits.declare(p, pairs_left()); break;
            case 40: ++ent_.knots.items; break;
            case 10: ++ent_.controls.items; break;
            case 20: ++ent_.y_count; break;
            case 11: ++ent_.fits.items; break;
            case 21: ++ent_.fit_y_count; break;
            case 41: ++ent_.weight_count; break;
            default: break;
            }
        }
    }

    // Does nothing when no entity is open, as after ENDSEC or an object that is not kept. The
    // other kinds have no counts to settle and go straight to the result.
    void finish_entity() {
        if (!ent_.open) return;
        ent_.open = false;
        std::string head;
        if (ent_.kind == Kind::LwPolyline) {
            ent_.vertices.check("vertex", ent_.line);
            if (ent_.y_count != ent_.vertices.items) corrupt("vertex without both coordinates" + at_line(ent_.line));
            if (!ent_.vertices.given) head = "90\n0\n";
        } else if (ent_.kind == Kind::Spline) {
            ent_.knots.check("knot", ent_.line);
            ent_.controls.check("control point", ent_.line);
            ent_.fits.check("fit point", ent_.line);
            if (ent_.y_count != ent_.controls.items || ent_.fit_y_count != ent_.fits.items)
                corrupt("spline point without both coordinates" + at_line(ent_.line));
            // Weights are optional, but all or none: 5 control points go with 0 or 5 weights.
            if (ent_.weight_count != 0 && ent_.weight_count != ent_.controls.items)
                corrupt("weight count differs from the control points" + at_line(ent_.line));
            ent_.record.weights_given = ent_.weight_count > 0;
            if (!ent_.knots.given) head += "72\n0\n";
            if (!ent_.controls.given) head += "73\n0\n";
            if (!ent_.fits.given) head += "74\n0\n";
        }
        // The counts go first, so dxflib sizes this entity's arrays before its items.
        const std::size_t first = ent_.body.find('\n', 2) + 1;
        // The search starts at 2, past "0\n", and so finds the end of the name line. In
        // "0\nSPLINE\n" that is index 8, and the missing counts go in at 9, before the first pair.
        ent_.body.insert(first, head);
        result_.stream += ent_.body;
        result_.entities.push_back(ent_.record);
    }

    Lines lines_;
    ScanResult result_;
    Entity ent_;
    bool in_section_ = false;
    bool expect_section_name_ = false;
    std::string section_;
    std::string header_var_;
};

// Whether the bytes hold a SECTION marker at all: a line "SECTION" after a line "0".
bool has_section_marker(std::string_view bytes) {
    // This pass does not need the lines to pair up. It only decides whether a file is refused as
    // unreadable or goes on to the strict scan, where faults count as corrupt.
    Lines lines(bytes);
    std::string_view line;
    bool after_zero = false;
    while (lines.next(line)) {
        const std::string_view t = trim(line);
        if (after_zero && t == "SECTION") return true;
        after_zero = t == "0";
    }
    return false;
}

}  // namespace

ScanResult scan_dxf(std::string_view bytes) {
    // The byte order mark has to go first, or it would be part of the first group code and make it
    // no number.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.substr(0, 18) == "AutoCAD Binary DXF") unreadable("binary DXF");
    if (!has_section_marker(bytes)) unreadable("no DXF sections");
    return Scanner(bytes).run();
}

}  // namespace dxf
