#include "support/xlsx_probe.hpp"

#include <zip.h>

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>

#include "core/infra/num.hpp"

namespace test_support {

namespace {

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

pugi::xml_document parse(const std::string& text, const std::string& name) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) throw std::runtime_error("probe: bad XML in " + name);
    return doc;
}

std::string text_of(const pugi::xml_node& item) {
    std::string out;
    for (const auto& t : item.select_nodes(".//t")) out += t.node().text().get();
    return out;
}

pugi::xml_node find_cell(const pugi::xml_document& doc, const std::string& ref) {
    for (const auto& c : doc.select_nodes("/worksheet/sheetData/row/c"))
        if (ref == c.node().attribute("r").value()) return c.node();
    return {};
}

}  // namespace

XlsxProbe::XlsxProbe(const std::string& path) : path_(path) {
    const auto wb = parse(read_part(path, "xl/workbook.xml"), "workbook");
    const auto rels = parse(read_part(path, "xl/_rels/workbook.xml.rels"), "rels");
    std::map<std::string, std::string> targets;
    for (const auto& r : rels.child("Relationships").children("Relationship"))
        targets[r.attribute("Id").value()] = r.attribute("Target").value();
    for (const auto& s : wb.child("workbook").child("sheets").children("sheet")) {
        std::string target = targets.at(s.attribute("r:id").value());
        sheets_.emplace_back(s.attribute("name").value(), target.rfind('/', 0) == 0 ? target.substr(1) : "xl/" + target);
    }
    try {
        const auto sst = parse(read_part(path, "xl/sharedStrings.xml"), "shared strings");
        for (const auto& si : sst.child("sst").children("si")) shared_.push_back(text_of(si));
    } catch (const std::runtime_error&) {
        // A workbook without texts has no shared strings.
    }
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

Json XlsxProbe::value(const std::string& sheet, const std::string& ref) const {
    const auto doc = parse(part(sheet_part(sheet)), sheet);
    const pugi::xml_node c = find_cell(doc, ref);
    if (!c) return nullptr;
    const std::string t = c.attribute("t").value();
    if (t == "inlineStr") return text_of(c.child("is"));
    const pugi::xml_node v = c.child("v");
    if (!v) return nullptr;
    if (t == "s") return shared_.at(std::stoul(v.text().get()));
    if (t == "str" || t == "e") return v.text().get();
    if (t == "b") return std::string(v.text().get()) == "1";
    const auto x = num::parse_real(v.text().get());
    if (!x) throw std::runtime_error("probe: " + ref + " holds no number");
    return *x;
}

std::vector<std::string> XlsxProbe::cells(const std::string& sheet) const {
    const auto doc = parse(part(sheet_part(sheet)), sheet);
    std::vector<std::string> out;
    for (const auto& c : doc.select_nodes("/worksheet/sheetData/row/c")) out.push_back(c.node().attribute("r").value());
    return out;
}

std::string XlsxProbe::cell_type(const std::string& sheet, const std::string& ref) const {
    const auto doc = parse(part(sheet_part(sheet)), sheet);
    return find_cell(doc, ref).attribute("t").value();
}

std::vector<std::string> XlsxProbe::column_widths(const std::string& sheet) const {
    const auto doc = parse(part(sheet_part(sheet)), sheet);
    std::vector<std::string> out;
    for (const auto& c : doc.select_nodes("/worksheet/cols/col")) out.push_back(c.node().attribute("width").value());
    return out;
}

int XlsxProbe::style_index(const std::string& sheet, const std::string& ref) const {
    const auto doc = parse(part(sheet_part(sheet)), sheet);
    return find_cell(doc, ref).attribute("s").as_int(0);
}

}  // namespace test_support
