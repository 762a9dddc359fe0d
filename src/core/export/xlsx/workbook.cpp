/*
 * Checks what goes into the in-memory workbook as it is added, so a bad position, size, merge or
 * sheet name throws at the call that gave it and not during a save. Cells sit in a map ordered by
 * a number packed from row and column, which is what lets a sheet be walked row by row. References
 * such as "B3" and (row, column) pairs convert both ways, counting from 1 throughout.
 */
#include "core/export/xlsx/workbook.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/infra/text_form.hpp"

namespace xlsx {

namespace {

void check_position(int row, int col) {
    if (row < 1 || row > kMaxRow || col < 1 || col > kMaxColumn)
        throw std::out_of_range("cell position outside the sheet: row " + std::to_string(row) + ", column " +
                                std::to_string(col));
}

// Bytes outside A-Z pass through unchanged, so multi-byte UTF-8 characters stay whole and the
// locale plays no part.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Größe" is 7 bytes but 5
// characters.
std::size_t utf8_length(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The size test comes first because std::equal reads as many bytes of b as a has.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

Value value_from_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return std::monostate{};
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>();
        // The JSON parser stores non-negative integers as unsigned, so an ordinary 5 arrives here
        // and becomes a signed integer. 9223372036854775807 still fits; one more becomes a real.
        case Json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<std::int64_t>(u);
            return static_cast<double>(u);
        }
        case Json::value_t::number_float:
            return v.get<double>();
        case Json::value_t::string:
            return v.get<std::string>();
        default:
            throw std::invalid_argument("a cell cannot hold " + infra::quoted_excerpt(v));
    }
}

// Bounds are inclusive, so sharing one cell is enough: A1:B2 overlaps B2:C3 but not C1:D2.
bool Range::overlaps(const Range& o) const {
    return first_row <= o.last_row && o.first_row <= last_row && first_col <= o.last_col && o.first_col <= last_col;
}

std::string column_name(int col) {
    if (col < 1 || col > kMaxColumn) throw std::out_of_range("no column " + std::to_string(col));
    std::string out;
    // The letters have no zero digit, hence n - 1 at each step: 28 gives 27 % 26 = 1, "B", then n
    // = 1 gives "A", making "AB".
    for (int n = col; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    return out;
}

std::string cell_ref(int row, int col) {
    check_position(row, col);
    return column_name(col) + std::to_string(row);
}

std::pair<int, int> parse_cell_ref(std::string_view ref) {
    std::size_t i = 0;
    // Both loops stop once the value passes its limit, so a long run of letters or digits cannot
    // overflow.
    long col = 0, row = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= kMaxColumn) col = col * 26 + (ref[i++] - 'A' + 1);
    const std::size_t letters = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= kMaxRow) row = row * 10 + (ref[i++] - '0');
    // Refuses missing letters or digits, trailing characters and a leading zero, so "B", "B3x",
    // "b3" and "B03" all throw. ref[letters] is read only after i == letters has ruled out a
    // missing digit.
    if (letters == 0 || i == letters || i != ref.size() || ref[letters] == '0' || col > kMaxColumn || row < 1 ||
        row > kMaxRow)
        throw std::invalid_argument("not a cell reference: \"" + std::string(ref) + "\"");
    return {static_cast<int>(row), static_cast<int>(col)};
}

// The column takes the low 16 bits, which 16,383 fits, and the row the bits above, so keys sort by
// row, then column. B3 gives (2 << 16) | 1 = 131073. for_each_cell undoes this packing and must
// change with it.
std::uint64_t Sheet::key(int row, int col) {
    check_position(row, col);
    return (static_cast<std::uint64_t>(row - 1) << 16) | static_cast<std::uint64_t>(col - 1);
}

// The reference stays valid as other cells are added, since map nodes do not move.
Cell& Sheet::cell(int row, int col) { return cells_[key(row, col)]; }

// A position outside the sheet throws here too, through key(); null means only an unused cell.
const Cell* Sheet::find(int row, int col) const {
    const auto it = cells_.find(key(row, col));
    return it == cells_.end() ? nullptr : &it->second;
}

void Sheet::merge(const Range& r) {
    check_position(r.first_row, r.first_col);
    check_position(r.last_row, r.last_col);
    if (r.last_row < r.first_row || r.last_col < r.first_col)
        throw std::invalid_argument("a merged range runs from its first cell to its last");
    if (r.first_row == r.last_row && r.first_col == r.last_col)
        throw std::invalid_argument("a merged range needs two cells or more");
    // Runs after all the checks, so a refused range leaves the earlier merges in place.
    std::erase_if(merges_, [&](const Range& m) { return m.overlaps(r); });
    merges_.push_back(r);
}

void Sheet::set_row_height(int row, double points) {
    check_position(row, 1);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(points >= 0.0 && points <= 409.0)) throw std::invalid_argument("a row height lies between 0 and 409 points");
    row_heights_[row] = points;
}

void Sheet::set_column_width(int col, double width) {
    check_position(1, col);
    if (!(width >= 0.0 && width <= 255.0))
        throw std::invalid_argument("a column width lies between 0 and 255 characters");
    column_widths_[col] = width;
}

// A bad reference throws before the assignment and keeps the old freeze; "A1" clears it.
void Sheet::freeze_panes(std::string_view top_left) { frozen_ = parse_cell_ref(top_left); }

Sheet& Workbook::add_sheet(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("a sheet needs a name");
    if (utf8_length(name) > 31) throw std::invalid_argument("sheet name \"" + name + "\" is longer than 31 characters");
    if (name.find_first_of("[]:*?/\\") != std::string::npos)
        throw std::invalid_argument("sheet name \"" + name + "\" holds one of []:*?/\\");
    // front() and back() need the non-empty name checked above.
    if (name.front() == '\'' || name.back() == '\'')
        throw std::invalid_argument("sheet name \"" + name + "\" starts or ends with an apostrophe");
    for (const auto& s : sheets_)
        if (same_name(s->name(), name)) throw std::invalid_argument("sheet name \"" + name + "\" is already used");
    // Each sheet has its own allocation, so references returned earlier survive the vector's
    // growth.
    sheets_.push_back(std::make_unique<Sheet>(name));
    return *sheets_.back();
}

std::vector<std::string> Workbook::sheet_names() const {
    std::vector<std::string> out;
    for (const auto& s : sheets_) out.push_back(s->name());
    return out;
}

}  // namespace xlsx
