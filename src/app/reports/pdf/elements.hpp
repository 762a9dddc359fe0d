#pragma once
// The elements a report is laid out from, in points (1 pt = 1/72 inch) unless a name says
// mm. Paragraph texts are plain text: no markup is read.
#include <QColor>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pdf {

constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double mm(double v) { return v * kPtPerMm; }

enum class Align { Left, Centre, Right };

struct ParagraphStyle {
    std::string name;
    bool bold = false;  // "Helvetica-Bold" when true, "Helvetica" when false
    double size = 9;
    double leading = 12;
    QColor colour = Qt::black;
    Align align = Align::Left;
    double left_indent = 0;
    double space_before = 0;
    double space_after = 0;
    // A heading: it goes to the next page rather than end a page without what follows it.
    bool keep_with_next = false;
    // A filled rectangle behind the paragraph's lines, grown by the paddings; it moves nothing.
    std::optional<QColor> band;
    double pad_top = 0, pad_bottom = 0, pad_left = 0, pad_right = 0;
};

struct Paragraph {
    std::string text;
    ParagraphStyle style;
};

struct Spacer {
    double height_mm = 0;
};

// A horizontal line across `width_fraction` of the frame's inner width.
struct HRule {
    double thickness = 1;
    QColor colour = Qt::black;
    double width_fraction = 1.0;
    double space_before = 1;
    double space_after = 4;
};

struct PageBreak {};

// A picture in a box of w x h points, centred on the frame; the picture is fitted inside
// the box with its aspect kept. The file is read when the story is laid out; one that cannot
// be read becomes the paragraph "(<what> could not be embedded: <reason>)".
struct Image {
    std::string path;
    double width = 0;
    double height = 0;
    std::string what = "Image";
};

// A cell range from (c0, r0) to (c1, r1); negative indices count back from the last.
struct CellRange {
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
};

struct TableCommand {
    enum class Kind {
        Background,      // colours[0]
        TextColour,      // colours[0]
        FontBold,        // flag
        FontSize,        // value
        RowBackgrounds,  // colours, cycled by row index within the range
        Grid,            // value (line width), colours[0]
        LeftPadding,
        RightPadding,
        TopPadding,
        BottomPadding,
        Alignment,  // align
    };
    Kind kind;
    CellRange cells;
    std::vector<QColor> colours;
    double value = 0;
    bool flag = false;
    Align align = Align::Left;
};

// Rows of cells, a cell's text wrapped within its column; the first `repeat_rows` rows are
// drawn again at the top of every page the table runs onto. Rows are never split.
struct Table {
    std::vector<std::vector<std::string>> rows;
    std::vector<double> col_widths;
    std::vector<TableCommand> style;
    int repeat_rows = 1;
    double leading = 12;
};

using Element = std::variant<Paragraph, Spacer, HRule, PageBreak, Image, Table>;
using Story = std::vector<Element>;

}  // namespace pdf
