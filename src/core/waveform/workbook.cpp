/*
 * Reads a waveform sheet into rows, separates headers from data and picks single columns, and
 * writes an example sheet to fill in. Rows from read_excel_rows go to split_header, whose data
 * rows then feed column. Cells stay as Json throughout; whether they are numbers is asked only to
 * recognise a header.
 */
#include "core/waveform/workbook.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/export/xlsx/workbook.hpp"
#include "core/infra/text_form.hpp"
#include "core/waveform/cycle.hpp"

namespace waveform {

namespace {

std::string trimmed(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    // base() turns the reverse position into the one just after the last non-blank character. A
    // text of blanks alone is already empty by now, and nothing more is erased.
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

std::string header_text(const Json& cell) {
    if (cell.is_null()) return "";
    return trimmed(cell.is_string() ? cell.get<std::string>() : infra::plain_form(cell));
}

}  // namespace

Rows read_excel_rows(const std::string& path) { return xlsx::read_active_sheet(path); }

std::pair<std::vector<std::string>, Rows> split_header(const Rows& rows) {
    if (rows.empty()) return {};
    const Row& first = rows.front();
    // Numeric texts count as numbers, and a first row that is empty or all null also passes, so it
    // is kept as data.
    const bool looks_numeric =
        std::all_of(first.begin(), first.end(), [](const Json& c) { return c.is_null() || _to_float(c).has_value(); });
    std::vector<std::string> headers;
    if (looks_numeric) {
        std::size_t width = 0;
        for (const Row& r : rows) width = std::max(width, r.size());
        for (std::size_t i = 1; i <= width; ++i) headers.push_back("Column " + std::to_string(i));
        return {std::move(headers), rows};
    }
    for (const Json& c : first) headers.push_back(header_text(c));
    return {std::move(headers), Rows(rows.begin() + 1, rows.end())};
}

Row column(const Rows& data_rows, std::optional<std::size_t> idx) {
    Row out;
    out.reserve(data_rows.size());
    // Every row yields a cell, so two columns taken from the same rows stay aligned and can be
    // paired by index.
    for (const Row& r : data_rows) out.push_back(idx && *idx < r.size() ? r[*idx] : Json());
    return out;
}

void write_template(const std::string& path, const std::vector<std::string>& phases) {
    xlsx::Workbook wb;
    xlsx::Sheet& ws = wb.add_sheet("Current Waveform");
    ws.set_value(1, 1, "Time");
    // Sheet rows and columns count from 1 and column 1 holds the time, so phase p goes to column p
    // + 2.
    for (std::size_t p = 0; p < phases.size(); ++p) ws.set_value(1, static_cast<int>(p) + 2, phases[p]);
    const double times[] = {0.0, 0.5, 1.0};
    for (int r = 0; r < 3; ++r)
        for (std::size_t c = 0; c <= phases.size(); ++c) ws.set_value(r + 2, static_cast<int>(c) + 1, c == 0 ? times[r] : 0.0);
    wb.save(path);
}

}  // namespace waveform
