#pragma once
// A text in a rounded box placed a fixed distance in points from an anchor given in data
// coordinates, with an arrow from the box to the anchor. Drawn above the data and legends.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include "app/plot/qcp.hpp"

namespace plot {

class Annotation : public QCPAbstractItem {
    Q_OBJECT
public:
    Annotation(QCustomPlot* plot, QCPAxis* x, QCPAxis* y, double px_per_pt);

    QCPItemPosition* const anchor;

    void set_text(const QString& text) { text_ = text; }
    QString text() const { return text_; }
    // Right and up from the anchor to the text's lower-left corner, in points.
    void set_offset_pt(QPointF offset) { offset_pt_ = offset; }
    void set_font_pt(double size_pt);
    // `pad` is the box's margin around the text in units of the font size.
    void set_box(const QColor& face, const QColor& edge, double edge_pt, double alpha, double pad);
    void set_arrow(const QColor& color, double width_pt);
    // The box as last drawn, in widget pixels (empty before the first draw).
    QRectF box_rect() const { return box_; }

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    double px_per_pt_;
    QString text_;
    QPointF offset_pt_;
    QFont font_;
    double font_pt_ = 9.0;
    QColor face_ = Qt::white, edge_ = Qt::black, arrow_ = Qt::gray;
    double edge_pt_ = 1.0, alpha_ = 1.0, pad_ = 0.4, arrow_pt_ = 1.0;
    mutable QRectF box_;
};

}  // namespace plot
