#pragma once
// A scatter of circles, each with its own diameter (pixels) and fill colour, drawn in the
// given order over a common edge pen.
#include <QColor>
#include <QPen>
#include "app/plot/qcp.hpp"
#include <vector>

namespace plot {

class Bubbles : public QCPAbstractPlottable {
    Q_OBJECT
public:
    struct Point {
        double x, y;
        double diameter_px;
        QColor fill;
    };
    Bubbles(QCPAxis* key_axis, QCPAxis* value_axis);

    void set_points(std::vector<Point> points, const QPen& edge);
    const std::vector<Point>& points() const { return points_; }
    const QPen& edge() const { return edge_; }

    double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& found_range, QCP::SignDomain in_sign_domain = QCP::sdBoth,
                           const QCPRange& in_key_range = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    QCPRange range(bool keys, bool& found) const;
    std::vector<Point> points_;
    QPen edge_;
};

}  // namespace plot
