/*
 * Reads a workbook back from its ZIP parts and raw XML, so that tests can check what was written.
 * The constructor resolves sheet names to part paths and loads the shared strings and cell
 * formats. A sheet's own XML is parsed at the first query about it and cached, so the file must
 * stay in place while the probe is in use. Cells hold only indexes: value() looks texts up in
 * shared_, style() looks formats up in xfs_. The cache is filled without a lock, so threads must
 * not share a probe.
 */
#include "support/xlsx_probe.hpp"

#include <zip.h>

#include <array>
#include <cmath>
#include <tuple>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <unordered_map>

#include "core/infra/num.hpp"

namespace test_support {

namespace {

// Opens the archive anew for each part; the zip_discard deleter closes it without writing, also
// when a throw leaves early. The buffer takes the size the archive declares, and fewer bytes than
// that count as an error.
std::string read_part(const std::string& path, const std::string& name) {
    int err = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> z(zip_open(path.c_str(), ZIP_RDONLY, &err), &zip_discard);
    if (!z) throw std::runtime_error("probe: cannot open " + path);
    zip_stat_t st;
    if (zip_stat(z.get(), name.c_str(), 0, &st) != 0) throw std::runtime_error("probe: no part " + name);
    zip_file_t* f = zip_fopen(z.get(), name.c_str(), 0);
    if (!f) throw std::runtime_error("probe: cannot read " + name);
    std::string out(st.size, '\0');
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    if (n != static_cast<zip_int64_t>(st.size)) throw std::runtime_error("probe: short read of " + name);
    return out;
}

// load_buffer parses a copy of the text, so callers may pass a temporary.
void parse_into(pugi::xml_document& doc, const std::string& text, const std::string& name) {
    if (!doc.load_buffer(text.data(), text.size())) throw std::runtime_error("probe: bad XML in " + name);
}

// Joins the pieces of rich text: runs holding "ab" and "c" give "abc". A plain item has a single t
// and goes the same way.
std::string text_of(const pugi::xml_node& item) {
    std::string out;
    for (const auto& t : item.select_nodes(".//t")) out += t.node().text().get();
    return out;
}

// "FF1E3A5F" -> "1E3A5F"; indexed and theme colours give "".
std::string rgb_of(const pugi::xml_node& color) {
    std::string rgb = color.attribute("rgb").value();
    return rgb.size() == 8 ? rgb.substr(2) : rgb;
}

// A side missing from the XML is a null node, which pugixml reads as empty strings, so it comes
// out with no style and no colour.
ProbeSide side_of(const pugi::xml_node& n) { return {n.attribute("style").value(), rgb_of(n.child("color"))}; }

double real_attribute(const pugi::xml_node& n, const char* name) {
    const auto x = num::parse_real(n.attribute(name).value());
    if (!x) throw std::runtime_error(std::string("probe: attribute ") + name + " holds no number");
    return *x;
}

}  // namespace

// The nodes in order and by_ref are handles into doc and are valid only while it lives, so the
// three are kept together.
struct XlsxProbe::Sheet {
    pugi::xml_document doc;
    std::vector<pugi::xml_node> order;
    std::unordered_map<std::string, pugi::xml_node> by_ref;

    // An unknown reference gives a null node. Reading its attributes yields empty values or
    // defaults, which cell_type and style_index rely on.
    pugi::xml_node find(const std::string& ref) const {
        const auto it = by_ref.find(ref);
        return it == by_ref.end() ? pugi::xml_node() : it->second;
    }
};

XlsxProbe::XlsxProbe(const std::string& path) : path_(path) {
    pugi::xml_document wb, rels;
    parse_into(wb, read_part(path, "xl/workbook.xml"), "workbook");
    parse_into(rels, read_part(path, "xl/_rels/workbook.xml.rels"), "rels");
    std::map<std::string, std::string> targets;
    for (const auto& r : rels.child("Relationships").children("Relationship"))
        targets[r.attribute("Id").value()] = r.attribute("Target").value();
    for (const auto& s : wb.child("workbook").child("sheets").children("sheet")) {
        std::string target = targets.at(s.attribute("r:id").value());
        // A target starting with a slash counts from the archive root, others from xl/. Both
        // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
        // "xl/worksheets/sheet1.xml".
        sheets_.emplace_back(s.attribute("name").value(), target.rfind('/', 0) == 0 ? target.substr(1) : "xl/" + target);
    }
    // Without this part shared_ stays empty, and a cell of type "s" would then make value() throw
    // std::out_of_range. The styles part below has no such fallback and must exist.
    try {
        pugi::xml_document sst;
        parse_into(sst, read_part(path, "xl/sharedStrings.xml"), "shared strings");
        for (const auto& si : sst.child("sst").children("si")) shared_.push_back(text_of(si));
    } catch (const std::runtime_error&) {
        // A workbook without texts has no shared strings.
    }
    pugi::xml_document styles;
    parse_into(styles, read_part(path, "xl/styles.xml"), "styles");
    const auto sheet = styles.child("styleSheet");
    // Fonts, fills and borders keep their file order because the xf entries name them by position,
    // from 0.
    std::vector<ProbeFont> fonts;
    for (const auto& f : sheet.child("fonts").children("font"))
        fonts.push_back({f.child("name").attribute("val").value(), f.child("sz") ? real_attribute(f.child("sz"), "val") : 0.0,
                         static_cast<bool>(f.child("b")), rgb_of(f.child("color"))});
    std::vector<std::pair<std::string, std::string>> fills;
    for (const auto& f : sheet.child("fills").children("fill")) {
        const auto p = f.child("patternFill");
        std::string pattern = p.attribute("patternType").value();
        // "none" is turned into "", so an explicit empty fill and a missing patternFill compare
        // equal.
        fills.emplace_back(pattern == "none" ? "" : pattern, rgb_of(p.child("fgColor")));
    }
    std::vector<std::array<ProbeSide, 4>> borders;
    for (const auto& b : sheet.child("borders").children("border"))
        borders.push_back({side_of(b.child("left")), side_of(b.child("right")), side_of(b.child("top")),
                           side_of(b.child("bottom"))});
    // An xf's position in xfs_ is the number a cell's s attribute holds, so no entry may be
    // skipped. A missing id means entry 0; an id past the end throws through at().
    for (const auto& xf : sheet.child("cellXfs").children("xf")) {
        ProbeStyle s;
        s.font = fonts.at(xf.attribute("fontId").as_uint(0));
        std::tie(s.fill_pattern, s.fill_color) = fills.at(xf.attribute("fillId").as_uint(0));
        const auto& b = borders.at(xf.attribute("borderId").as_uint(0));
        s.left = b[0], s.right = b[1], s.top = b[2], s.bottom = b[3];
        s.horizontal = xf.child("alignment").attribute("horizontal").value();
        s.vertical = xf.child("alignment").attribute("vertical").value();
        xfs_.push_back(s);
    }
}

XlsxProbe::~XlsxProbe() = default;

// The slot is filled only after parsing has succeeded, so a failed load is tried again at the next
// call. Nothing is evicted, and the returned reference lasts as long as the probe.
const XlsxProbe::Sheet& XlsxProbe::loaded(const std::string& sheet) const {
    auto& slot = cache_[sheet];
    if (!slot) {
        auto s = std::make_shared<Sheet>();
        parse_into(s->doc, part(sheet_part(sheet)), sheet);
        for (const auto& c : s->doc.select_nodes("/worksheet/sheetData/row/c")) {
            s->order.push_back(c.node());
            // emplace keeps the first cell of a repeated reference, while order lists each of
            // them.
            s->by_ref.emplace(c.node().attribute("r").value(), c.node());
        }
        slot = std::move(s);
    }
    return *slot;
}

std::vector<std::string> XlsxProbe::sheet_names() const {
    std::vector<std::string> out;
    for (const auto& s : sheets_) out.push_back(s.first);
    return out;
}

std::string XlsxProbe::part(const std::string& name) const { return read_part(path_, name); }

std::string XlsxProbe::sheet_part(const std::string& sheet) const {
    for (const auto& s : sheets_)
        if (s.first == sheet) return s.second;
    throw std::runtime_error("probe: no sheet " + sheet);
}

// A missing cell and a cell without a value both give null; has_cell tells them apart. Inline
// strings come first because their text sits under "is", not "v". Error cells give their text, and
// a type not named here is read as a number.
Json XlsxProbe::value(const std::string& sheet, const std::string& ref) const {
    const pugi::xml_node c = loaded(sheet).find(ref);
    if (!c) return nullptr;
    const std::string t = c.attribute("t").value();
    if (t == "inlineStr") return text_of(c.child("is"));
    const pugi::xml_node v = c.child("v");
    if (!v) return nullptr;
    // The cell holds a position, not the text: 3 means the fourth shared string.
    if (t == "s") return shared_.at(std::stoul(v.text().get()));
    if (t == "str" || t == "e") return v.text().get();
    if (t == "b") return std::string(v.text().get()) == "1";
    const auto x = num::parse_real(v.text().get());
    if (!x) throw std::runtime_error("probe: " + ref + " holds no number");
    return *x;
}

std::vector<std::string> XlsxProbe::cells(const std::string& sheet) const {
    std::vector<std::string> out;
    for (const auto& c : loaded(sheet).order) out.push_back(c.attribute("r").value());
    return out;
}

bool XlsxProbe::has_cell(const std::string& sheet, const std::string& ref) const {
    return static_cast<bool>(loaded(sheet).find(ref));
}

std::string XlsxProbe::cell_type(const std::string& sheet, const std::string& ref) const {
    return loaded(sheet).find(ref).attribute("t").value();
}

// A missing cell and one without an s attribute both give 0, so style() returns the first format
// for them.
int XlsxProbe::style_index(const std::string& sheet, const std::string& ref) const {
    return loaded(sheet).find(ref).attribute("s").as_int(0);
}

ProbeStyle XlsxProbe::style(const std::string& sheet, const std::string& ref) const {
    return xfs_.at(static_cast<std::size_t>(style_index(sheet, ref)));
}

std::vector<std::string> XlsxProbe::merges(const std::string& sheet) const {
    std::vector<std::string> out;
    for (const auto& m : loaded(sheet).doc.select_nodes("/worksheet/mergeCells/mergeCell"))
        out.push_back(m.node().attribute("ref").value());
    return out;
}

std::optional<ProbePane> XlsxProbe::pane(const std::string& sheet) const {
    const auto p = loaded(sheet).doc.select_node("/worksheet/sheetViews/sheetView/pane").node();
    if (!p) return std::nullopt;
    return ProbePane{p.attribute("xSplit").as_int(0), p.attribute("ySplit").as_int(0),
                     p.attribute("topLeftCell").value(), p.attribute("state").value()};
}

// Gives the stored text of each col element, not one entry per column: an element spanning columns
// 2 to 5 adds a single width.
std::vector<std::string> XlsxProbe::column_widths(const std::string& sheet) const {
    std::vector<std::string> out;
    for (const auto& c : loaded(sheet).doc.select_nodes("/worksheet/cols/col"))
        out.push_back(c.node().attribute("width").value());
    return out;
}

std::optional<double> XlsxProbe::column_width(const std::string& sheet, int col) const {
    for (const auto& c : loaded(sheet).doc.select_nodes("/worksheet/cols/col")) {
        const auto n = c.node();
        if (col < n.attribute("min").as_int() || col > n.attribute("max").as_int()) continue;
        // The library stores whole pixels (7 per character plus 5 of padding) in 1/256ths.
        const double pixels = std::round(real_attribute(n, "width") * 7.0);
        return pixels >= 12.0 ? (pixels - 5.0) / 7.0 : pixels / 12.0;
    }
    return std::nullopt;
}

// Takes the upper end of each range, so an element for columns 2 to 5 counts as 5. Without sized
// columns the result is 0.
int XlsxProbe::last_sized_column(const std::string& sheet) const {
    int last = 0;
    for (const auto& c : loaded(sheet).doc.select_nodes("/worksheet/cols/col"))
        last = std::max(last, c.node().attribute("max").as_int());
    return last;
}

// Rows count from 1. A row that is absent and a row without a height of its own both give nullopt.
std::optional<double> XlsxProbe::row_height(const std::string& sheet, int row) const {
    for (const auto& r : loaded(sheet).doc.select_nodes("/worksheet/sheetData/row")) {
        const auto n = r.node();
        if (n.attribute("r").as_int() != row) continue;
        if (!n.attribute("ht")) return std::nullopt;
        return real_attribute(n, "ht");
    }
    return std::nullopt;
}

}  // namespace test_support
