// Workbook::save: the one place that drives libxlsxwriter.
#include <locale.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "core/export/xlsx/cell_text.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/replace_file.hpp"

namespace xlsx {

namespace {

// The C numeric locale on this thread while alive, the other categories kept: the library
// prints numbers and widths with printf, and a decimal comma corrupts the file.
class CNumericLocale {
public:
    // Works on a copy of the thread's current locale, so only the numeric category changes.
    // newlocale takes over base when it succeeds; when it fails base is still ours, hence the
    // freelocale on that path alone.
    CNumericLocale() {
        if (locale_t base = ::duplocale(::uselocale(static_cast<locale_t>(nullptr)))) {
            c_ = ::newlocale(LC_NUMERIC_MASK, "C", base);
            if (!c_) ::freelocale(base);
        }
        // A null c_ means nothing was switched, and the destructor then has nothing to undo.
        if (c_) previous_ = ::uselocale(c_);
    }
    // The old locale goes back first: freeing a locale the thread still uses is undefined
    // behaviour.
    ~CNumericLocale() {
        if (!c_) return;
        ::uselocale(previous_);
        ::freelocale(c_);
    }
    // A copy would free the same locale twice.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t c_ = nullptr;
    locale_t previous_ = nullptr;
};

// The library reads 0 as "no colour"; black has a value of its own.
lxw_color_t color(Rgb rgb) { return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb & 0xFFFFFF); }

// Maps each distinct Style to one library format. The workbook owns the formats and frees them
// with itself, so the pointers held here are good only until it is closed or freed.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* wb) : wb_(wb) {}

    // Gives the format for a style, made on first use and shared by later cells with an equal
    // style. An empty style gives null, which the library takes as its default look; write_cell
    // also relies on that null to leave out blank cells.
    lxw_format* get(const Style& s) {
        if (s.empty()) return nullptr;
        const auto it = formats_.find(s);
        if (it != formats_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        if (!f) throw std::runtime_error("the library could not make a cell format");
        // Only what the style sets is passed on, so anything unset keeps the library's default: a
        // font with just bold set touches neither name, size nor colour.
        if (s.font) {
            if (!s.font->name.empty()) format_set_font_name(f, s.font->name.c_str());
            if (s.font->size > 0) format_set_font_size(f, s.font->size);
            if (s.font->bold) format_set_bold(f);
            if (s.font->color) format_set_font_color(f, color(*s.font->color));
        }
        if (s.fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_fg_color(f, color(s.fill->color));
            if (s.fill->background) format_set_bg_color(f, color(*s.fill->background));
        }
        if (s.border) {
            // One routine serves four sides, taking the library's setter pair for each. An unset
            // side returns before either call and so gets no line.
            auto side = [f](const std::optional<Side>& sd, void (*set)(lxw_format*, uint8_t),
                            void (*set_color)(lxw_format*, lxw_color_t)) {
                if (!sd) return;
                set(f, LXW_BORDER_THIN);
                set_color(f, color(sd->color));
            };
            side(s.border->left, format_set_left, format_set_left_color);
            side(s.border->right, format_set_right, format_set_right_color);
            side(s.border->top, format_set_top, format_set_top_color);
            side(s.border->bottom, format_set_bottom, format_set_bottom_color);
        }
        if (s.alignment) {
            // General here and Bottom below are the format's own defaults and need no call. The
            // library keeps horizontal and vertical alignment apart, so the second
            // format_set_align does not undo the first.
            switch (s.alignment->horizontal) {
                case Horizontal::General: break;
                case Horizontal::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
                case Horizontal::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
                case Horizontal::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
            }
            switch (s.alignment->vertical) {
                case Vertical::Bottom: break;
                case Vertical::Center: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
                case Vertical::Top: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
            }
        }
        formats_.emplace(s, f);
        return f;
    }

private:
    lxw_workbook* wb_;
    std::map<Style, lxw_format*> formats_;
};

// Frees a workbook the library never closed (closing it would write the file).
struct OpenBook {
    // Null once workbook_close has taken the workbook over; the destructor then does nothing.
    lxw_workbook* wb;
    ~OpenBook() {
        if (wb) lxw_workbook_free(wb);
    }
};

// NaN has to be tested first: it compares false with 0 and would otherwise come out as "-inf".
const char* non_finite_text(double x) { return std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf"; }

// Writes one cell by the type its value holds and returns the library's code, leaving the caller
// to add the position. f may be null for an unstyled cell.
lxw_error write_cell(lxw_worksheet* ws, int row, int col, const Cell& c, lxw_format* f) {
    // The model counts from 1 and the library from 0: B3, row 3 and column 2, becomes r = 2, k =
    // 1.
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto k = static_cast<lxw_col_t>(col - 1);
    if (const auto* s = std::get_if<std::string>(&c.value)) {
        if (s->empty()) return f ? worksheet_write_blank(ws, r, k, f) : LXW_NO_ERROR;
        // The converted text is a temporary that lives until this call returns.
        return worksheet_write_string(ws, r, k, workbook_cell_text(*s).c_str(), f);
    }
    // The library takes numbers as doubles, which hold integers exactly up to 2^53.
    if (const auto* i = std::get_if<std::int64_t>(&c.value)) return worksheet_write_number(ws, r, k, static_cast<double>(*i), f);
    if (const auto* x = std::get_if<double>(&c.value)) {
        if (std::isfinite(*x)) return worksheet_write_number(ws, r, k, *x, f);
        return worksheet_write_string(ws, r, k, non_finite_text(*x), f);
    }
    if (const auto* b = std::get_if<bool>(&c.value)) return worksheet_write_boolean(ws, r, k, *b ? 1 : 0, f);
    // Only the empty value gets this far.
    return f ? worksheet_write_blank(ws, r, k, f) : LXW_NO_ERROR;
}

// Puts the place before the library's reason, and save() then puts the path before both.
[[noreturn]] void fail(const std::string& where, lxw_error e) {
    throw std::runtime_error(where + ": " + lxw_strerror(e));
}

void write_sheet(lxw_workbook* wb, FormatCache& formats, const Sheet& sheet) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name().c_str());
    if (!ws) throw std::runtime_error("sheet \"" + sheet.name() + "\" could not be added");
    const std::string where = "sheet \"" + sheet.name() + "\"";
    // Each width is set on its own as a range of one column; the null format leaves the column's
    // default cell look alone.
    for (const auto& [col, width] : sheet.column_widths()) {
        const auto k = static_cast<lxw_col_t>(col - 1);
        if (const lxw_error e = worksheet_set_column(ws, k, k, width, nullptr)) fail(where, e);
    }
    for (const auto& [row, height] : sheet.row_heights())
        if (const lxw_error e = worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr)) fail(where, e);
    // Merges first: the library pads a merged block with blanks, which the cells then replace.
    for (const Range& m : sheet.merges())
        if (const lxw_error e = worksheet_merge_range(ws, static_cast<lxw_row_t>(m.first_row - 1),
                                                      static_cast<lxw_col_t>(m.first_col - 1),
                                                      static_cast<lxw_row_t>(m.last_row - 1),
                                                      static_cast<lxw_col_t>(m.last_col - 1), "", nullptr))
            fail(where + " merge " + cell_ref(m.first_row, m.first_col) + ":" + cell_ref(m.last_row, m.last_col), e);
    // for_each_cell cannot be stopped early, so the first error is kept here with its position and
    // the remaining cells are passed over. Without the check at the top of the callback a later
    // success would overwrite the error.
    lxw_error err = LXW_NO_ERROR;
    int bad_row = 0, bad_col = 0;
    sheet.for_each_cell([&](int row, int col, const Cell& c) {
        if (err != LXW_NO_ERROR) return;
        err = write_cell(ws, row, col, c, formats.get(c.style));
        if (err != LXW_NO_ERROR) bad_row = row, bad_col = col;
    });
    if (err != LXW_NO_ERROR) fail(where + " cell " + cell_ref(bad_row, bad_col), err);
    // The stored cell is the first scrolling one, so subtracting 1 gives the count of frozen rows
    // and columns: "B3" is (3, 2) and freezes 2 rows and 1 column. Either count may be 0, as with
    // "A2", but (1, 1) freezes nothing and is skipped.
    const auto [frow, fcol] = sheet.frozen_at();
    if (frow > 1 || fcol > 1)
        worksheet_freeze_panes(ws, static_cast<lxw_row_t>(frow - 1), static_cast<lxw_col_t>(fcol - 1));
}

// Builds the whole workbook and writes it to `file`. The order of the locals matters: the locale
// is declared first and so outlives the rest, covering workbook_close, which prints the numbers.
void write_file(const std::vector<const Sheet*>& sheets, const std::string& file) {
    const CNumericLocale c_numbers;
    OpenBook book{workbook_new(file.c_str())};
    if (!book.wb) throw std::runtime_error(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    FormatCache formats(book.wb);
    for (const Sheet* s : sheets) write_sheet(book.wb, formats, *s);
    // Ownership leaves the guard before the close, or its destructor would free the workbook a
    // second time.
    lxw_workbook* wb = book.wb;
    book.wb = nullptr;  // workbook_close frees it, whatever it returns
    if (const lxw_error e = workbook_close(wb)) throw std::runtime_error(lxw_strerror(e));
}

}  // namespace

// Failures come by two routes: an exception from write_file, rewrapped with the path, or a nonzero
// system error code returned by replace_file_by.
void Workbook::save(const std::string& path) const {
    std::vector<const Sheet*> sheets;
    for (const auto& s : sheets_) sheets.push_back(s.get());
    int code = 0;
    try {
        code = infra::replace_file_by(path, [&](const std::string& temp) { write_file(sheets, temp); });
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot write " + path + ": " + e.what());
    }
    // Without the temporary file (a missing folder) or the rename (a folder in the way)
    // the reason is the system's.
    if (code != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(code));
}

}  // namespace xlsx
