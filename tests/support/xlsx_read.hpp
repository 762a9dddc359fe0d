#pragma once
// Reads a workbook back the way a spreadsheet program would: the archive's members, the
// sheet names, the shared strings and every cell of the first sheet with its style index.
#include <zip.h>

#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace test_support {

// One member of a ZIP archive ("" when missing).
inline std::string zip_text(const std::filesystem::path& archive, const char* name) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    std::string text;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            text.resize(st.size);
            if (zip_fread(f, text.data(), st.size) != static_cast<zip_int64_t>(st.size)) text.clear();
            zip_fclose(f);
        }
    zip_close(z);
    return text;
}

struct XlsxCell {
    std::string type;   // the t attribute: "s" for a shared string
    std::string text;   // the shared string or the bare value
    std::optional<int> style;
};

struct XlsxBook {
    std::vector<std::string> sheets;
    std::string sheet_xml, styles_xml;
    std::map<std::string, XlsxCell> cells;  // "A1" -> cell
    pugi::xml_document sheet_doc, styles_doc;

    const XlsxCell* cell(const std::string& ref) const {
        auto it = cells.find(ref);
        return it == cells.end() ? nullptr : &it->second;
    }
};

inline bool read_xlsx(const std::filesystem::path& path, XlsxBook& book) {
    pugi::xml_document wb, shared;
    const std::string wb_xml = zip_text(path, "xl/workbook.xml");
    if (wb_xml.empty() || !wb.load_string(wb_xml.c_str())) return false;
    for (pugi::xml_node s : wb.child("workbook").child("sheets").children("sheet"))
        book.sheets.push_back(s.attribute("name").value());
    book.sheet_xml = zip_text(path, "xl/worksheets/sheet1.xml");
    book.styles_xml = zip_text(path, "xl/styles.xml");
    if (!book.sheet_doc.load_string(book.sheet_xml.c_str()) || !book.styles_doc.load_string(book.styles_xml.c_str()))
        return false;
    std::vector<std::string> strings;
    const std::string shared_xml = zip_text(path, "xl/sharedStrings.xml");
    if (!shared_xml.empty() && shared.load_string(shared_xml.c_str()))
        for (pugi::xml_node si : shared.child("sst").children("si")) strings.push_back(si.child("t").text().get());
    for (pugi::xml_node row : book.sheet_doc.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            XlsxCell cell;
            cell.type = c.attribute("t").value();
            const std::string v = c.child("v").text().get();
            cell.text = v;
            if (cell.type == "s") {
                const std::size_t i = std::stoul(v);
                cell.text = i < strings.size() ? strings[i] : "";
            }
            if (c.attribute("s")) cell.style = c.attribute("s").as_int();
            book.cells[c.attribute("r").value()] = cell;
        }
    return true;
}

}  // namespace test_support
