#pragma once
// Reads a workbook the program wrote, for checks: sheet names, cell values and resolved
// styles, merged ranges, frozen panes, column widths, row heights, and the raw text of any
// part. Test-only; the program's own reader of user files is separate.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace pugi {
class xml_document;
}

namespace test_support {

// A cell's look as the file resolves it; colours as six upper-case hex digits, "" unset.
struct ProbeFont {
    std::string name;
    double size = 0.0;
    bool bold = false;
    std::string color;
};
struct ProbeSide {
    std::string style;  // "thin", ""
    std::string color;
    bool operator==(const ProbeSide&) const = default;
};
struct ProbeStyle {
    ProbeFont font;
    std::string fill_pattern;  // "solid", "" for none
    std::string fill_color;
    ProbeSide left, right, top, bottom;
    std::string horizontal, vertical;  // "" when unset
};
struct ProbePane {
    int x_split = 0, y_split = 0;
    std::string top_left, state;
};

class XlsxProbe {
public:
    // Throws std::runtime_error when the file is no readable workbook.
    explicit XlsxProbe(const std::string& path);
    ~XlsxProbe();

    std::vector<std::string> sheet_names() const;
    // The part's bytes ("xl/worksheets/sheet1.xml"); throws when there is none.
    std::string part(const std::string& name) const;
    // A cell's value: a real for a number, a text (shared or inline), a boolean; null when
    // the cell is absent or holds no value.
    Json value(const std::string& sheet, const std::string& ref) const;
    // The references of the cells present in the sheet, in file order.
    std::vector<std::string> cells(const std::string& sheet) const;
    bool has_cell(const std::string& sheet, const std::string& ref) const;
    // The cell's type attribute ("s" for a shared string, "" for a number or no cell).
    std::string cell_type(const std::string& sheet, const std::string& ref) const;
    // The cell's style index (its "s" attribute), 0 when it has none.
    int style_index(const std::string& sheet, const std::string& ref) const;
    // The style that index resolves to (index 0 for an absent cell).
    ProbeStyle style(const std::string& sheet, const std::string& ref) const;
    // The part name of a sheet.
    std::string sheet_part(const std::string& sheet) const;

    // "A5:E5", in file order.
    std::vector<std::string> merges(const std::string& sheet) const;
    std::optional<ProbePane> pane(const std::string& sheet) const;
    // The width attributes of the sheet's <col> elements, as written.
    std::vector<std::string> column_widths(const std::string& sheet) const;
    // Column `col` (from 1) in the units a writer sets: the file stores the width padded to
    // whole pixels (32 is stored as 32.7109375), which this undoes.
    std::optional<double> column_width(const std::string& sheet, int col) const;
    // The highest column a <col> element sizes, 0 with none.
    int last_sized_column(const std::string& sheet) const;
    std::optional<double> row_height(const std::string& sheet, int row) const;

private:
    struct Sheet;
    const Sheet& loaded(const std::string& sheet) const;

    std::string path_;
    std::vector<std::pair<std::string, std::string>> sheets_;  // name, part
    std::vector<std::string> shared_;
    std::vector<ProbeStyle> xfs_;
    mutable std::map<std::string, std::shared_ptr<Sheet>> cache_;
};

}  // namespace test_support
