#pragma once
// Drawing pieces shared by the picture generators: the material colours and the paths of
// a cross-section drawn about a centre `c` (angles in degrees, counter-clockwise on screen).
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace sketch {

inline const QColor kSteel(150, 160, 172);
inline const QColor kCopper(200, 121, 58);
inline const QColor kNorth(208, 69, 59);
inline const QColor kSouth(59, 111, 208);
inline const QColor kBar(225, 190, 90);
inline const QColor kShaft(80, 80, 88);

inline QPainterPath disc(QPointF c, double r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

inline QPainterPath ring(QPointF c, double ro, double ri) { return disc(c, ro).subtracted(disc(c, ri)); }

// A w x (r1 - r0) rectangle, or a len x thick one centred at radius r, turned to the ray at
// `deg` about c.
inline QPainterPath turned_rect(QPointF c, double deg, const QRectF& r) {
    QPainterPath p;
    p.addRect(r);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(-deg);
    return t.map(p);
}

// A rectangle centred on the ray at `deg`, spanning radii r0..r1 with width w.
inline QPainterPath radial_rect(QPointF c, double deg, double r0, double r1, double w) {
    return turned_rect(c, deg, QRectF(r0, -w / 2, r1 - r0, w));
}

// A rectangle whose long side is tangential, centred at radius r on the ray at `deg`.
inline QPainterPath tangential_rect(QPointF c, double deg, double r, double len, double thick) {
    return turned_rect(c, deg, QRectF(r - thick / 2, -len / 2, thick, len));
}

inline QPainterPath sector(QPointF c, double r0, double r1, double deg0, double span) {
    QPainterPath p;
    p.arcMoveTo(QRectF(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1), deg0);
    p.arcTo(QRectF(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1), deg0, span);
    p.arcTo(QRectF(c.x() - r0, c.y() - r0, 2 * r0, 2 * r0), deg0 + span, -span);
    p.closeSubpath();
    return p;
}

inline void fill(QPainter& p, const QPainterPath& path, const QColor& colour) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(colour);
    p.drawPath(path);
}

inline QColor pole(int i) { return i % 2 ? kSouth : kNorth; }

}  // namespace sketch
