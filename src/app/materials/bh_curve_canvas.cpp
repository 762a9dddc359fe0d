/*
 * Turns one material record into a single child widget, with the constructor doing the work from
 * start to end. It takes type, name and bh_data from the record with a fallback for each, filters
 * the rows through numeric_points, and leaves by one of three exits: a note, a table or a plot.
 * The plot path sorts a copy of the points by H, fits the axes to the curve, and for a type other
 * than steel adds zero lines and marks whose values come through mark_value. The record itself is
 * not kept, so a changed record needs a new widget.
 */
#include "app/materials/bh_curve_canvas.hpp"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include "app/plot/qcp.hpp"
#include <utility>
#include <vector>

#include "app/materials/material_text.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace {

// Same order as a row of bh_data: B first, H second. The plot swaps them, with H on the x axis.
struct Point {
    double b, h;
};

// Points that are pairs of numbers; anything else (a hand-edited file) is skipped with a
// log line.
std::vector<Point> numeric_points(const Json& bh) {
    // Keeps the order of the record: [[0.5, 100], ["x", 200], [1.0, 300]] gives (0.5, 100) and
    // (1.0, 300) and one log line.
    std::vector<Point> out;
    for (const Json& row : bh) {
        if (row.is_array() && row.size() == 2 && row[0].is_number() && row[1].is_number()) {
            out.push_back({row[0].get<double>(), row[1].get<double>()});
            continue;
        }
        infra::get_logger("materials").warning("[Materials] B-H point skipped, not two numbers: " +
                                               infra::quoted_excerpt(row));
    }
    return out;
}

// A record value that must be a plain number for a mark; none when absent, null or zero.
// A value of any other kind ends the marks.
struct NotANumber {};
// Needs mat to be an object, which holds for the caller because a record that is none has already
// ended in the note. False and an empty string count as absent, like null and 0; true, or a string
// such as "1.2", throws.
std::optional<double> mark_value(const Json& mat, const char* key) {
    if (!mat.contains(key) || mat[key].is_null()) return std::nullopt;
    const Json& v = mat[key];
    if (v.is_boolean()) {
        if (!v.get<bool>()) return std::nullopt;
        throw NotANumber{};
    }
    if (v.is_string() && v.get<std::string>().empty()) return std::nullopt;
    if (!v.is_number()) throw NotANumber{};
    const double d = v.get<double>();
    if (d == 0.0) return std::nullopt;
    return d;
}

}  // namespace

BHCurveCanvas::BHCurveCanvas(const Json& mat, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The fallback is a named local so that bh can refer to it for the whole constructor.
    const Json empty = Json::array();
    const Json& bh = mat.is_object() && mat.contains("bh_data") && mat["bh_data"].is_array() ? mat["bh_data"] : empty;
    const std::string type =
        mat.is_object() && mat.contains("type") && mat["type"].is_string() ? mat["type"].get<std::string>() : "steel";
    const QString name = mat.is_object() && mat.contains("name") && mat["name"].is_string()
                             ? QString::fromStdString(mat["name"].get<std::string>())
                             : QString();

    // bh is empty here for a record that is no object, one without bh_data and one whose bh_data
    // is no array, so these cases end in the note too.
    if (bh.empty()) {
        auto* note = new QLabel("No B-H curve data available for this material.");
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet("color: #888; font-style: italic;");
        layout->addWidget(note);
        return;
    }
    const std::vector<Point> points = numeric_points(bh);

    if (!plotting_available()) {
        auto* table = new QTableWidget(int(points.size()), 2);
        table->setHorizontalHeaderLabels({"B (T)", "H (A/m)"});
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->verticalHeader()->setVisible(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setAlternatingRowColors(true);
        // Rows follow the order of the record; the sort by H further down is for the plot only.
        for (int r = 0; r < int(points.size()); ++r) {
            table->setItem(r, 0, new QTableWidgetItem(material_text::general(points[r].b, 6)));
            table->setItem(r, 1, new QTableWidgetItem(material_text::general(points[r].h, 6)));
        }
        layout->addWidget(table);
        return;
    }

    // A widget may have no screen to ask; 96 dots per inch then stands in, so the sizes below stay
    // defined.
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    auto pt_font = [dpi](double pt, bool bold = false) {
        QFont f;
        // Converts points to pixels: 10 pt at 96 dpi is 13.33, rounded to 13. The lower bound of 1
        // is there because Qt accepts only pixel sizes above zero.
        f.setPixelSize(std::max(1, int(std::lround(pt * dpi / 72.0))));
        f.setBold(bold);
        return f;
    };
    const double px_per_pt = dpi / 72.0;

    // Created without a parent; the layout takes ownership when the plot is added on the last
    // line.
    auto* plot = new QCustomPlot;
    plot->resize(int(5 * dpi), int(3.5 * dpi));
    plot->setMinimumHeight(280);
    plot->setBackground(Qt::white);

    std::vector<Point> sorted = points;
    // Stable, so points with equal H keep their order from the record: (B, H) of (0.5, 100), (0.4,
    // 50), (0.6, 100) becomes B = 0.4, 0.5, 0.6.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.h < b.h; });
    QVector<double> xs, ys;
    for (const Point& p : sorted) {
        xs << p.h;
        ys << p.b;
    }

    // Only the exact text "steel" selects the magnetisation look; another type gets the other
    // colour and title, the zero lines and the marks.
    const bool steel = type == "steel";
    QCPGraph* curve = plot->addGraph();
    curve->setName(name);
    curve->setPen(QPen(QColor(steel ? "#1f77b4" : "#d62728"), 2));
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 3 * px_per_pt));
    // Data kept in the given order: H may repeat, which a sorted container would reorder.
    curve->setData(xs, ys, true);

    plot->xAxis->setLabel("H  (A/m)");
    plot->yAxis->setLabel("B  (T)");
    plot->xAxis->setLabelFont(pt_font(10));
    plot->yAxis->setLabelFont(pt_font(10));
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        QPen grid(QColor(0, 0, 0, 128), 1, Qt::DashLine);
        axis->grid()->setPen(grid);
        axis->grid()->setVisible(true);
    }
    // The new row 0 pushes the axes down to row 1 and frees cell (0, 0) for the title.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0,
        new QCPTextElement(plot, (steel ? "B-H Curve — " : "Demagnetisation Curve — ") + name, pt_font(11, true)));

    // Runs before the marks are made, so the ranges fit the curve alone; the steel branch then
    // moves just the lower ends to 0.
    plot->rescaleAxes();
    if (steel) {
        plot->xAxis->setRangeLower(0);
        plot->yAxis->setRangeLower(0);
    } else {
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            // Runs without end through its two points, so (0, 0) and (1, 0) are enough for the
            // whole H axis. The plot owns its items, hence no delete.
            auto* zero = new QCPItemStraightLine(plot);
            zero->setPen(QPen(Qt::black, 0.8 * px_per_pt));
            if (o == Qt::Horizontal) {
                zero->point1->setCoords(0, 0);
                zero->point2->setCoords(1, 0);
            } else {
                zero->point1->setCoords(0, 0);
                zero->point2->setCoords(0, 1);
            }
        }
        // Draws an arrow to (x, y) in axis units with its text beside it. Pixel y grows downward,
        // so at 96 dpi the offset (30, 15) puts the text 40 px right and 20 px below the point,
        // while a negative dy puts it above.
        auto mark = [&](double x, double y, const QString& text, double dx_pt, double dy_pt) {
            auto* arrow = new QCPItemLine(plot);
            arrow->setPen(QPen(QColor("gray")));
            arrow->end->setCoords(x, y);
            arrow->setHead(QCPLineEnding::esSpikeArrow);
            // The text sits at an offset in points from the marked point, whatever the
            // axis ranges: pixel coordinates relative to the arrow's end.
            auto* label = new QCPItemText(plot);
            label->setText(text);
            label->setColor(QColor("#333"));
            label->setFont(pt_font(8));
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->position->setType(QCPItemPosition::ptAbsolute);
            label->position->setParentAnchor(arrow->end);
            label->position->setCoords(dx_pt * px_per_pt, dy_pt * px_per_pt);
            // Ties the tail to the text, so the arrow follows when the label moves with the marked
            // point.
            arrow->start->setParentAnchor(label->left);
            return label;
        };
        // The order matters: a value that throws leaves the earlier marks in place and drops the
        // later ones. With Br = 1.2 and Hc = "x", the Br mark is drawn and Hcj is not looked at.
        try {
            if (auto br = mark_value(mat, "Br"))
                mark(0.0, *br, "Br = " + QString::asprintf("%.3f", *br) + " T", 30, 15);
            if (auto hc = mark_value(mat, "Hc"))
                mark(-*hc, 0.0, "Hcb = " + QString::asprintf("%.0f", *hc) + " A/m", 10, -20);
            if (auto hcj = mark_value(mat, "Hcj")) {
                QCPGraph* line = plot->addGraph();
                line->setName("Hcj = " + QString::asprintf("%.0f", *hcj) + " A/m");
                QPen pen(QColor("#ff7f0e"), 1, Qt::DotLine);
                line->setPen(pen);
                // The Hcj line spans the y range the curve was fitted to, so it reaches from the
                // bottom to the top of the plot without stretching it.
                const QCPRange yr = plot->yAxis->range();
                line->setData(QVector<double>{-*hcj, -*hcj}, QVector<double>{yr.lower, yr.upper}, true);
                // Only x is fitted again, since -Hcj may lie left of the curve and would otherwise
                // be out of view.
                plot->xAxis->rescale();
                plot->legend->setVisible(true);
                plot->legend->setFont(pt_font(8));
            }
        } catch (const NotANumber&) {
            // A hand-edited value that is no number: the marks stop here.
        }
    }
    layout->addWidget(plot);
}
