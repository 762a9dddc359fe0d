// The styler's operations and fmt, read back from the saved file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "support/comma_locale.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_probe.hpp"

namespace {

using test_support::ProbeSide;
using test_support::XlsxProbe;

// Borders are compared as a pair of line style and six-digit colour, without an alpha part.
const ProbeSide kGrey{"thin", "AAAAAA"};

// Checks all four sides separately, so a failure tells which side of ref is wrong.
void expect_grey_box(const test_support::ProbeStyle& s, const std::string& ref) {
    EXPECT_EQ(s.left, kGrey) << ref;
    EXPECT_EQ(s.right, kGrey) << ref;
    EXPECT_EQ(s.top, kGrey) << ref;
    EXPECT_EQ(s.bottom, kGrey) << ref;
}

// The constructor writes and saves one workbook, and the tests just open it. GoogleTest builds a
// new fixture for each test, so the file is written again for each one. Row numbers and texts used
// here are repeated as literals in the tests and must change together.
class StylerReadBack : public ::testing::Test {
protected:
    StylerReadBack() {
        xlsx::Workbook wb;
        xlsx::Sheet& ws = wb.add_sheet("Styled");
        st.write_title(ws, "Motor Design Parameters");
        st.write_header(ws, 4, {"Phase", "RMS (V)", "THD (%)"});
        // The last argument is the span in columns. 5, 1 and 0 cover a real merge and the two
        // cases that must not produce one.
        st.write_section_title(ws, 5, "Core Loss \u2013 No Load", 5);
        st.write_section_title(ws, 6, "Span one", 1);
        st.write_section_title(ws, 7, "Span zero", 0);
        // The two rows together pass a text, a real, a null, an integer and a boolean, with the
        // final flag choosing the shaded fill.
        st.write_row(ws, 8, {"plain", 1.23456789, nullptr}, false);
        st.write_row(ws, 9, {"shaded", 7, true}, true);
        st.set_col_widths(ws, {32, 40});
        xlsx::Sheet& wide = wb.add_sheet("Wide");
        std::vector<double> widths;
        // Widths cycle through 9 to 13, so a column shifted by one gets a wrong width. The last, i
        // = 39, is 9 + 4 = 13.
        for (int i = 0; i < 40; ++i) widths.push_back(9 + i % 5);
        st.set_col_widths(wide, widths);
        wb.save(path);
    }
    ExcelStyler st;
    test_support::ScratchDir dir{"styler"};
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order, and all of them before the constructor body saves to path.
    std::string path = (dir / "styled.xlsx").string();
};

TEST_F(StylerReadBack, TitleHeaderBandsRowsAndWidths) {
    const XlsxProbe probe(path);
    const std::string s = "Styled";

    // Title: A1 alone, 22 pt row, no fill, no merge.
    const auto title = probe.style(s, "A1");
    EXPECT_EQ(probe.value(s, "A1"), "Motor Design Parameters");
    EXPECT_EQ(title.font.name, "Arial");
    EXPECT_EQ(title.font.size, 13);
    EXPECT_TRUE(title.font.bold);
    EXPECT_EQ(title.font.color, "1E3A5F");
    EXPECT_EQ(title.horizontal, "left");
    EXPECT_EQ(title.vertical, "center");
    // An empty string from the probe stands for an attribute that is not set, here no fill and
    // below no border.
    EXPECT_EQ(title.fill_pattern, "");
    EXPECT_EQ(title.left.style, "");
    EXPECT_EQ(probe.row_height(s, 1), 22.0);
    EXPECT_FALSE(probe.has_cell(s, "B1"));

    // Header: A4:C4, D4 untouched.
    for (const char* ref : {"A4", "B4", "C4"}) {
        const auto h = probe.style(s, ref);
        EXPECT_EQ(h.fill_pattern, "solid") << ref;
        EXPECT_EQ(h.fill_color, "1E3A5F") << ref;
        EXPECT_EQ(h.font.name, "Arial") << ref;
        EXPECT_EQ(h.font.size, 10) << ref;
        EXPECT_TRUE(h.font.bold) << ref;
        EXPECT_EQ(h.font.color, "FFFFFF") << ref;
        EXPECT_EQ(h.horizontal, "center") << ref;
        EXPECT_EQ(h.vertical, "center") << ref;
        expect_grey_box(h, ref);
    }
    EXPECT_EQ(probe.value(s, "C4"), "THD (%)");
    EXPECT_FALSE(probe.has_cell(s, "D4"));

    // Bands: one merge, A5:E5, its first cell holding the text; spans 1 and 0 merge nothing.
    EXPECT_EQ(probe.merges(s), std::vector<std::string>{"A5:E5"});
    EXPECT_EQ(probe.value(s, "A5"), "Core Loss \u2013 No Load");
    const auto band = probe.style(s, "A5");
    EXPECT_EQ(band.fill_color, "D0E4F7");
    EXPECT_EQ(band.font.color, "1E3A5F");
    EXPECT_EQ(band.horizontal, "left");
    expect_grey_box(band, "A5");
    // The far end of the merge must carry the fill too, not just the cell that holds the text.
    EXPECT_EQ(probe.style(s, "E5").fill_color, "D0E4F7");
    EXPECT_EQ(probe.value(s, "A6"), "Span one");
    EXPECT_FALSE(probe.has_cell(s, "B6"));
    EXPECT_EQ(probe.value(s, "A7"), "Span zero");

    // Data rows: white and light-blue fills, values unrounded, the null entry styled and empty.
    for (const char* ref : {"A8", "B8", "C8"}) {
        const auto c = probe.style(s, ref);
        EXPECT_EQ(c.fill_color, "FFFFFF") << ref;
        EXPECT_EQ(c.font.name, "Arial") << ref;
        EXPECT_EQ(c.font.size, 9) << ref;
        EXPECT_FALSE(c.font.bold) << ref;
        EXPECT_EQ(c.horizontal, "") << ref;
        expect_grey_box(c, ref);
    }
    EXPECT_EQ(probe.value(s, "B8"), 1.23456789);
    // A null entry differs from an untouched cell such as D4: the cell exists and has a style, but
    // no value.
    EXPECT_TRUE(probe.has_cell(s, "C8"));
    EXPECT_EQ(probe.value(s, "C8"), nullptr);
    for (const char* ref : {"A9", "B9", "C9"}) EXPECT_EQ(probe.style(s, ref).fill_color, "EEF4FB") << ref;
    EXPECT_EQ(probe.value(s, "B9"), 7.0);
    EXPECT_EQ(probe.value(s, "C9"), true);

    // Widths: 32 and 40 as set (stored padded to whole pixels), nothing after B.
    EXPECT_EQ(probe.column_widths(s), (std::vector<std::string>{"32.7109375", "40.7109375"}));
    // column_width gives back the width as it was set, while column_widths above gives the stored
    // text with its padding.
    EXPECT_EQ(probe.column_width(s, 1), 32.0);
    EXPECT_EQ(probe.column_width(s, 2), 40.0);
    EXPECT_EQ(probe.column_width(s, 3), std::nullopt);
}

TEST_F(StylerReadBack, FortyWidthsSizeColumnsAToAN) {
    const XlsxProbe probe(path);
    EXPECT_EQ(probe.last_sized_column("Wide"), 40);
    // Covers the first column, the last with one letter, the first with two, and the last one
    // sized. Column 27 expects 9 + 26 % 5 = 10.
    for (int col : {1, 26, 27, 40}) EXPECT_EQ(probe.column_width("Wide", col), 9 + (col - 1) % 5) << col;
    // 40 is 26 + 14, and N is the fourteenth letter.
    EXPECT_EQ(xlsx::column_name(40), "AN");
}

TEST(StylerWrites, ASecondWriteReplacesWhatTheOperationSets) {
    ExcelStyler st;
    xlsx::Workbook wb;
    xlsx::Sheet& ws = wb.add_sheet("S");
    st.write_row(ws, 3, {"kept", 1}, true);
    // The null leaves the earlier text in place but still applies the new row's fill, so value and
    // style are replaced independently.
    st.write_row(ws, 3, {nullptr, 2}, false);
    EXPECT_EQ(std::get<std::string>(ws.find(3, 1)->value), "kept");
    // std::get throws if the variant holds another type, so this also checks that the integer was
    // not turned into a real.
    EXPECT_EQ(std::get<std::int64_t>(ws.find(3, 2)->value), 2);
    EXPECT_EQ(ws.find(3, 1)->style.fill, st.WHITE_FILL);
    // A header over a band row keeps the band's merge and takes the header's look.
    st.write_section_title(ws, 4, "Band", 3);
    st.write_header(ws, 4, {"x"}, st.SEC_FILL);
    EXPECT_EQ(ws.merges().size(), 1u);
    EXPECT_EQ(ws.find(4, 1)->style.font, st.HDR_FONT);
    EXPECT_EQ(ws.find(4, 1)->style.fill, st.SEC_FILL);
    // An array has no cell form, so write_row must refuse it with an exception.
    EXPECT_THROW(st.write_row(ws, 5, {Json::array({1, 2})}), std::invalid_argument);
}

// decimals is passed to fmt with in; out is compared by value and by type.
struct FmtCase {
    Json in;
    int decimals;
    Json out;
};

TEST(StylerFmt, RoundsRealsOnlyTiesToEvenUnderAnyLocale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.125, 0.375 and 2.5 are exact in binary, so they are true ties and go to the even digit:
    // 0.12, 0.38 and 2. 2.675 is no tie, as its nearest double lies slightly below, which gives
    // 2.67.
    const std::vector<FmtCase> cases = {
        {2.675, 2, 2.67},     {0.125, 2, 0.12},     {0.375, 2, 0.38},  {2.5, 0, 2.0},
        {1.23456789, 4, 1.2346}, {0.00001234, 4, 0.0}, {-0.125, 2, -0.12}, {12.3456789, 6, 12.345679},
        {7, 4, 7},            {true, 4, true},      {"x", 4, "x"},     {nullptr, 4, nullptr},
    };
    auto check = [&](const char* where) {
        for (const auto& c : cases) {
            const Json got = ExcelStyler::fmt(c.in, c.decimals);
            EXPECT_EQ(got, c.out) << where << ": " << c.in.dump() << " to " << c.decimals;
            // Json treats 7 and 7.0 as equal, so the type needs a check of its own.
            EXPECT_EQ(got.type(), c.out.type()) << where << ": " << c.in.dump();
        }
        const Json n = ExcelStyler::fmt(nan, 2);
        // NaN is unequal even to itself, so it cannot go in the table and is tested with isnan.
        EXPECT_TRUE(n.is_number_float() && std::isnan(n.get<double>())) << where;
        EXPECT_EQ(ExcelStyler::fmt(-std::numeric_limits<double>::infinity()),
                  -std::numeric_limits<double>::infinity())
            << where;
        EXPECT_TRUE(ExcelStyler::fmt(2.5, 0).is_number_float()) << where;
        // An array comes back as it went in, its elements unrounded.
        EXPECT_EQ(ExcelStyler::fmt(Json::array({1.23456})), Json::array({1.23456})) << where;
    };
    check("C");
    // Lives until the end of the test, so the second check runs under it. Without the locale the
    // test is skipped at this point, after the first check has already run.
    const test_support::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    check("de_DE");
}

}  // namespace
