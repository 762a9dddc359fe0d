/*
 * Puts values and one fixed set of styles into sheet cells. The constructor builds the styles
 * once, and the writing methods copy them into each cell they touch, replacing its font, fill and
 * border as needed. Cells are addressed from 1 while the input lists count from 0, hence the + 1
 * on each column.
 */
#include "core/export/excel_styler.hpp"

#include "core/infra/rounding.hpp"

namespace {

constexpr xlsx::Rgb kNavy = 0x1E3A5F;
constexpr xlsx::Side kThinGrey{xlsx::LineStyle::Thin, 0xAAAAAA};

xlsx::Font arial(double size, bool bold, std::optional<xlsx::Rgb> color) { return {"Arial", size, bold, color}; }

// Only the foreground colour, which a solid fill shows.
xlsx::Fill solid(xlsx::Rgb color) { return {xlsx::Pattern::Solid, color, std::nullopt}; }

}  // namespace

// kNavy is shared by the header fill, the band text and the title text, so changing it recolours
// all three together.
ExcelStyler::ExcelStyler()
    : HDR_FILL(solid(kNavy)),
      HDR_FONT(arial(10, true, 0xFFFFFF)),
      SEC_FILL(solid(0xD0E4F7)),
      SEC_FONT(arial(10, true, kNavy)),
      CELL_FONT(arial(9, false, std::nullopt)),
      TITLE_FONT(arial(13, true, kNavy)),
      BORDER{kThinGrey, kThinGrey, kThinGrey, kThinGrey},
      ALT_FILL(solid(0xEEF4FB)),
      WHITE_FILL(solid(0xFFFFFF)) {}

void ExcelStyler::write_title(xlsx::Sheet& ws, const std::string& text) const {
    xlsx::Cell& c = ws.cell(1, 1);
    c.value = text;
    c.style.font = TITLE_FONT;
    c.style.alignment = xlsx::Alignment{xlsx::Horizontal::Left, xlsx::Vertical::Center};
    ws.set_row_height(1, 22);
}

// Fill and font are overridden separately, so a caller may pass one and keep the default for the
// other.
void ExcelStyler::write_header(xlsx::Sheet& ws, int row, const std::vector<std::string>& cols,
                               const std::optional<xlsx::Fill>& fill, const std::optional<xlsx::Font>& font) const {
    for (std::size_t i = 0; i < cols.size(); ++i) {
        xlsx::Cell& c = ws.cell(row, static_cast<int>(i) + 1);
        c.value = cols[i];
        c.style.fill = fill ? *fill : HDR_FILL;
        c.style.font = font ? *font : HDR_FONT;
        c.style.alignment = xlsx::Alignment{xlsx::Horizontal::Center, xlsx::Vertical::Center};
        c.style.border = BORDER;
    }
}

void ExcelStyler::write_row(xlsx::Sheet& ws, int row, const std::vector<Json>& values, bool alt) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Converted before its cell is fetched, so an entry that throws leaves its own cell alone;
        // the entries before it are already written.
        xlsx::Value v = xlsx::value_from_json(values[i]);
        xlsx::Cell& c = ws.cell(row, static_cast<int>(i) + 1);
        // A null entry skips the assignment, so a value the cell already held would stay.
        if (!std::holds_alternative<std::monostate>(v)) c.value = std::move(v);
        c.style.font = CELL_FONT;
        c.style.border = BORDER;
        c.style.fill = alt ? ALT_FILL : WHITE_FILL;
    }
}

void ExcelStyler::write_section_title(xlsx::Sheet& ws, int row, const std::string& text, int span) const {
    xlsx::Cell& first = ws.cell(row, 1);
    first.value = text;
    first.style.font = SEC_FONT;
    first.style.fill = SEC_FILL;
    first.style.alignment = xlsx::Alignment{xlsx::Horizontal::Left, xlsx::Vertical::Center};
    first.style.border = BORDER;
    // The cells under the merge are styled too, because the band's outer border is drawn from each
    // cell's own edges.
    for (int col = 2; col <= span; ++col) {
        xlsx::Cell& c = ws.cell(row, col);
        c.style.fill = SEC_FILL;
        c.style.border = BORDER;
    }
    // A band one column wide has nothing to merge.
    if (span > 1) ws.merge({row, 1, row, span});
}

void ExcelStyler::set_col_widths(xlsx::Sheet& ws, const std::vector<double>& widths) const {
    for (std::size_t i = 0; i < widths.size(); ++i) ws.set_column_width(static_cast<int>(i) + 1, widths[i]);
}

// Text and null pass through, so callers can format a value without first checking whether it is
// there.
Json ExcelStyler::fmt(const Json& val, int decimals) {
    if (!val.is_number_float()) return val;
    return infra::round_half_even(val.get<double>(), decimals);
}
