#pragma once
// A rectangle given in data units, drawn with rounded corners a pad outside it (a schematic's
// box), face and edge colours of its own.
#include <QColor>
#include "app/plot/qcp.hpp"

namespace plot {

class RoundBox : public QCPAbstractItem {
    Q_OBJECT
public:
    // Lower-left corner (x, y), width and height, the pad (also the corner radius), all in
    // data units of the axes; the edge width in pixels.
    RoundBox(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis, double x, double y, double w, double h, double pad);
    void set_colors(const QColor& face, const QColor& edge, double edge_px);

    QRectF data_rect() const { return {x_, y_, w_, h_}; }
    QColor face() const { return face_; }
    QColor edge() const { return edge_; }
    // The drawn outline (pad included) in widget pixels.
    QRectF pixel_rect() const;

    double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QCPAxis* xa_;
    QCPAxis* ya_;
    double x_, y_, w_, h_, pad_;
    QColor face_ = Qt::white, edge_ = Qt::black;
    double edge_px_ = 1.0;
};

}  // namespace plot
