/*
 * Lays a story out on pages and draws it as it goes. render_pdf opens an A4 writer in memory and
 * calls render_story, which runs a Layouter over the elements from first to last; write_pdf then
 * puts the finished bytes at the path. The Layouter measures in points and scales to device units
 * where it calls Qt. Its place overloads share the cursor y_, the space still owed after the last
 * element and whether the page is empty. What is drawn is also recorded in a LayoutTrace, and the
 * hook draws on a page just before it is left.
 */
#include "app/reports/pdf/layout.hpp"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/reports/pdf/fonts.hpp"
#include "core/infra/replace_file.hpp"

namespace pdf {

namespace {

using G = Geometry;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Points to device units: at 1200 dpi k is 1200 / 72, about 16.67, so 72 points become 1200 units.
QPointF dev(double k, double x, double y) { return {x * k, y * k}; }
QRectF dev(double k, const QRectF& r) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

TraceItem traced(const std::string& kind, const QRectF& rect) {
    TraceItem item;
    item.kind = kind;
    item.rect = rect;
    return item;
}

// One cell's look after the table's commands are applied in order.
struct CellLook {
    std::optional<QColor> fill;
    QColor text = Qt::black;
    bool bold = false;
    double size = 10;
    double pad_l = 6, pad_r = 6, pad_t = 3, pad_b = 3;
    Align align = Align::Left;
    double grid = 0;
    QColor grid_colour = Qt::black;
};

// The body rows a table keeps together where it breaks: no page ends or opens with fewer.
constexpr int kKeepRows = 2;

// Holds one open page at a time and never returns to an earlier one. An element that does not fit
// is moved only while the page holds something; without that condition, one taller than a page
// would be moved on for ever.
class Layouter {
public:
    Layouter(QPainter& painter, const PageHook& hook)
        : p_(painter), hook_(hook), k_(painter.device()->logicalDpiY() / 72.0) {
        // page() returns the last trace page, so one must exist before anything is placed.
        trace_.pages.emplace_back();
    }

    void run(const Story& story) {
        for (std::size_t i = 0; i < story.size(); ++i) {
            const auto* p = std::get_if<Paragraph>(&story[i]);
            // Has to run before the heading is placed, because a heading that is already drawn
            // cannot be moved.
            if (p && p->style.keep_with_next) keep_together(story, i);
            std::visit([this](const auto& el) { place(el); }, story[i]);
        }
        // new_page finishes only the pages it leaves, so the last one is finished here. An empty
        // story still gives one page, with its hook called.
        finish_page();
    }

    // Moves the trace out, so it is to be called once, after run.
    LayoutTrace take() { return std::move(trace_); }

private:
    QPainter& p_;
    const PageHook& hook_;
    double k_;
    LayoutTrace trace_;
    double y_ = G::inner_top;
    // The space the last element asked after itself. It is not yet in y_, because the next element
    // may ask for more before itself and only the larger of the two is used.
    double prev_after_ = 0;
    bool empty_ = true;  // nothing placed on this page yet

    TracePage& page() { return trace_.pages.back(); }

    // What an element needs when it opens: the space it asks before itself, its height (of
    // a paragraph that is not a heading its first two lines; of a table its header and first
    // kKeepRows rows) and the space it leaves after.
    struct Extent {
        double before, height, after;
    };
    Extent extent(const Element& e) const {
        if (const auto* p = std::get_if<Paragraph>(&e)) {
            // Measured with the same wrapping that place uses, so the height foreseen here matches
            // the lines drawn later.
            const std::size_t n = std::max<std::size_t>(1, wrapped(*p).size());
            const std::size_t shown = p->style.keep_with_next ? n : std::min<std::size_t>(n, 2);
            return {p->style.space_before, p->style.leading * static_cast<double>(shown), p->style.space_after};
        }
        if (const auto* sp = std::get_if<Spacer>(&e)) return {0, mm(sp->height_mm), 0};
        if (const auto* r = std::get_if<HRule>(&e)) return {r->space_before, r->thickness, r->space_after};
        if (const auto* img = std::get_if<Image>(&e)) return {0, img->height, 0};
        if (const auto* t = std::get_if<Table>(&e)) {
            const auto look = looks(*t);
            const int rows = opening_rows(*t);
            double h = 0;
            for (int r = 0; r < rows; ++r) h += row_height(*t, r, look[static_cast<std::size_t>(r)]);
            return {0, h, 0};
        }
        return {0, 0, 0};
    }

    // The rows a table needs where it opens: its header and kKeepRows body rows, or all of
    // it when it is too short to break with kKeepRows on each side.
    static int opening_rows(const Table& t) {
        const int nr = static_cast<int>(t.rows.size());
        const int head = std::clamp(t.repeat_rows, 0, nr);
        // With one header row, 3 body rows are fewer than 4, so all 4 rows must open together;
        // with 8 body rows the header and 2 of them, 3 rows, are enough.
        return nr - head < 2 * kKeepRows ? nr : head + kKeepRows;
    }

    // A heading starts the next page unless it, the headings, spacers and rules right after
    // it and the opening of what they lead to fit on this one.
    void keep_together(const Story& story, std::size_t i) {
        // At the top of a page there is nothing to gain from moving, and doing so would leave a
        // blank page.
        if (empty_) return;
        double need = 0, after = prev_after_;
        for (std::size_t j = i; j < story.size(); ++j) {
            const Element& e = story[j];
            // What follows a forced break is on another page anyway, so it does not count.
            if (std::holds_alternative<PageBreak>(e)) break;
            const auto* p = std::get_if<Paragraph>(&e);
            const bool leads = std::holds_alternative<Spacer>(e) || std::holds_alternative<HRule>(e) ||
                               (p && p->style.keep_with_next);
            const Extent x = extent(e);
            // Adds up the way place does, with the larger of two neighbouring spaces and not their
            // sum: after a space of 4, a heading with 10 before it and a height of 14 needs 24.
            need += std::max(after, x.before) + x.height;
            after = x.after;
            // The first element that is not a heading, spacer or rule is what they lead to. Its
            // opening has just been added, and nothing after it matters.
            if (!leads) break;
        }
        if (y_ + need > G::inner_bottom + 1e-6) new_page();
    }

    // The paragraph's lines at the frame's width.
    std::vector<std::string> wrapped(const Paragraph& para) const {
        const ParagraphStyle& st = para.style;
        // Font, wrap mode and width must stay the same as in place for a paragraph; otherwise
        // keep_together would count other lines than those drawn.
        QTextLayout layout(qs(para.text), report_font(st.bold, st.size, p_.device()), p_.device());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        std::vector<std::string> out;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth((G::inner_width - st.left_indent) * k_);
            out.push_back(para.text.substr(static_cast<std::size_t>(line.textStart()),
                                           static_cast<std::size_t>(line.textLength())));
        }
        layout.endLayout();
        return out;
    }
    double room() const { return G::inner_bottom - y_; }

    void finish_page() {
        // The page number is the count of trace pages, which is right only while the page being
        // finished is still the last one.
        PageCanvas canvas(p_, k_, page(), static_cast<int>(trace_.pages.size()));
        if (hook_) {
            // Whatever pen, font or clip the hook sets is undone, so it cannot leak into the next
            // page.
            p_.save();
            hook_(canvas);
            p_.restore();
        }
    }

    void new_page() {
        // The hook must draw before the writer moves on, or its drawing would land on the next
        // page.
        finish_page();
        auto* writer = dynamic_cast<QPdfWriter*>(p_.device());
        // Only a PDF writer is told to start a page; on any other device just the trace and the
        // cursor turn over.
        if (writer && !writer->newPage()) throw std::runtime_error("the PDF writer could not start a new page");
        trace_.pages.emplace_back();
        y_ = G::inner_top;
        prev_after_ = 0;
        empty_ = true;
    }

    // The gap before an element with `before`, and whether `height` fits after it; when it
    // does not and the page holds something, a new page is started and the gap is 0.
    double open(double before, double height, bool may_move) {
        // Spaces do not add up: 4 left after the last element and 10 asked before this one give
        // 10. At the top of a page both are dropped.
        double gap = empty_ ? 0.0 : std::max(prev_after_, before);
        // The small tolerance lets an element that exactly fills the page stay on it despite
        // rounding in the sums.
        if (!empty_ && may_move && y_ + gap + height > G::inner_bottom + 1e-6) {
            new_page();
            gap = 0;
        }
        return gap;
    }

    // Ends an element. y_ must already stand at its foot, as only the space after it is noted
    // here.
    void close(double after) {
        prev_after_ = after;
        empty_ = false;
    }

    void place(const PageBreak&) {
        // Several breaks in a row, or a break right after an automatic one, turn the page once.
        if (!empty_) new_page();
    }

    void place(const Spacer& s) {
        const double h = mm(s.height_mm);
        // A spacer has no space of its own to compare, so the space owed is added in full before
        // it.
        const double gap = empty_ ? 0.0 : prev_after_;
        if (!empty_ && y_ + gap + h > G::inner_bottom + 1e-6) {
            // A spacer that does not fit ends the page and is used up by the break.
            new_page();
            // Returns without close, so the new page still counts as empty and the next element
            // starts at its very top.
            return;
        }
        y_ += gap;
        TraceItem item = traced("spacer", QRectF(G::inner_left, y_, 1, h));
        page().items.push_back(item);
        y_ += h;
        // The space owed was used up before the spacer, so none is left for the next element.
        close(0);
    }

    void place(const HRule& r) {
        const double gap = open(r.space_before, r.thickness, true);
        // The gap is added after open has returned, since open may have reset y_ to the top of a
        // new page.
        y_ += gap;
        const double w = G::inner_width * r.width_fraction;
        // Centred on the frame: with an inner width of 500 and a fraction of 0.5, the rule is 250
        // wide and starts 125 in.
        const QRectF rect(G::inner_left + (G::inner_width - w) / 2, y_, w, r.thickness);
        p_.fillRect(dev(k_, rect), r.colour);
        page().items.push_back(traced("rule", rect));
        y_ += r.thickness;
        close(r.space_after);
    }

    void place(const Paragraph& para) {
        const ParagraphStyle& st = para.style;
        const QFont font = report_font(st.bold, st.size, p_.device());
        const double width = G::inner_width - st.left_indent;
        // The lines collected below refer to this layout, so it has to live until the last of them
        // is drawn.
        QTextLayout layout(qs(para.text), font, p_.device());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        opt.setAlignment(st.align == Align::Centre  ? Qt::AlignHCenter
                         : st.align == Align::Right ? Qt::AlignRight
                                                    : Qt::AlignLeft);
        layout.setTextOption(opt);
        layout.beginLayout();
        std::vector<QTextLine> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width * k_);
            // Each line is set at the layout's origin, and its real place is given when it is
            // drawn. That lets lines fall on different pages without a new layout.
            line.setPosition(QPointF(0, 0));
            lines.push_back(line);
        }
        layout.endLayout();

        std::size_t next = 0;
        bool first_part = true;
        // The second condition gives a paragraph without lines one pass, in which it takes the
        // height of one line.
        while (next < lines.size() || (lines.empty() && first_part)) {
            // Only one line has to fit for the paragraph to start here; the rest may run on. C++17
            // evaluates the right side first, so y_ is read after any page turn inside open.
            if (first_part) y_ += open(st.space_before, st.leading, true);
            // The cast rounds down to whole lines: a room of 50 with a leading of 12 gives 4. A
            // paragraph of 7 lines then puts 4 here and 3 on the next page.
            std::size_t fit = static_cast<std::size_t>(std::max(0.0, (room() + 1e-6) / st.leading));
            if (fit == 0 && !empty_) {
                new_page();
                continue;
            }
            // No line fits even on an empty page, so the leading is larger than the page's inner
            // height. One line is then drawn all the same, cut off at the frame, so that the loop
            // moves forward.
            const bool clipped = fit == 0;
            fit = std::max<std::size_t>(fit, 1);
            const std::size_t count = lines.empty() ? 0 : std::min(fit, lines.size() - next);
            const double h = st.leading * static_cast<double>(std::max<std::size_t>(count, 1));
            TraceItem item = traced("paragraph", QRectF(G::inner_left + st.left_indent, y_, width, h));
            item.clipped = clipped;
            if (st.band) {
                item.band = QRectF(G::inner_left + st.left_indent - st.pad_left, y_ - st.pad_top,
                                   width + st.pad_left + st.pad_right, h + st.pad_top + st.pad_bottom);
                p_.fillRect(dev(k_, item.band), *st.band);
            }
            p_.save();
            p_.setPen(st.colour);
            // The clip spans the full page width, as only the height is to be cut.
            if (clipped) p_.setClipRect(dev(k_, QRectF(0, G::inner_top, G::page_w, G::inner_height)));
            for (std::size_t i = 0; i < count; ++i) {
                const QTextLine& line = lines[next + i];
                const double ascent = line.ascent() / k_, descent = line.descent() / k_;
                const double top = y_ + st.leading * static_cast<double>(i);
                // Centres the glyphs' height within the leading: with a leading of 12, an ascent
                // of 8 and a descent of 2, 1 is left above and the baseline lies 9 below the
                // line's top.
                const double baseline = top + (st.leading - (ascent + descent)) / 2 + ascent;
                line.draw(&p_, dev(k_, G::inner_left + st.left_indent, baseline - ascent));
                item.texts.push_back(para.text.substr(static_cast<std::size_t>(line.textStart()),
                                                      static_cast<std::size_t>(line.textLength())));
                while (!item.texts.back().empty() && item.texts.back().back() == ' ') item.texts.back().pop_back();
                item.baselines.push_back(baseline);
            }
            p_.restore();
            page().items.push_back(std::move(item));
            y_ += h;
            next += count;
            first_part = false;
            if (lines.empty()) break;
            // The page stays marked as empty until close, so the next part starts at its top
            // without a gap.
            if (next < lines.size()) new_page();
        }
        close(st.space_after);
    }

    void place(const Image& img) {
        QImageReader reader(qs(img.path));
        // Turns the picture as its stored orientation says, so the aspect taken below is that of
        // the upright picture.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            // The report goes on without the picture and says why.
            ParagraphStyle note;
            note.name = "ImageNote";
            note.colour = QColor(80, 80, 80);
            note.space_before = 2;
            note.space_after = 4;
            // The note goes through the paragraph overload, which does its own spacing and page
            // turn; nothing has been added to y_ for the picture yet.
            place(Paragraph{"(" + img.what + " could not be embedded: " + reader.errorString().toStdString() + ")", note});
            return;
        }
        y_ += open(0, img.height, true);
        // A box taller than a whole page cannot be helped by moving, so it is drawn from here and
        // cut off at the frame.
        const bool clipped = img.height > G::inner_height + 1e-6;
        const QRectF box(G::inner_left + (G::inner_width - img.width) / 2, y_, img.width, img.height);
        QRectF fit = box;
        if (picture.width() > 0 && picture.height() > 0) {
            const double aspect = static_cast<double>(picture.width()) / picture.height();
            // A box of 400 x 300 has the ratio 1.33. A square picture is narrower and becomes 300
            // x 300; one with an aspect of 2 is wider and becomes 400 x 200.
            if (box.width() / box.height() > aspect) {
                fit.setWidth(box.height() * aspect);
            } else {
                fit.setHeight(box.width() / aspect);
            }
            // Setting the width or height keeps the top left corner, so the rectangle has to be
            // centred in the box again.
            fit.moveCenter(box.center());
        }
        p_.save();
        if (clipped) p_.setClipRect(dev(k_, QRectF(0, G::inner_top, G::page_w, G::inner_height)));
        p_.drawImage(dev(k_, fit), picture);
        p_.restore();
        TraceItem item = traced("image", box);
        item.picture = fit;
        item.clipped = clipped;
        item.texts.push_back(img.path);
        page().items.push_back(std::move(item));
        // The cursor moves by the box and not by the fitted picture, so the space taken does not
        // depend on the picture's shape.
        y_ += img.height;
        close(0);
    }

    // With 5 rows, -1 becomes 4, the last one. An index too far back stays negative and is cut off
    // by the loops in looks.
    static int resolve(int i, int n) { return i < 0 ? n + i : i; }

    // Works out the look of each cell before anything is measured, as paddings and font sizes
    // decide the row heights. A later command overwrites what an earlier one set for the same
    // cell.
    std::vector<std::vector<CellLook>> looks(const Table& t) const {
        const int nr = static_cast<int>(t.rows.size());
        const int nc = static_cast<int>(t.col_widths.size());
        std::vector<std::vector<CellLook>> out(static_cast<std::size_t>(nr), std::vector<CellLook>(static_cast<std::size_t>(nc)));
        for (const TableCommand& c : t.style) {
            const int c0 = resolve(c.cells.c0, nc), c1 = resolve(c.cells.c1, nc);
            const int r0 = resolve(c.cells.r0, nr), r1 = resolve(c.cells.r1, nr);
            for (int r = std::max(r0, 0); r <= std::min(r1, nr - 1); ++r) {
                for (int col = std::max(c0, 0); col <= std::min(c1, nc - 1); ++col) {
                    CellLook& l = out[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
                    using K = TableCommand::Kind;
                    switch (c.kind) {
                        // at() throws std::out_of_range when the command brings no colour, as it
                        // does for the text colour below.
                        case K::Background: l.fill = c.colours.at(0); break;
                        case K::TextColour: l.text = c.colours.at(0); break;
                        case K::FontBold: l.bold = c.flag; break;
                        case K::FontSize: l.size = c.value; break;
                        case K::RowBackgrounds:
                            // Counted from the range's first row: for a range from row 1 with two
                            // colours, rows 1 and 3 get the first and row 2 the second. Without
                            // colours the fill stays as it was.
                            if (!c.colours.empty())
                                l.fill = c.colours[static_cast<std::size_t>(r - r0) % c.colours.size()];
                            break;
                        case K::Grid:
                            l.grid = c.value;
                            l.grid_colour = c.colours.empty() ? QColor(Qt::black) : c.colours[0];
                            break;
                        case K::LeftPadding: l.pad_l = c.value; break;
                        case K::RightPadding: l.pad_r = c.value; break;
                        case K::TopPadding: l.pad_t = c.value; break;
                        case K::BottomPadding: l.pad_b = c.value; break;
                        case K::Alignment: l.align = c.align; break;
                    }
                }
            }
        }
        return out;
    }

    // A cell's text in the lines its column holds, broken at words (anywhere in a word
    // longer than the column), so a long note stays on the page. A text of more lines than a
    // page holds under the table's header keeps those and ends in an ellipsis: rows are never
    // split.
    std::vector<std::string> cell_lines(const Table& t, const CellLook& l, std::size_t c, const std::string& text) const {
        // Both row_height and draw_row call this with the same look, so the height reserved and
        // the lines drawn agree.
        if (text.empty()) return {};
        const double w = c < t.col_widths.size() ? t.col_widths[c] - l.pad_l - l.pad_r : 0.0;
        const QFont font = report_font(l.bold, l.size, p_.device());
        // A text that fits takes this short way, and so does one whose column leaves no width
        // after the paddings, since there is nothing to wrap it to.
        if (!(w > 0) || QFontMetricsF(font, p_.device()).horizontalAdvance(qs(text)) / k_ <= w) return {text};
        const QString whole = qs(text);
        QTextLayout layout(whole, font, p_.device());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        // Room for the header rows drawn again above it (two leadings each, padding included).
        const double header = 2.0 * t.leading * std::max(0, t.repeat_rows);
        const auto most = static_cast<std::size_t>(
            std::max(1.0, std::floor((G::inner_height - header - l.pad_t - l.pad_b) / t.leading)));
        std::vector<std::string> out;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w * k_);
            // Getting here with a full list means at least one more line exists, so the last one
            // kept takes the ellipsis. The limit is never below 1, so there is a last line.
            if (out.size() == most) {
                out.back() += "\u2026";
                break;
            }
            out.push_back(whole.mid(line.textStart(), line.textLength()).trimmed().toStdString());
        }
        layout.endLayout();
        return out;
    }

    // The tallest cell sets the height. The look has one entry per column width, so cells beyond
    // the last column count for nothing, and a missing or empty cell counts as one line.
    double row_height(const Table& t, int r, const std::vector<CellLook>& row) const {
        const auto& cells = t.rows[static_cast<std::size_t>(r)];
        double h = 0;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const CellLook& l = row[c];
            const std::size_t n = std::max<std::size_t>(1, c < cells.size() ? cell_lines(t, l, c, cells[c]).size() : 0);
            h = std::max(h, l.pad_t + t.leading * static_cast<double>(n) + l.pad_b);
        }
        // A table without columns still gives each row one leading.
        return row.empty() ? t.leading : h;
    }

    void draw_row(const Table& t, const std::vector<CellLook>& look, int r, double x0, double top, double h,
                  TraceItem& item) {
        const auto& cells = t.rows[static_cast<std::size_t>(r)];
        double x = x0;
        for (std::size_t c = 0; c < t.col_widths.size(); ++c) {
            const CellLook& l = look[c];
            const double w = t.col_widths[c];
            const QRectF cell(x, top, w, h);
            // The fill is drawn before the text, as it would cover it otherwise.
            if (l.fill) p_.fillRect(dev(k_, cell), *l.fill);
            const std::string text = c < cells.size() ? cells[c] : std::string();
            if (!text.empty()) {
                const QFont font = report_font(l.bold, l.size, p_.device());
                const QFontMetricsF fm(font, p_.device());
                const double descent = fm.descent() / k_;
                const std::vector<std::string> lines = cell_lines(t, l, c, text);
                p_.setFont(font);
                p_.setPen(l.text);
                // One line sits on the row's foot as it always has; a wrapped cell's lines
                // run down from the row's top.
                double base = lines.size() == 1 ? top + h - l.pad_b - descent : top + l.pad_t + t.leading - descent;
                // With a row top at 100, paddings of 3, a leading of 12 and a descent of 2, three
                // wrapped lines make a row of 42 and have baselines at 113, 125 and 137. A single
                // line in the same row sits at 137, level with the last of them.
                for (const std::string& line : lines) {
                    const double adv = fm.horizontalAdvance(qs(line)) / k_;
                    double tx = x + l.pad_l;
                    if (l.align == Align::Centre) tx = x + l.pad_l + (w - l.pad_l - l.pad_r - adv) / 2;
                    if (l.align == Align::Right) tx = x + w - l.pad_r - adv;
                    p_.drawText(dev(k_, tx, base), qs(line));
                    item.line_boxes.emplace_back(tx, base - fm.ascent() / k_, adv, (fm.ascent() + descent * k_) / k_);
                    item.lines.push_back(line);
                    base += t.leading;
                }
            }
            // Holds the full text, also for an empty cell, while lines holds it as wrapped.
            item.texts.push_back(text);
            x += w;
        }
        item.rows.push_back(r);
        // The first column's fill stands for the row; an invalid colour means there is none.
        item.row_fills.push_back(look.empty() || !look[0].fill ? QColor() : *look[0].fill);
        // The grid after the fills, so no fill covers a line.
        x = x0;
        for (std::size_t c = 0; c < t.col_widths.size(); ++c) {
            const CellLook& l = look[c];
            if (l.grid > 0) {
                QPen pen(l.grid_colour);
                pen.setWidthF(l.grid * k_);
                p_.setPen(pen);
                p_.setBrush(Qt::NoBrush);
                p_.drawRect(dev(k_, QRectF(x, top, t.col_widths[c], h)));
            }
            x += t.col_widths[c];
        }
    }

    // Measures all the rows first, then fills page after page. r is the next row to draw, and a
    // pass either draws rows or moves to a new page.
    void place(const Table& t) {
        const int nr = static_cast<int>(t.rows.size());
        if (nr == 0) return;
        const auto look = looks(t);
        std::vector<double> heights;
        for (int r = 0; r < nr; ++r) heights.push_back(row_height(t, r, look[static_cast<std::size_t>(r)]));
        const int head = std::clamp(t.repeat_rows, 0, nr);
        double head_h = 0;
        for (int r = 0; r < head; ++r) head_h += heights[static_cast<std::size_t>(r)];
        double table_w = 0;
        for (double w : t.col_widths) table_w += w;
        const double x0 = G::inner_left + (G::inner_width - table_w) / 2;

        const int opening = opening_rows(t);
        double first_h = 0;
        for (int r = 0; r < opening; ++r) first_h += heights[static_cast<std::size_t>(r)];
        // The table moves as a whole when its opening rows do not fit here, which keeps a header
        // from standing alone at the foot of a page.
        y_ += open(0, first_h, true);
        int r = 0;
        while (r < nr) {
            // The rows that fit here: the header again on a continuation, then at least one
            // body row on an empty page, so the layout always ends.
            double y = r > 0 ? y_ + head_h : y_;
            int end = r;
            bool placed_body = false;
            while (end < nr) {
                const double h = heights[static_cast<std::size_t>(end)];
                const bool must = end < head || !placed_body;
                // The header rows and the first body row are accepted on an empty page even if
                // they are too tall; on a page that holds something they are not, and the table
                // moves on.
                if (y + h > G::inner_bottom + 1e-6 && !(must && empty_)) break;
                y += h;
                if (end >= head) placed_body = true;
                ++end;
            }
            // A break leaves kKeepRows body rows on both sides: rows move on to the next
            // page, or the whole table does when this page cannot keep enough of it.
            if (end < nr && nr - end < kKeepRows) {
                const int moved = kKeepRows - (nr - end);
                // With 10 rows, one of them the header, and room for 9, a single row would be left
                // over. One more moves with it: 9 - 1 - 1 = 7 body rows stay, at least 2, so the
                // page ends after row 7 and the next one gets rows 8 and 9.
                if (end - moved - std::max(r, head) >= kKeepRows) {
                    end -= moved;
                } else if (r == 0 && !empty_) {
                    // Too few rows would stay, so none is drawn here and the check below starts
                    // the table on a new page. This is done only before the first row is drawn.
                    end = r;
                }
            }
            if (end == r && !empty_) {
                new_page();
                continue;
            }
            TraceItem item = traced("table", QRectF(x0, y_, table_w, 0));
            const double start = y_;
            p_.save();
            // Only a continuation draws the header again; on the first page the header rows are
            // part of the normal run of rows.
            if (r > 0) {
                for (int h = 0; h < head; ++h) {
                    draw_row(t, look[static_cast<std::size_t>(h)], h, x0, y_, heights[static_cast<std::size_t>(h)], item);
                    y_ += heights[static_cast<std::size_t>(h)];
                }
            }
            for (; r < end; ++r) {
                const double h = heights[static_cast<std::size_t>(r)];
                draw_row(t, look[static_cast<std::size_t>(r)], r, x0, y_, h, item);
                y_ += h;
            }
            p_.restore();
            item.rect.setHeight(y_ - start);
            item.clipped = y_ > G::inner_bottom + 1e-6;
            page().items.push_back(std::move(item));
            // Set before the page turn below, since this page now holds part of the table;
            // new_page marks the next one as empty again.
            empty_ = false;
            if (r < nr) new_page();
        }
        close(0);
    }
};

}  // namespace

PageCanvas::PageCanvas(QPainter& painter, double scale, TracePage& trace, int page_number)
    : painter_(painter), scale_(scale), trace_(trace), page_number_(page_number) {}

// Takes the baseline from the foot of the page, while the painter counts down from the top: on a
// page 842 high, 30 becomes 812. The text goes into the page's trace as well.
void PageCanvas::draw_string(double x, double baseline_from_bottom, const std::string& text, bool bold, double size,
                             const QColor& colour) {
    const QFont font = report_font(bold, size, painter_.device());
    const QFontMetricsF fm(font, painter_.device());
    const double adv = fm.horizontalAdvance(qs(text)) / scale_;
    const double baseline = G::page_h - baseline_from_bottom;
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(dev(scale_, x, baseline), qs(text));
    TraceItem item = traced("footer", QRectF(x, baseline - size, adv, size));
    item.texts.push_back(text);
    item.baselines.push_back(baseline);
    trace_.items.push_back(std::move(item));
}

void PageCanvas::draw_right_string(double x, double baseline_from_bottom, const std::string& text, bool bold,
                                   double size, const QColor& colour) {
    const QFont font = report_font(bold, size, painter_.device());
    // Here x is the right edge: a text 40 wide that ends at 500 starts at 460. The font must be
    // the one draw_string builds, or the edge would be off.
    const double adv = QFontMetricsF(font, painter_.device()).horizontalAdvance(qs(text)) / scale_;
    draw_string(x - adv, baseline_from_bottom, text, bold, size, colour);
}

LayoutTrace render_story(QPainter& painter, const Story& story, const PageHook& hook) {
    Layouter layouter(painter, hook);
    layouter.run(story);
    return layouter.take();
}

// Makes the whole document in memory, so a failure half way leaves no partly written file.
RenderedPdf render_pdf(const Story& story, const PageHook& hook, const std::string& title) {
    QByteArray data;
    LayoutTrace trace;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Without margins the painter's origin is the corner of the paper, from which the layout's
        // coordinates count.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        // Must come before the painter starts, because the Layouter takes its scale from the
        // device's resolution.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Quorvel"));
        if (!title.empty()) writer.setTitle(qs(title));
        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("the PDF writer could not be started");
        try {
            trace = render_story(painter, story, hook);
        } catch (...) {
            // Ends the painting while the writer and its buffer still exist, then passes the error
            // on.
            painter.end();
            throw;
        }
        // Ending the painter completes the PDF, and the block's end closes the writer and buffer,
        // so data is read only when it is whole.
        painter.end();
    }
    return {std::string(data.constData(), static_cast<std::size_t>(data.size())), std::move(trace)};
}

LayoutTrace write_pdf(const std::string& path, const Story& story, const PageHook& hook, const std::string& title) {
    RenderedPdf pdf = render_pdf(story, hook, title);
    int error = 0;
    // The file is touched only after rendering has succeeded. When no error number is given, the
    // message falls back to a general input/output error.
    if (!infra::replace_file(path, pdf.bytes, &error))
        throw std::runtime_error(path + ": " + std::strerror(error != 0 ? error : EIO));
    // A member of a local object is not moved by a plain return, so the move is written out to
    // avoid copying the trace.
    return std::move(pdf.trace);
}

}  // namespace pdf
