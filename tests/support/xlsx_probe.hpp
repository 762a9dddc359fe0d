#pragma once
// Reads a workbook the program wrote, for checks: sheet names, cell values and styles, and
// the raw text of any part. Test-only; the program's own reader of user files is separate.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace test_support {

class XlsxProbe {
public:
    // Throws std::runtime_error when the file is no readable workbook.
    explicit XlsxProbe(const std::string& path);

    std::vector<std::string> sheet_names() const;
    // The part's bytes ("xl/worksheets/sheet1.xml"); throws when there is none.
    std::string part(const std::string& name) const;
    // A cell's value: a real for a number, a text (shared or inline), a boolean; null when
    // the cell is absent or holds no value.
    Json value(const std::string& sheet, const std::string& ref) const;
    // The references of the cells present in the sheet, in file order.
    std::vector<std::string> cells(const std::string& sheet) const;
    // The cell's type attribute ("s" for a shared string, "" for a number or no cell).
    std::string cell_type(const std::string& sheet, const std::string& ref) const;
    // The width attributes of the sheet's <col> elements, as written.
    std::vector<std::string> column_widths(const std::string& sheet) const;
    // The cell's style index (its "s" attribute), 0 when it has none.
    int style_index(const std::string& sheet, const std::string& ref) const;
    // The part name of a sheet.
    std::string sheet_part(const std::string& sheet) const;

private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>> sheets_;  // name, part
    std::vector<std::string> shared_;
};

}  // namespace test_support
