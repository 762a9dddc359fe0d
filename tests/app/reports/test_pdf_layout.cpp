// The page-layout layer: A4 pages, the frame, spacing, bands, tables over pages, pictures
// and the footer, read back from the trace and from the written PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "app/reports/pdf/layout.hpp"
#include "app/reports/report_kit.hpp"
#include "page_edges.hpp"
#include "support/pdf_probe.hpp"

using namespace pdf;
using reports::report_styles;

namespace {

constexpr double kEps = 0.01;

std::string picture(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    const QString path = dir.filePath(name);
    img.save(path);
    return path.toStdString();
}

Paragraph body(const std::string& text) { return {text, report_styles().body}; }

// Items of a kind on a page.
std::vector<const TraceItem*> items(const TracePage& page, const std::string& kind) {
    std::vector<const TraceItem*> out;
    for (const TraceItem& i : page.items)
        if (i.kind == kind) out.push_back(&i);
    return out;
}

}  // namespace

TEST(PdfLayout, PagesAreA4AndCarryTheFooterOnEveryPage) {
    QTemporaryDir dir;
    Story story;
    for (int i = 0; i < 3; ++i) {
        story.push_back(Paragraph{"Section " + std::to_string(i + 1), report_styles().h1});
        story.push_back(body("Some text of the section."));
        if (i < 2) story.push_back(PageBreak{});
    }
    const std::string path = dir.filePath("three.pdf").toStdString();
    const LayoutTrace trace = write_pdf(path, story, reports::report_footer("PMSM Simulation Report"));
    const QString qpath = QString::fromStdString(path);
    EXPECT_TRUE(test_support::pdf_info(qpath).contains("595 x 842 pts (A4)"));
    ASSERT_EQ(test_support::pdf_pages(qpath), 3);
    ASSERT_EQ(trace.pages.size(), 3u);

    const auto words = test_support::pdf_words(qpath);
    for (int page = 1; page <= 3; ++page) {
        const auto footers = items(trace.pages[static_cast<std::size_t>(page - 1)], "footer");
        ASSERT_EQ(footers.size(), 2u);
        EXPECT_EQ(footers[0]->texts[0], "PMSM Simulation Report  |  Page " + std::to_string(page));
        for (const TraceItem* f : footers) EXPECT_NEAR(Geometry::page_h - f->baselines[0], mm(12), kEps);
        double first_x = -1, quorvel_max = -1;
        for (const auto& w : words) {
            if (w.page != page) continue;
            if (w.text == "PMSM" && first_x < 0) first_x = w.x_min;
            if (w.text == "Quorvel") quorvel_max = w.x_max;
        }
        EXPECT_NEAR(first_x, 56.69, 0.5) << "page " << page;
        EXPECT_NEAR(quorvel_max, 538.58, 0.5) << "page " << page;
    }
    EXPECT_TRUE(test_support::pdf_text(qpath, 3, 3).contains("PMSM Simulation Report | Page 3"));
}

TEST(PdfLayout, SpacingBandsPicturesAndWideElementsFollowTheFrame) {
    QTemporaryDir dir;
    const std::string tall = picture(dir, "tall.png", 400, 280);
    Story story;
    story.push_back(Paragraph{"1.  At the top", report_styles().h1});  // space before dropped
    story.push_back(Paragraph{"after six", ParagraphStyle{report_styles().body}});
    std::get<Paragraph>(story.back()).style.space_after = 6;
    story.push_back(Paragraph{"1.1  Eight before", report_styles().h2});
    story.push_back(reports::data_table({"a", "b"}, {{"1", "2"}}, {mm(90), mm(90)}));
    story.push_back(Spacer{150});
    story.push_back(Image{tall, mm(170), mm(119)});  // does not fit after the spacer
    story.push_back(Image{tall, mm(170), mm(300)});  // taller than any page
    story.push_back(body("the end"));
    const LayoutTrace trace = render_pdf(story, {}).trace;

    ASSERT_GE(trace.pages.size(), 4u);
    const auto paras = items(trace.pages[0], "paragraph");
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_NEAR(paras[0]->rect.top(), Geometry::inner_top, kEps);
    EXPECT_NEAR(paras[2]->rect.top() - paras[1]->rect.bottom(), 8.0, kEps);
    // The H1 band: 2 pt left of the text area to 6 pt beyond its right edge, 4 pt above and below.
    EXPECT_NEAR(paras[0]->band.left(), Geometry::inner_left - 2, kEps);
    EXPECT_NEAR(paras[0]->band.right(), Geometry::inner_left + Geometry::inner_width + 6, kEps);
    EXPECT_NEAR(paras[0]->band.top(), paras[0]->rect.top() - 4, kEps);
    EXPECT_NEAR(paras[0]->band.bottom(), paras[0]->rect.bottom() + 4, kEps);
    EXPECT_NEAR(paras[2]->band.left(), Geometry::inner_left - 2, kEps);

    const auto tables = items(trace.pages[0], "table");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_NEAR(tables[0]->rect.left(), 42.52, kEps);
    EXPECT_NEAR(tables[0]->rect.right(), 552.76, kEps);

    EXPECT_TRUE(items(trace.pages[0], "image").empty());
    const auto moved = items(trace.pages[1], "image");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0]->rect.top(), Geometry::inner_top, kEps);
    EXPECT_NEAR(moved[0]->rect.left(), Geometry::inner_left + (Geometry::inner_width - mm(170)) / 2, kEps);
    // 400 x 280 is wider than the 170 x 119 box's aspect: full width, centred vertically.
    EXPECT_NEAR(moved[0]->picture.width(), mm(170), kEps);
    EXPECT_NEAR(moved[0]->picture.height(), mm(170) * 280 / 400, kEps);
    EXPECT_NEAR(moved[0]->picture.center().y(), moved[0]->rect.center().y(), kEps);

    const auto huge = items(trace.pages[2], "image");
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_TRUE(huge[0]->clipped);
    const auto last = items(trace.pages.back(), "paragraph");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]->texts[0], "the end");
}

TEST(PdfLayout, LongParagraphsSplitBetweenLinesAndKeepTheirText) {
    std::string text;
    for (int i = 0; i < 900; ++i) text += "word" + std::to_string(i) + "  ";
    Story story{Paragraph{text, report_styles().body}};
    const LayoutTrace trace = render_pdf(story, {}).trace;
    ASSERT_GE(trace.pages.size(), 2u);
    std::string joined;
    for (const TracePage& p : trace.pages)
        for (const TraceItem* item : items(p, "paragraph")) {
            EXPECT_LE(item->rect.bottom(), Geometry::inner_bottom + kEps);
            for (const std::string& line : item->texts) joined += line + "  ";
        }
    EXPECT_EQ(joined, text);
}

TEST(PdfLayout, AnImageThatCannotBeReadBecomesANoteAndTheStoryGoesOn) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("broken.png").toStdString()) << "not a picture";
    Story story{body("x"), Image{"/nonexistent/picture.png", 100, 100, "Flux density image"},
                Image{dir.filePath("broken.png").toStdString(), 100, 100, "Geometry image"}, body("after")};
    const LayoutTrace trace = render_pdf(story, {}).trace;
    ASSERT_EQ(trace.pages.size(), 1u);
    const auto paras = items(trace.pages[0], "paragraph");
    ASSERT_EQ(paras.size(), 4u);
    EXPECT_TRUE(items(trace.pages[0], "image").empty());
    std::string joined;
    for (const std::string& line : paras[1]->texts) joined += line;
    EXPECT_EQ(joined.rfind("(Flux density image could not be embedded: ", 0), 0u) << joined;
    EXPECT_EQ(joined.back(), ')');
    EXPECT_EQ(paras[2]->texts[0].rfind("(Geometry image could not be embedded: ", 0), 0u) << paras[2]->texts[0];
    EXPECT_EQ(paras[3]->texts[0], "after");
}

// A heading never ends a page: with too little room for it and the start of its section it
// opens the next page; with room enough it stays; a heading chain moves as one.
TEST(PdfLayout, HeadingsKeepTheFirstLinesOfTheirSection) {
    const auto& st = report_styles();
    ASSERT_TRUE(st.h1.keep_with_next && st.h2.keep_with_next);
    const auto filler = [](double height_mm) { return Spacer{height_mm}; };
    const double inner_mm = Geometry::inner_height / kPtPerMm;
    struct Case {
        const char* what;
        double room_mm;  // left on page 1 before the heading
        Story tail;
        bool moves;
    };
    Table table;
    table.rows = {{"a", "b"}, {"1", "2"}, {"3", "4"}};
    table.col_widths = {100, 100};
    const Case cases[] = {
        {"a paragraph after it, with room for one line only", 12, {Paragraph{"Heading", st.h2}, body("one"), body("two")}, true},
        {"a paragraph after it, with room enough", 40, {Paragraph{"Heading", st.h2}, body("one")}, false},
        {"a table after it", 14, {Paragraph{"Heading", st.h2}, table}, true},
        {"a spacer and a picture after it", 30, {Paragraph{"Heading", st.h1}, Spacer{2}, Image{"/none.png", 100, 80}}, true},
        {"two headings in a row", 20, {Paragraph{"Section", st.h1}, Paragraph{"Sub", st.h2}, body("one")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Story story{body("top"), filler(inner_mm - c.room_mm - 6)};
        story.insert(story.end(), c.tail.begin(), c.tail.end());
        const LayoutTrace trace = render_pdf(story, {}).trace;
        ASSERT_GE(trace.pages.size(), c.moves ? 2u : 1u);
        const auto on_first = items(trace.pages[0], "paragraph");
        const bool heading_on_first = std::any_of(on_first.begin(), on_first.end(), [](const TraceItem* i) {
            return !i->band.isNull();
        });
        EXPECT_EQ(heading_on_first, !c.moves);
        // Whatever happened, no page ends with a heading.
        for (const TracePage& page : trace.pages) {
            const TraceItem* last = nullptr;
            for (const TraceItem& i : page.items)
                if (i.kind != "footer" && i.kind != "spacer") last = &i;
            if (last) {
                EXPECT_FALSE(last->kind == "paragraph" && !last->band.isNull()) << last->texts[0];
            }
        }
    }
}

TEST(PdfTables, LongTablesContinueUnderTheirHeaderWithStripesByBodyRow) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 80; ++i) rows.push_back({"r" + std::to_string(i), "1", "2"});
    Story story{body("before"), reports::data_table({"Phase", "A", "B"}, rows)};
    const LayoutTrace trace = render_pdf(story, {}).trace;
    ASSERT_GE(trace.pages.size(), 2u);
    std::vector<int> body_rows;
    for (std::size_t p = 0; p < trace.pages.size(); ++p) {
        const auto tables = items(trace.pages[p], "table");
        ASSERT_EQ(tables.size(), 1u);
        const TraceItem& t = *tables[0];
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.rows[0], 0) << "header on page " << p + 1;
        EXPECT_EQ(t.texts[0], "Phase");
        EXPECT_LE(t.rect.bottom(), Geometry::inner_bottom + kEps);
        for (std::size_t i = 1; i < t.rows.size(); ++i) {
            const int r = t.rows[i];
            body_rows.push_back(r);
            EXPECT_EQ(t.row_fills[i], (r - 1) % 2 == 0 ? reports::kWhite : reports::kStripe) << "row " << r;
        }
        EXPECT_EQ(t.row_fills[0], reports::kNavy);
    }
    std::vector<int> expected(80);
    for (int i = 0; i < 80; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(body_rows, expected);  // every row once, none split or lost
}

// A cell's text longer than its column wraps inside it, the row growing by its lines; a
// word longer than the column breaks; a text of more lines than a page holds ends with an
// ellipsis on one page. Short cells keep one line on the row's foot.
TEST(PdfTables, ALongCellWrapsWithinItsColumn) {
    std::string note = "1 of 109 table points could not be solved, tried twice, and is left out:";
    for (int i = 0; i < 8; ++i) note += " Id=-" + std::to_string(10 * i) + ".0, Iq=30.0 (error: cannot write the solution);";
    const std::string word(400, 'W');
    std::string book;
    for (int i = 0; i < 4000; ++i) book += "line" + std::to_string(i) + " ";
    for (const auto& [what, text] : {std::pair<const char*, std::string>{"a note", note}, {"a long word", word},
                                     {"a book", book}}) {
        SCOPED_TRACE(what);
        const reports::Pairs pairs{{"Speed Steps", "50"}, {"Lost Table Points", text}};
        const Story story{reports::kv_table(pairs)};
        const LayoutTrace trace = render_pdf(story, {}).trace;
        // A row of a page's height goes whole to the next page, under the header again.
        ASSERT_LE(trace.pages.size(), 2u);
        const auto tables = items(trace.pages.back(), "table");
        ASSERT_EQ(tables.size(), 1u);
        const TraceItem& t = *tables[0];
        EXPECT_EQ(t.texts.back(), text);  // the cell keeps its whole text
        EXPECT_LE(t.rect.bottom(), Geometry::inner_bottom + kEps);
        // Every drawn line inside the table's frame, the value's inside its right column.
        ASSERT_EQ(t.line_boxes.size(), t.lines.size());
        std::size_t value_lines = 0;
        std::string joined;
        for (std::size_t i = 0; i < t.lines.size(); ++i) {
            EXPECT_GE(t.line_boxes[i].left(), t.rect.left() - kEps) << t.lines[i];
            EXPECT_LE(t.line_boxes[i].right(), t.rect.right() + kEps) << t.lines[i];
            const bool header_or_short = t.lines[i] == "Value" || t.lines[i] == "50";
            if (t.line_boxes[i].left() > t.rect.center().x() && !header_or_short) {
                ++value_lines;
                joined += t.lines[i];
            }
        }
        EXPECT_GT(value_lines, 2u);
        if (text == book) {
            EXPECT_TRUE(joined.ends_with("\u2026"));
            EXPECT_LT(joined.size(), book.size());
        } else {
            std::string plain = text;
            std::erase(plain, ' ');
            std::erase(joined, ' ');
            EXPECT_EQ(joined, plain);
        }
    }
}

// Wherever the page ends, a table under its heading breaks with two body rows or more on
// either side, or goes whole to the next page; every row is placed once, in order.
TEST(PdfTables, ABreakLeavesNoLoneRowOrHeading) {
    const double inner_mm = Geometry::inner_height / kPtPerMm;
    const double row_mm = 18.0 / kPtPerMm;  // 8 pt text, 3 pt padding above and below, 12 pt leading
    for (int count : {1, 2, 3, 4, 7, 41, 60}) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i) rows.push_back({"r" + std::to_string(i + 1), "1"});
        // The room left under the filler runs from a dozen rows down to none, a third of a
        // row at a time, so the page ends at every row of the table's first page.
        for (double room = 12 * row_mm; room >= 0; room -= row_mm / 3) {
            SCOPED_TRACE(std::to_string(count) + " rows, " + std::to_string(room) + " mm left");
            const Story story{body("top"), Spacer{inner_mm - room - 6}, Paragraph{"Heading", report_styles().h2},
                              reports::data_table({"Name", "Value"}, rows, {mm(90), mm(90)}), body("after")};
            const LayoutTrace trace = render_pdf(story, {}).trace;
            for (const std::string& fault : test_support::lone_page_edges(trace)) ADD_FAILURE() << fault;
            std::vector<int> placed;
            for (const TracePage& page : trace.pages)
                for (const TraceItem* t : items(page, "table")) {
                    EXPECT_EQ(t->rows.front(), 0) << "the header opens every piece";
                    EXPECT_LE(t->rect.bottom(), Geometry::inner_bottom + kEps);
                    for (int r : test_support::body_rows(*t)) placed.push_back(r);
                }
            std::vector<int> expected(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
            EXPECT_EQ(placed, expected);
        }
    }
}

TEST(PdfTables, DefaultWidthsEmptyTablesAndBadItems) {
    const Table five = reports::data_table({"a", "b", "c", "d", "e"}, {});
    ASSERT_EQ(five.col_widths.size(), 5u);
    for (double w : five.col_widths) EXPECT_NEAR(w, mm(36), 1e-9);
    EXPECT_EQ(five.rows.size(), 1u);
    EXPECT_TRUE(reports::data_table({}, {}).col_widths.empty());

    const Table empty = reports::kv_table(Json::array());
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_EQ(empty.rows[0], (std::vector<std::string>{"Parameter", "Value"}));
    EXPECT_NEAR(empty.col_widths[0] + empty.col_widths[1], mm(180), 1e-9);

    EXPECT_THROW(reports::kv_table(Json::parse(R"([["a", 1], ["b", 2, 3]])")), std::invalid_argument);
    EXPECT_THROW(reports::kv_table(Json::parse(R"([["a"]])")), std::invalid_argument);
    const Table kv = reports::kv_table(Json::parse(R"([["On", true], ["x", 1.5], ["n", 12]])"));
    EXPECT_EQ(kv.rows[1][1], "Yes");
    EXPECT_EQ(kv.rows[2][1], "1.5000");
    EXPECT_EQ(kv.rows[3][1], "12");
}
