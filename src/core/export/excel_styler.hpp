#pragma once
// The common look of every exported workbook: a dark-blue title, dark-blue header rows with
// white bold text, light-blue section bands, data rows in white or a very light blue, thin
// grey borders, all in "Arial". The styles are fixed (no theme, no setting); the styler
// keeps no state besides them, so its operations may run in any order on any sheet.
// Rows and columns count from 1.
#include <optional>
#include <string>
#include <vector>

#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

class ExcelStyler {
public:
    ExcelStyler();

    const xlsx::Fill HDR_FILL;
    const xlsx::Font HDR_FONT;
    const xlsx::Fill SEC_FILL;
    const xlsx::Font SEC_FONT;
    const xlsx::Font CELL_FONT;
    const xlsx::Font TITLE_FONT;
    const xlsx::Border BORDER;
    const xlsx::Fill ALT_FILL;
    const xlsx::Fill WHITE_FILL;

    // A1 holds `text` in TITLE_FONT, left and vertically centred; row 1 is 22 points high.
    void write_title(xlsx::Sheet& ws, const std::string& text) const;
    // One cell per label from column A: the fill (HDR_FILL when none is given), the font
    // (HDR_FONT when none), centred both ways, BORDER.
    void write_header(xlsx::Sheet& ws, int row, const std::vector<std::string>& cols,
                      const std::optional<xlsx::Fill>& fill = std::nullopt,
                      const std::optional<xlsx::Font>& font = std::nullopt) const;
    // One cell per entry from column A with CELL_FONT, BORDER and ALT_FILL (alt) or
    // WHITE_FILL. Entries are written as they are; a null entry writes no value but the
    // cell is still styled. A list or map entry throws std::invalid_argument.
    void write_row(xlsx::Sheet& ws, int row, const std::vector<Json>& values, bool alt = false) const;
    // A band `span` columns wide: A holds `text` in SEC_FONT on SEC_FILL, left and centred,
    // with BORDER; B onward get SEC_FILL and BORDER only; a span above 1 is merged.
    void write_section_title(xlsx::Sheet& ws, int row, const std::string& text, int span = 2) const;
    // Entry i is the width of column i + 1 (A, B, ... Z, AA, ...).
    void set_col_widths(xlsx::Sheet& ws, const std::vector<double>& widths) const;

    // A real rounded to `decimals` places after the point, judged on its exact binary value
    // with ties to even (2.675 -> 2.67, 0.125 -> 0.12), still a real; NaN and the infinities
    // as they are. Every other value (integers too) comes back unchanged.
    static Json fmt(const Json& val, int decimals = 4);
};
