#pragma once
// The workbook that every export fills: an in-memory model of ordered sheets, saved in one
// go over libxlsxwriter. Writers build the model; only save() talks to the library.
//
// Rows and columns count from 1 (row 1, column 1 is A1), as the file format names them.
// A cell holds a typed value (empty, text, integer, real, boolean) and a Style. A real
// that is NaN or infinite is saved as the text "nan", "inf" or "-inf": the file format
// has no number for them. An empty text saves as a styled blank cell, or as nothing when
// the cell has no style; so does an empty value. A text is saved as workbook_cell_text
// gives it (cell_text.hpp): control bytes escaped, one longer than a cell holds cut with a
// note of its length.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/export/xlsx/style.hpp"
#include "core/infra/json/json.hpp"

namespace xlsx {

inline constexpr int kMaxRow = 1'048'576;
inline constexpr int kMaxColumn = 16'384;

using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

// A JSON scalar as a cell value: null empty, booleans, integers, reals and texts as they
// are (an unsigned integer past the signed range becomes a real). Lists and maps throw
// std::invalid_argument: a cell holds one value.
Value value_from_json(const Json& v);

struct Cell {
    Value value;
    Style style;
};

// A block of cells, first and last row and column inclusive.
struct Range {
    int first_row = 1, first_col = 1, last_row = 1, last_col = 1;
    bool overlaps(const Range& o) const;
    bool operator==(const Range&) const = default;
};

// "A", "B", ... "Z", "AA", "AB" ... for column 1, 2, ...; throws std::out_of_range outside
// 1 ... kMaxColumn.
std::string column_name(int col);
// "B3" for row 3, column 2.
std::string cell_ref(int row, int col);
// (row, column) of a reference such as "B3"; throws std::invalid_argument otherwise.
std::pair<int, int> parse_cell_ref(std::string_view ref);

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // The cell, made empty and unstyled when it did not exist. Throws std::out_of_range
    // for a position outside the sheet.
    Cell& cell(int row, int col);
    // The cell, or null when nothing was written there.
    const Cell* find(int row, int col) const;
    void set_value(int row, int col, Value value) { cell(row, col).value = std::move(value); }
    // The cells in row order, then column order.
    template <class F>
    void for_each_cell(F&& f) const {
        for (const auto& [key, c] : cells_) f(static_cast<int>(key >> 16) + 1, static_cast<int>(key & 0xFFFF) + 1, c);
    }
    std::size_t cell_count() const { return cells_.size(); }

    // Merges a block of at least two cells; a range it overlaps is dropped (the later
    // merge wins), so the file never holds overlapping merges. Throws
    // std::invalid_argument for a single cell or a reversed range.
    void merge(const Range& range);
    const std::vector<Range>& merges() const { return merges_; }

    // Heights in points, widths in the file format's character units.
    void set_row_height(int row, double points);
    void set_column_width(int col, double width);
    const std::map<int, double>& row_heights() const { return row_heights_; }
    const std::map<int, double>& column_widths() const { return column_widths_; }

    // Rows above and columns left of `top_left` stay in view ("B3": rows 1-2, column A).
    void freeze_panes(std::string_view top_left);
    // The top-left cell of the scrolling part, or (1, 1) when nothing is frozen.
    std::pair<int, int> frozen_at() const { return frozen_; }

private:
    static std::uint64_t key(int row, int col);

    std::string name_;
    std::map<std::uint64_t, Cell> cells_;
    std::vector<Range> merges_;
    std::map<int, double> row_heights_;
    std::map<int, double> column_widths_;
    std::pair<int, int> frozen_{1, 1};
};

class Workbook {
public:
    Workbook() = default;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Appends a sheet. A name the file format refuses (empty, longer than 31 characters,
    // holding one of []:*?/\, starting or ending with an apostrophe, or already used in
    // any letter case) throws std::invalid_argument.
    Sheet& add_sheet(const std::string& name);
    std::size_t sheet_count() const { return sheets_.size(); }
    Sheet& sheet(std::size_t index) { return *sheets_.at(index); }
    const Sheet& sheet(std::size_t index) const { return *sheets_.at(index); }
    std::vector<std::string> sheet_names() const;

    // Writes the file: into a sibling temporary file under the C numeric locale (the
    // library prints numbers with printf), then renamed over `path`. One library format
    // per distinct style. Throws std::runtime_error "cannot write <path>: <reason>", the
    // reason the library's or the system's; a failed save leaves an existing file at `path` as it was and no temporary
    // file. A workbook without sheets is saved with the library's one empty sheet.
    void save(const std::string& path) const;

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

}  // namespace xlsx
