#pragma once
// Lays a story out on A4 pages and paints it with QPainter on a QPdfWriter: 20 mm margins,
// one frame inside them with 6 pt of padding, and a page hook that draws on every page.
//
// Rules: the gap between two elements is the larger of the first's space after and the
// second's space before, and the space before is dropped at a page top; paragraphs wrap
// with QTextLayout and split between lines; table rows never split, a table breaks only
// where two body rows stay on each side, and the header rows repeat on every continuation
// page; tables and images are centred on the frame's inner width, also when wider; an
// image that does not fit goes to the next page, one that cannot be read is replaced by a
// note saying so; a heading (keep_with_next) goes to the next page unless the start of
// what follows it fits under it (of a table, its header and two rows); an element taller
// than an empty frame is drawn clipped on a fresh page, so the layout always ends.
//
// The layout returns a trace of what it placed, page by page, in points measured from the
// page's top-left corner.
#include <QRectF>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/pdf/elements.hpp"

class QPainter;

namespace pdf {

struct Geometry {
    static constexpr double page_w = 210.0 * kPtPerMm;
    static constexpr double page_h = 297.0 * kPtPerMm;
    static constexpr double margin = 20.0 * kPtPerMm;
    static constexpr double padding = 6.0;
    static constexpr double inner_left = margin + padding;
    static constexpr double inner_top = margin + padding;
    static constexpr double inner_width = page_w - 2 * (margin + padding);
    static constexpr double inner_bottom = page_h - margin - padding;
    static constexpr double inner_height = inner_bottom - inner_top;
};

struct TraceItem {
    std::string kind;  // "paragraph", "spacer", "rule", "image", "table", "footer"
    QRectF rect;       // what the element takes; a footer's rect is its text's
    std::vector<std::string> texts;  // a paragraph's lines, a table's cells row by row, a footer's text
    std::vector<double> baselines;   // of the lines (paragraphs, footers)
    std::vector<QRectF> line_boxes;  // a table's drawn lines of text, each as wide as its text
    std::vector<std::string> lines;  // and their texts
    std::vector<QColor> row_fills;   // a table's row backgrounds on this page
    std::vector<int> rows;           // a table's row indices on this page (headers included)
    QRectF band;                     // a paragraph's background band, when it has one
    QRectF picture;                  // where an image's picture went inside its box
    bool clipped = false;            // drawn clipped to the frame: taller than a page
};

struct TracePage {
    std::vector<TraceItem> items;
};

struct LayoutTrace {
    std::vector<TracePage> pages;
};

// What the page hook draws on: texts at a baseline given from the page's bottom edge.
class PageCanvas {
public:
    PageCanvas(QPainter& painter, double scale, TracePage& trace, int page_number);
    int page_number() const { return page_number_; }
    void draw_string(double x, double baseline_from_bottom, const std::string& text, bool bold, double size,
                     const QColor& colour);
    // Ends at x.
    void draw_right_string(double x, double baseline_from_bottom, const std::string& text, bool bold,
                           double size, const QColor& colour);

private:
    QPainter& painter_;
    double scale_;
    TracePage& trace_;
    int page_number_;
};

using PageHook = std::function<void(PageCanvas&)>;

// Lays `story` out on the painter's device (a QPdfWriter whose pages are A4 without
// margins) and paints it.
LayoutTrace render_story(QPainter& painter, const Story& story, const PageHook& hook);

// Lays `story` out into a PDF held in memory and returns its bytes with the trace.
struct RenderedPdf {
    std::string bytes;
    LayoutTrace trace;
};
RenderedPdf render_pdf(const Story& story, const PageHook& hook, const std::string& title = {});

// Writes the PDF to `path` through a sibling temporary file renamed over it, so a failure
// leaves an existing file as it was. Throws std::runtime_error with the system's text.
LayoutTrace write_pdf(const std::string& path, const Story& story, const PageHook& hook,
                      const std::string& title = {});

}  // namespace pdf
