/*
 * Flattens sections of key/text pairs into one three-column table, as CSV bytes or as a workbook.
 * Both forms walk the sections in the same order and repeat the section's name on each row, so a
 * section without pairs leaves no row. The CSV is built whole in memory before it goes to
 * replace_file, and a failure there is thrown by fail; the workbook is filled cell by cell and
 * then saved.
 */
#include "core/export/results_export.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/export/xlsx/cell_text.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/replace_file.hpp"

namespace exports {

namespace {

constexpr const char* kHeadings[3] = {"Section", "Parameter", "Value"};

void append_field(std::string& out, const std::string& text) {
    const std::string field = xlsx::csv_cell_text(text);
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    // Quotes inside the field are doubled, so the text 5" rod is written as "5"" rod".
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_row(std::string& out, const std::string& a, const std::string& b, const std::string& c) {
    append_field(out, a);
    out += ',';
    append_field(out, b);
    out += ',';
    append_field(out, c);
    out += "\r\n";
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error("cannot write " + path + ": " + reason);
}

}  // namespace

std::string results_csv(const ResultsMap& results) {
    std::string out;
    append_row(out, kHeadings[0], kHeadings[1], kHeadings[2]);
    for (const auto& [section, values] : results)
        for (const auto& [key, text] : values) append_row(out, section, key, text);
    return out;
}

void _export_to_csv(const std::string& file_path, const ResultsMap& results) {
    // Still 0 after a failure means that no errno was given; EIO then stands in, so that the
    // reason does not read as success.
    int error = 0;
    if (!infra::replace_file(file_path, results_csv(results), &error))
        fail(file_path, std::strerror(error ? error : EIO));
}

void _export_to_excel(const std::string& file_path, const ResultsMap& results) {
    xlsx::Workbook wb;
    xlsx::Sheet& sheet = wb.add_sheet("Motor Results");
    xlsx::Style heading;
    heading.font = xlsx::Font{"", 0.0, true, std::nullopt};
    heading.fill = xlsx::Fill{xlsx::Pattern::Solid, 0xCCCCCC, 0xCCCCCC};
    for (int col = 0; col < 3; ++col) sheet.cell(1, col + 1) = {kHeadings[col], heading};
    auto put = [&sheet](int row, int col, const std::string& text) {
        if (!text.empty()) sheet.set_value(row, col, text);
    };
    int row = 2;
    for (const auto& [section, values] : results)
        for (const auto& [key, text] : values) {
            put(row, 1, section);
            put(row, 2, key);
            put(row, 3, text);
            // Advances even where put skipped an empty text, so the rows below keep their place.
            ++row;
        }
    sheet.set_column_width(1, 20);
    sheet.set_column_width(2, 30);
    sheet.set_column_width(3, 20);
    wb.save(file_path);
}

}  // namespace exports
