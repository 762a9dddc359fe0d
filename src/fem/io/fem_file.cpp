/*
 * Converts a model::Document to a line-based text format and back, and writes files by replacing
 * them whole. write_fem emits one record a line through Out; read_fem takes the same sections,
 * fields and order through In, so a change to one needs the matching change in the other. Nodes
 * come before segments and arcs because those refer to nodes by index, checked as they are read.
 * save_fem and load_fem join these to the disk.
 */
#include "fem/io/fem_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "fem/interp/command.hpp"
#include "fem/io/read_file.hpp"
#include "fem/text/excerpt.hpp"

namespace fem::io {
namespace {

constexpr const char* kMagic = "quorvel-fem";
constexpr int kVersion = 1;

using interp::format_number;

// The format has no escapes: a name holding a double quote or a control character would not come
// back through In::text().
std::string q(const std::string& s) { return "\"" + s + "\""; }

// Builds lines of words with one space between them; line_start_ suppresses the space before the
// first. word(kMagic).integer(1) and then end() give "quorvel-fem 1" and a newline.
class Out {
public:
    Out& word(std::string_view w) {
        if (!line_start_) s_ += ' ';
        s_ += w;
        line_start_ = false;
        return *this;
    }
    Out& num(double v) { return word(format_number(v)); }
    Out& integer(long long v) { return word(std::to_string(v)); }
    Out& text(const std::string& t) { return word(q(t)); }
    void end() {
        s_ += '\n';
        line_start_ = true;
    }
    std::string str() && { return std::move(s_); }

private:
    std::string s_;
    bool line_start_ = true;
};

// Reads one line at a time and words within it. line_ and the words returned are views into the
// caller's text, which has to outlive them; col_ is the place reached in the line.
class In {
public:
    explicit In(std::string_view t) : t_(t) {}

    // Moves to the next line with something in it and returns false at the end of the text. Blank
    // lines are passed over but counted, so messages give the real line number.
    bool next_line() {
        while (pos_ < t_.size()) {
            std::size_t e = t_.find('\n', pos_);
            if (e == std::string_view::npos) e = t_.size();
            line_ = t_.substr(pos_, e - pos_);
            if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
            // Can pass the end of the text by one when the last line has no newline; the loop test
            // allows for it.
            pos_ = e + 1;
            ++lineno_;
            col_ = 0;
            skip();
            if (col_ < line_.size()) return true;
        }
        return false;
    }
    void need_line(const char* what) {
        if (!next_line()) fail(std::string("unexpected end of file, expected ") + what);
    }
    [[noreturn]] void fail(const std::string& msg) const {
        throw std::runtime_error("model file line " + std::to_string(lineno_) + ": " + msg);
    }
    // Stops at a blank even inside quotes, so names go through text() instead.
    std::string_view word() {
        skip();
        std::size_t s = col_;
        while (col_ < line_.size() && line_[col_] != ' ' && line_[col_] != '\t') ++col_;
        if (s == col_) fail("missing value");
        return line_.substr(s, col_ - s);
    }
    void keyword(std::string_view k) {
        std::string_view w = word();
        if (w != k) fail("expected '" + std::string(k) + "', found '" + text::excerpt(w) + "'");
    }
    // Takes the whole word as a finite decimal number. The minus sign is cut off first, and the
    // next character must be a digit or a point: this refuses "inf", "nan" and "--5", while
    // "-2.5e3" is read as 2500 and returned as -2500. A value too large for a double, such as
    // 1e999, comes back from from_chars as an error.
    double num() {
        std::string_view w = word();
        double v = 0;
        std::size_t b = (!w.empty() && w[0] == '-') ? 1 : 0;
        auto [p, ec] = std::from_chars(w.data() + b, w.data() + w.size(), v, std::chars_format::general);
        if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v) || w.size() == b ||
            !(std::isdigit(static_cast<unsigned char>(w[b])) || w[b] == '.'))
            fail("bad number '" + text::excerpt(w) + "'");
        return b ? -v : v;
    }
    // Both bounds are inclusive. Comparing p with the end of the word refuses a partial match such
    // as "12x", and a number beyond long long sets ec.
    long long integer(long long lo, long long hi) {
        std::string_view w = word();
        long long v = 0;
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (ec != std::errc() || p != w.data() + w.size() || v < lo || v > hi)
            fail("bad integer '" + text::excerpt(w) + "'");
        return v;
    }
    // The lower bound leaves out -2147483648, so a value can be negated without overflow.
    int int32() { return static_cast<int>(integer(-2147483647LL, 2147483647LL)); }
    bool flag() { return integer(0, 1) != 0; }
    std::string text() {
        skip();
        if (col_ >= line_.size() || line_[col_] != '"') fail("expected a quoted name");
        std::size_t e = line_.find('"', col_ + 1);
        if (e == std::string_view::npos) fail("unterminated name");
        std::string s(line_.substr(col_ + 1, e - col_ - 1));
        // unsigned char keeps bytes from 0x80 up, as in UTF-8 names, from looking negative and so
        // below 0x20.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) fail("control character in name");
        col_ = e + 1;
        return s;
    }
    // Called after the last field of a record, so an extra value is an error and not silently
    // lost.
    void end() {
        skip();
        if (col_ != line_.size()) fail("unexpected trailing text");
    }
    // "[name] <count>" section header.
    std::size_t section(std::string_view name, bool counted = true) {
        std::string head(1, '[');
        head.append(name);
        head.push_back(']');
        need_line(head.c_str());
        keyword(head);
        // The count steers a loop and is not a size to reserve: a count larger than the records
        // present fails at the first missing one.
        std::size_t n = counted ? static_cast<std::size_t>(integer(0, 100000000)) : 0;
        end();
        return n;
    }

private:
    void skip() {
        while (col_ < line_.size() && (line_[col_] == ' ' || line_[col_] == '\t')) ++col_;
    }
    std::string_view t_;
    std::size_t pos_ = 0;
    std::string_view line_;
    std::size_t col_ = 0;
    int lineno_ = 0;
};

}  // namespace

std::string write_fem(const model::Document& d) {
    Out o;
    o.word(kMagic).integer(kVersion);
    o.end();
    const model::ProblemDef& p = d.problem;
    o.word("[problem]");
    o.end();
    o.word("frequency").num(p.frequency), o.end();
    o.word("units").text(p.units), o.end();
    o.word("type").text(p.type), o.end();
    o.word("precision").num(p.precision), o.end();
    o.word("depth").num(p.depth), o.end();
    o.word("minangle").num(p.minangle), o.end();
    o.word("acsolver").integer(p.acsolver), o.end();
    o.word("smartmesh").integer(p.smartmesh ? 1 : 0), o.end();
    o.word("previous").integer(p.previous_type).text(p.previous), o.end();

    o.word("[materials]").integer(static_cast<long long>(d.materials.size())), o.end();
    for (const model::Material& m : d.materials) {
        o.word("material").text(m.name).num(m.mu_x).num(m.mu_y).num(m.h_c).num(m.j).num(m.cduct).num(m.lam_d);
        o.num(m.phi_hmax).num(m.lam_fill).integer(m.lam_type).num(m.phi_hx).num(m.phi_hy).integer(m.nstr).num(m.wire_d);
        // The number of bh lines that follow, so the reader knows where the material ends.
        o.integer(static_cast<long long>(m.bh.size()));
        o.end();
        // The comma keeps end() inside the loop body; with a semicolon it would run once after the
        // loop and the points would share one line.
        for (const model::BHPoint& b : m.bh) o.word("bh").num(b.b).num(b.h), o.end();
    }
    o.word("[boundaries]").integer(static_cast<long long>(d.boundaries.size())), o.end();
    for (const model::BoundaryProp& b : d.boundaries) {
        o.word("boundary").text(b.name).num(b.a0).num(b.a1).num(b.a2).num(b.phi).num(b.mu).num(b.sig);
        o.num(b.c0).num(b.c1).integer(b.format).num(b.inner_angle).num(b.outer_angle);
        o.end();
    }
    o.word("[circuits]").integer(static_cast<long long>(d.circuits.size())), o.end();
    for (const model::Circuit& c : d.circuits)
        o.word("circuit").text(c.name).num(c.current.real()).num(c.current.imag()).integer(c.type), o.end();
    // A node's position in this list is the index that segments and arcs write as n0 and n1, so
    // the order must be kept.
    o.word("[nodes]").integer(static_cast<long long>(d.nodes.size())), o.end();
    for (const model::Node& n : d.nodes) o.word("node").num(n.x).num(n.y).integer(n.group), o.end();
    o.word("[segments]").integer(static_cast<long long>(d.segments.size())), o.end();
    for (const model::Segment& s : d.segments)
        o.word("segment").integer(s.n0).integer(s.n1).integer(s.group).integer(s.hidden).text(s.boundary), o.end();
    o.word("[arcs]").integer(static_cast<long long>(d.arcs.size())), o.end();
    for (const model::Arc& a : d.arcs) {
        o.word("arc").integer(a.n0).integer(a.n1).num(a.angle_deg).num(a.maxseg_deg).integer(a.group);
        o.integer(a.hidden).text(a.boundary);
        o.end();
    }
    o.word("[labels]").integer(static_cast<long long>(d.labels.size())), o.end();
    for (const model::BlockLabel& l : d.labels) {
        o.word("label").num(l.x).num(l.y).text(l.material).integer(l.automesh).num(l.meshsize).text(l.circuit);
        o.num(l.magdir).integer(l.group).integer(l.turns);
        o.end();
    }
    o.word("[end]"), o.end();
    return std::move(o).str();
}

model::Document read_fem(std::string_view text) {
    In in(text);
    model::Document d;
    in.need_line("the file header");
    in.keyword(kMagic);
    // The range is wide so that another version reaches the message below and not "bad integer".
    long long version = in.integer(0, 1000000);
    if (version != kVersion) in.fail("unsupported model file version " + std::to_string(version));
    in.end();

    in.section("problem", false);
    model::ProblemDef& p = d.problem;
    // Field lines have a fixed order and none may be left out. The comma chains below run left to
    // right, so the reads follow the line.
    auto field = [&](const char* k) {
        in.need_line(k);
        in.keyword(k);
    };
    field("frequency"), p.frequency = in.num(), in.end();
    field("units"), p.units = in.text(), in.end();
    field("type"), p.type = in.text(), in.end();
    field("precision"), p.precision = in.num(), in.end();
    field("depth"), p.depth = in.num(), in.end();
    field("minangle"), p.minangle = in.num(), in.end();
    field("acsolver"), p.acsolver = in.int32(), in.end();
    field("smartmesh"), p.smartmesh = in.flag(), in.end();
    field("previous"), p.previous_type = in.int32(), p.previous = in.text(), in.end();

    // Names met so far, looked up in constant time: a file of many materials stays linear.
    std::unordered_set<std::string> materials, boundaries, circuits;
    std::size_t n = in.section("materials");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a material");
        in.keyword("material");
        model::Material m;
        m.name = in.text();
        m.mu_x = in.num(), m.mu_y = in.num(), m.h_c = in.num(), m.j = in.num(), m.cduct = in.num();
        m.lam_d = in.num(), m.phi_hmax = in.num(), m.lam_fill = in.num(), m.lam_type = in.int32();
        m.phi_hx = in.num(), m.phi_hy = in.num(), m.nstr = in.int32(), m.wire_d = in.num();
        std::size_t k = static_cast<std::size_t>(in.integer(0, 10000000));
        in.end();
        for (std::size_t j = 0; j < k; ++j) {
            in.need_line("a B-H point");
            in.keyword("bh");
            model::BHPoint b;
            b.b = in.num(), b.h = in.num();
            in.end();
            m.bh.push_back(b);
        }
        // The insert comes before the move, which may empty the name. The message gives the last
        // line read, which is the last bh line if the material has any.
        if (!materials.insert(m.name).second) in.fail("duplicate material \"" + text::excerpt(m.name) + "\"");
        d.materials.push_back(std::move(m));
    }
    n = in.section("boundaries");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a boundary");
        in.keyword("boundary");
        model::BoundaryProp b;
        b.name = in.text();
        b.a0 = in.num(), b.a1 = in.num(), b.a2 = in.num(), b.phi = in.num(), b.mu = in.num(), b.sig = in.num();
        b.c0 = in.num(), b.c1 = in.num(), b.format = in.int32(), b.inner_angle = in.num(), b.outer_angle = in.num();
        in.end();
        if (!boundaries.insert(b.name).second) in.fail("duplicate boundary \"" + text::excerpt(b.name) + "\"");
        d.boundaries.push_back(std::move(b));
    }
    n = in.section("circuits");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a circuit");
        in.keyword("circuit");
        model::Circuit c;
        c.name = in.text();
        double re = in.num(), im = in.num();
        c.current = {re, im};
        c.type = in.int32();
        in.end();
        if (!circuits.insert(c.name).second) in.fail("duplicate circuit \"" + text::excerpt(c.name) + "\"");
        d.circuits.push_back(std::move(c));
    }
    n = in.section("nodes");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a node");
        in.keyword("node");
        model::Node nd;
        nd.x = in.num(), nd.y = in.num(), nd.group = in.int32();
        in.end();
        d.nodes.push_back(nd);
    }
    // Indices run from 0 to size - 1: with 4 nodes, 0 to 3. Without nodes the upper bound is -1,
    // so any reference fails. It is used once the node section has been read in full.
    auto node_ref = [&]() {
        long long v = in.integer(0, static_cast<long long>(d.nodes.size()) - 1);
        return static_cast<int>(v);
    };
    n = in.section("segments");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a segment");
        in.keyword("segment");
        model::Segment s;
        // The boundary name is kept as text and not looked up, as are the names in labels, so code
        // using the document has to handle an unknown one.
        s.n0 = node_ref(), s.n1 = node_ref(), s.group = in.int32(), s.hidden = in.flag(), s.boundary = in.text();
        in.end();
        if (s.n0 == s.n1) in.fail("segment with equal end nodes");
        d.segments.push_back(std::move(s));
    }
    n = in.section("arcs");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("an arc");
        in.keyword("arc");
        model::Arc a;
        a.n0 = node_ref(), a.n1 = node_ref(), a.angle_deg = in.num(), a.maxseg_deg = in.num();
        a.group = in.int32(), a.hidden = in.flag(), a.boundary = in.text();
        in.end();
        if (a.n0 == a.n1) in.fail("arc with equal end nodes");
        // Both limits are exclusive: a sweep of 0 would be no arc, and one of 360 would make the
        // two ends meet.
        if (!(a.angle_deg > 0 && a.angle_deg < 360)) in.fail("arc angle out of range");
        if (!(a.maxseg_deg > 0)) in.fail("arc maximum segment angle must be positive");
        d.arcs.push_back(std::move(a));
    }
    n = in.section("labels");
    for (std::size_t i = 0; i < n; ++i) {
        in.need_line("a label");
        in.keyword("label");
        model::BlockLabel l;
        l.x = in.num(), l.y = in.num(), l.material = in.text(), l.automesh = in.flag(), l.meshsize = in.num();
        l.circuit = in.text(), l.magdir = in.num(), l.group = in.int32(), l.turns = in.int32();
        in.end();
        d.labels.push_back(std::move(l));
    }
    // A file cut off between two records still fails, since [end] is missing. Blank lines after it
    // are accepted.
    in.section("end", false);
    if (in.next_line()) in.fail("text after the end of the model");
    return d;
}

// Writes content to a temporary file and renames it over path, so that a failed write leaves the
// old file in place. The folder must exist; it is not created.
void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    namespace fs = std::filesystem;
    fs::path dir = path.parent_path();
    if (!dir.empty() && !fs::is_directory(dir))
        throw std::runtime_error("folder does not exist: " + dir.string());
    // One generator for each thread, so no lock is needed; the random suffix makes it unlikely
    // that two writers share a temporary file.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(rng() % 1000000000ULL);
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write " + path.string());
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushing before the test brings out errors of bytes still in the buffer, such as a full
        // disk.
        f.flush();
        if (!f) {
            // Closed first, since Windows does not normally delete a file that is still open.
            f.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    std::error_code ec;
    // The stream went out of scope above, so the file is closed before it is renamed.
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ec2;
        fs::remove(tmp, ec2);
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
    }
}

void save_fem(const model::Document& doc, const std::filesystem::path& path) {
    write_file_atomically(path, write_fem(doc));
}

model::Document load_fem(const std::filesystem::path& path) { return read_fem(read_regular_file(path, "cannot open")); }

}  // namespace fem::io
