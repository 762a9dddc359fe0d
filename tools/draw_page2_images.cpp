// Draws the schematic pictures of the geometry page: each stator with one slot enlarged
// and its dimension names, each rotor with the names of its form fields, and the two
// machines drawn from DXF only. Run it by hand after changing a drawing and commit the
// files it writes:
//   cmake --build build --target draw_page2_images && build/bin/draw_page2_images resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "sketch.hpp"

namespace {

using namespace sketch;

const QColor kInk(30, 30, 30);
// Shared by dimension lines, arrow heads, leaders and their names; kInk is kept for the caption.
const QColor kDim(20, 90, 160);
constexpr int kWidth = 640;
constexpr int kHeight = 420;
const QPointF kC(195, 195);  // centre of the cross-section; the right side holds details

// Angles run counter-clockwise from the right, with y flipped for the page: at(165, 90) is (195,
// 30), the top of a 165 px stator.
QPointF at(double r, double deg, QPointF c = kC) {
    return {c.x() + r * qCos(qDegreesToRadians(deg)), c.y() - r * qSin(qDegreesToRadians(deg))};
}

// A name, placed by `align` against `where` (left, right or centred, always centred
// vertically), never clipped.
void text_at(QPainter& p, QPointF where, const QString& text, Qt::Alignment align = Qt::AlignCenter) {
    // The font is set before measuring, so that the width used for alignment belongs to the 13 px
    // text that is drawn. Font and pen stay changed on return.
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(kDim);
    const QRectF r = p.fontMetrics().boundingRect(text);
    // Centred unless a side is asked for. For a name 60 px wide at x = 385 the text starts at 355
    // centred, at 385 with AlignLeft and at 325 with AlignRight.
    double x = where.x() - r.width() / 2;
    if (align & Qt::AlignLeft) x = where.x();
    if (align & Qt::AlignRight) x = where.x() - r.width();
    // drawText() with a point takes the baseline, not the middle of the text, so the baseline is
    // put about half the ascent below `where`.
    p.drawText(QPointF(x, where.y() + p.fontMetrics().ascent() / 2.0 - 1), text);
}

void arrow_head(QPainter& p, QPointF tip, QPointF from) {
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    // Coinciding points give no direction, and the division below would be by zero.
    if (len < 1e-9) return;
    // u points along the line to the tip and n is square to it, so the head is 7 px long and 6 px
    // wide. From (0, 0) to (10, 0) its rear corners are (3, 3) and (3, -3).
    const QPointF u = d / len, n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - 7 * u + 3 * n);
    head.lineTo(tip - 7 * u - 3 * n);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kDim);
    p.drawPath(head);
}

// A dimension between a and b with arrows at both ends, its name at `label`.
void dimension(QPainter& p, QPointF a, QPointF b, const QString& name, QPointF label,
               Qt::Alignment align = Qt::AlignCenter) {
    p.setPen(QPen(kDim, 1.2));
    // The line has to be drawn before the heads: arrow_head() leaves the painter with no pen.
    // text_at() then sets its own.
    p.drawLine(a, b);
    arrow_head(p, a, b);
    arrow_head(p, b, a);
    text_at(p, label, name, align);
}

// A name with a thin line to the feature it names.
void leader(QPainter& p, QPointF feature, QPointF label, const QString& name, Qt::Alignment align = Qt::AlignLeft) {
    p.setPen(QPen(kDim, 1, Qt::DashLine));
    p.drawLine(feature, label);
    p.setPen(Qt::NoPen);
    p.setBrush(kDim);
    p.drawEllipse(feature, 2.5, 2.5);
    // The name starts 4 px beyond the end of the line, on the side it is aligned to, so the dashes
    // don't run into the text.
    text_at(p, label + QPointF(align & Qt::AlignLeft ? 4 : -4, 0), name, align);
}

void caption(QPainter& p, const QString& text) {
    QFont f = p.font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(kInk);
    // A strip from y 394 to 416. The largest cross-section radius, 175, ends at y 370, so the two
    // don't touch.
    p.drawText(QRectF(0, kHeight - 26, kWidth, 22), Qt::AlignCenter, text);
}

// Diameter arrows across the cross-section, drawn along the ray at `deg`.
void diameter(QPainter& p, double r, double deg, const QString& name, double label_r) {
    // Both ends lie on one line through kC. label_r is measured along `deg` and may exceed r: at
    // 90 degrees, r = 165 with label_r = 175 puts the name 10 px above the rim, and 0 puts it at
    // the centre.
    dimension(p, at(r, deg), at(r, deg + 180), name, at(label_r, deg));
}

// ---- stators --------------------------------------------------------------------------

// Slots of a stator in the cross-section: opening inwards (the rotor turns inside) or
// outwards (the rotor is outside).
void slotted_stator(QPainter& p, double ro, double ri, int n, bool inwards) {
    QPainterPath iron = ring(kC, ro, ri);
    for (int i = 0; i < n; ++i) {
        const double deg = 360.0 * i / n;
        if (inwards) {
            // A slot is two cuts, a 4 px mouth and a wider body that begins where the mouth ends.
            // With ri = 110 they cover 109 to 114 and 114 to 142; starting 1 px inside the bore
            // makes sure the mouth is really open.
            iron = iron.subtracted(radial_rect(kC, deg, ri - 1, ri + 4, 4));
            iron = iron.subtracted(radial_rect(kC, deg, ri + 4, ri + 32, 10));
        } else {
            iron = iron.subtracted(radial_rect(kC, deg, ro - 4, ro + 1, 4));
            iron = iron.subtracted(radial_rect(kC, deg, ro - 32, ro - 4, 9));
        }
    }
    fill(p, iron, kSteel);
    for (int i = 0; i < n; ++i) {
        const double deg = 360.0 * i / n;
        // The copper stays 3 px clear of the mouth and 2 px clear of the slot bottom, and is 2 px
        // narrower than the body, so the slot's shape remains visible around it.
        fill(p, inwards ? radial_rect(kC, deg, ri + 7, ri + 30, 8) : radial_rect(kC, deg, ro - 30, ro - 7, 7), kCopper);
    }
}

// One slot enlarged, its axis vertical and its opening at the top, with the names of its
// six measures and its corner radii. `sfx` follows each name ("" or "_m" / "_a").
void slot_detail(QPainter& p, QPointF top, double scale, const QString& sfx, bool third_radius) {
    // Proportions of the sketch in pixels, not real machine sizes. At scale 1.5 the opening is 15
    // wide and 12 high, and the iron block is 12 + 18 + 105 + 36 = 171 px high.
    const double bs0 = 10 * scale, hs0 = 8 * scale, bs1 = 30 * scale, hs1 = 12 * scale, bs2 = 42 * scale,
                 hs2 = 70 * scale;
    const double x = top.x(), y = top.y();
    // Iron around the slot.
    QPainterPath iron;
    iron.addRect(QRectF(x - bs2 / 2 - 26 * scale, y, bs2 + 52 * scale, hs0 + hs1 + hs2 + 24 * scale));
    QPainterPath slot;
    slot.moveTo(x - bs0 / 2, y - 1);
    slot.lineTo(x - bs0 / 2, y + hs0);
    slot.lineTo(x - bs1 / 2, y + hs0 + hs1);
    slot.lineTo(x - bs2 / 2, y + hs0 + hs1 + hs2);
    // The control point lies 10 * scale below the corners, but a quadratic curve gets just halfway
    // to it, so the bottom bulges by 5 * scale into the 24 * scale of iron beneath.
    slot.quadTo(QPointF(x, y + hs0 + hs1 + hs2 + 10 * scale), QPointF(x + bs2 / 2, y + hs0 + hs1 + hs2));
    slot.lineTo(x + bs1 / 2, y + hs0 + hs1);
    slot.lineTo(x + bs0 / 2, y + hs0);
    slot.lineTo(x + bs0 / 2, y - 1);
    slot.closeSubpath();
    fill(p, iron.subtracted(slot), kSteel);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawPath(slot);

    // The iron ends 26 * scale beyond the slot's widest part, so height arrows at 34 * scale stand
    // 8 * scale outside it. The radius names use the same distance on the right.
    const double left = x - bs2 / 2 - 34 * scale;
    const double y1 = y + hs0, y2 = y1 + hs1, y3 = y2 + hs2;
    dimension(p, {x - bs0 / 2, y - 10}, {x + bs0 / 2, y - 10}, "Bs0" + sfx, {x + bs0 / 2 + 6, y - 12}, Qt::AlignLeft);
    dimension(p, {x - bs1 / 2, y2 + 12}, {x + bs1 / 2, y2 + 12}, "Bs1" + sfx, {x, y2 + 24});
    dimension(p, {x - bs2 / 2, y3 - 14}, {x + bs2 / 2, y3 - 14}, "Bs2" + sfx, {x, y3 - 26});
    // Hs0 and Hs1 are short, so their names are pushed 4 px apart each way. At scale 1 their
    // middles are 10 px apart, too close for 13 px text; the shifts make it 18.
    dimension(p, {left, y}, {left, y1}, "Hs0" + sfx, {left - 6, (y + y1) / 2 - 4}, Qt::AlignRight);
    dimension(p, {left, y1}, {left, y2}, "Hs1" + sfx, {left - 6, (y1 + y2) / 2 + 4}, Qt::AlignRight);
    dimension(p, {left, y2}, {left, y3}, "Hs2" + sfx, {left - 6, (y2 + y3) / 2}, Qt::AlignRight);
    const double right = x + bs2 / 2 + 34 * scale;
    leader(p, {x + bs2 / 2 - 2, y3 + 1}, {right, y3 + 14}, "R1" + sfx);
    leader(p, {x + bs1 / 2, y2}, {right, y2 - 4}, "R2" + sfx);
    // Drawn for the auxiliary slot ("_a") alone; the other callers pass false.
    if (third_radius) leader(p, {x + bs0 / 2, y1}, {right, y1 - 14}, "R3" + sfx);
}

void ir_stator(QPainter& p) {
    slotted_stator(p, 165, 110, 24, true);
    diameter(p, 165, 90, "StatorOD", 175);
    diameter(p, 110, 0, "StatorID", 0);
    text_at(p, at(0, 0) + QPointF(0, 60), "NumSlots slots", Qt::AlignCenter);
    slot_detail(p, {500, 70}, 1.5, "", false);
    caption(p, "Inner-rotor stator: slots open to the bore");
}

void or_stator(QPainter& p) {
    slotted_stator(p, 165, 60, 24, false);
    p.setPen(Qt::NoPen);
    // The bore gets a light grey so that it reads apart from the white slots and page.
    p.setBrush(QColor(245, 245, 245));
    p.drawPath(disc(kC, 60));
    diameter(p, 165, 90, "StatorOD", 175);
    dimension(p, at(60, 180), at(60, 0), "StatorID", at(0, 0) + QPointF(0, 14));
    text_at(p, at(0, 0) + QPointF(0, -14), "NumSlots slots", Qt::AlignCenter);
    slot_detail(p, {500, 70}, 1.5, "", false);
    caption(p, "Outer-rotor stator: slots open outwards");
}

void ceiling_fan_stator(QPainter& p) {
    // Alternating main (deep) and auxiliary (shallow) slots opening outwards.
    QPainterPath iron = ring(kC, 165, 60);
    const int pairs = 12;
    for (int i = 0; i < pairs; ++i) {
        // Twelve pairs give a 30 degree pitch: auxiliary slots at 0, 30, ... and main slots
        // halfway between, at 15, 45, ... The coil loop below repeats this formula and must stay
        // in step with it.
        const double aux = 360.0 * i / pairs, main = aux + 180.0 / pairs;
        // Both cuts run 1 px past the rim at 165. The main slot reaches down to 108 and the
        // auxiliary one to 132, so they are 57 and 33 px deep.
        iron = iron.subtracted(radial_rect(kC, main, 108, 166, 12));
        iron = iron.subtracted(radial_rect(kC, aux, 132, 166, 8));
    }
    fill(p, iron, kSteel);
    for (int i = 0; i < pairs; ++i) {
        const double aux = 360.0 * i / pairs, main = aux + 180.0 / pairs;
        fill(p, radial_rect(kC, main, 112, 158, 9), kCopper);
        fill(p, radial_rect(kC, aux, 136, 158, 5), kCopper.lighter(125));
    }
    diameter(p, 165, 90, "StatorOD", 175);
    dimension(p, at(60, 180), at(60, 0), "StatorID", at(0, 0) + QPointF(0, 14));
    slot_detail(p, {505, 42}, 1.0, "_m", false);
    slot_detail(p, {505, 232}, 1.0, "_a", true);
    text_at(p, {505, 14}, "main slot", Qt::AlignCenter);
    text_at(p, {505, 204}, "auxiliary slot", Qt::AlignCenter);
    caption(p, "Ceiling-fan stator: main and auxiliary slots, NumSlots pairs");
}

// ---- rotors ----------------------------------------------------------------------------

void shaft(QPainter& p, double r) { fill(p, disc(kC, r), kShaft); }

// Rotor OD and ID arrows, the pole count by the side.
void rotor_dims(QPainter& p, double od_r, double id_r) {
    diameter(p, od_r, 90, "RotorOD", od_r + 12);
    // id_r is the radius the caller also gives to shaft(), so the arrows end on the shaft's edge.
    // The name sits 12 px below it.
    dimension(p, at(id_r, 180), at(id_r, 0), "RotorID", at(0, 0) + QPointF(0, id_r + 12));
}

void ir_spm(QPainter& p) {
    fill(p, disc(kC, 140), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, sector(kC, 140, 162, 45.0 * i + 5, 35), pole(i));
    shaft(p, 40);
    rotor_dims(p, 162, 40);
    // Leader points are worked out by hand from the shapes above and must move with them: 151 is
    // the middle of the 140 to 162 magnet ring, and 40 degrees is where the first magnet ends (5 +
    // 35).
    leader(p, at(151, 27.5), {385, 80}, "MagThickness");
    leader(p, at(162, 40), {385, 110}, "Embrace (arc / pole pitch)");
    leader(p, at(160, 10), {385, 140}, "MagReduction");
    text_at(p, {385, 170}, "NumPoles", Qt::AlignLeft);
    caption(p, "Surface-magnet inner rotor");
}

void flat_ipm(QPainter& p) {
    fill(p, disc(kC, 165), kSteel);
    for (int i = 0; i < 8; ++i) {
        const double mid = 45.0 * i + 22.5;
        // Subtracting a 6 px strip splits the magnet into halves of 39 px, and the steel painted
        // earlier shows between them as the post. The strip is 16 deep against the magnet's 14, so
        // it cuts right through.
        fill(p, tangential_rect(kC, mid, 140, 84, 14).subtracted(tangential_rect(kC, mid, 140, 6, 16)), pole(i));
    }
    shaft(p, 40);
    rotor_dims(p, 165, 40);
    leader(p, at(140, 22.5), {385, 70}, "MagThickness, MagWidth");
    leader(p, at(160, 30), {385, 95}, "BridgeThickness");
    leader(p, at(150, 45), {385, 120}, "WebThickness, WebLength");
    leader(p, at(141, 21), {385, 145}, "MagnetSeperation, MagnetPost");
    text_at(p, {385, 170}, "MagnetCenterAngle, NumPoles", Qt::AlignLeft);
    caption(p, "Flat interior-magnet inner rotor");
}

void v_ipm(QPainter& p) {
    fill(p, disc(kC, 165), kSteel);
    for (int i = 0; i < 6; ++i) {
        const double mid = 60.0 * i + 30;
        for (int layer = 0; layer < 2; ++layer) {
            // Layer 0 has 44 px legs at radius 130, 13 degrees off the pole axis; layer 1 has 36
            // px legs at radius 92, 17 degrees off. The second V therefore nests beneath the
            // first, nearer the shaft.
            const double r = 130 - 38 * layer, len = 44 - 8 * layer;
            for (double side : {-1.0, 1.0}) {
                QPainterPath m;
                m.addRect(QRectF(-len / 2, -4.5, len, 9));
                QTransform t;
                const QPointF c = at(r, mid + side * (13 + 4 * layer));
                t.translate(c.x(), c.y());
                // Turned about its own centre first, then moved to c. As the legs lean 35 degrees
                // away from the pole axis on either side, the V opens outwards.
                t.rotate(-(mid + 90 - side * 55));
                fill(p, t.map(m), pole(i));
            }
        }
    }
    shaft(p, 36);
    rotor_dims(p, 165, 36);
    leader(p, at(130, 43), {385, 60}, "Magnet V angle, Mag centre angle");
    leader(p, at(158, 30), {385, 85}, "Bridge Length");
    leader(p, at(140, 60), {385, 110}, "Web Length, Web Thickness");
    leader(p, at(122, 17), {385, 135}, "Magnet Length, Thickness");
    leader(p, at(118, 30), {385, 160}, "Magnet Separation, Post");
    text_at(p, {385, 185}, "per layer n: \"... (Layer n)\"", Qt::AlignLeft);
    caption(p, "V-shaped interior magnets, one to three layers");
}

void spoke(QPainter& p) {
    fill(p, disc(kC, 165), kSteel);
    for (int i = 0; i < 10; ++i) fill(p, radial_rect(kC, 36.0 * i, 62, 156, 14), pole(i));
    for (int i = 0; i < 10; ++i) {
        QPainterPath hole;
        // Half of the 36 degree pitch puts each hole midway between two magnets. The leader to
        // (120, 18) below ends at the centre of the first one.
        hole.addEllipse(at(120, 36.0 * i + 18), 8, 8);
        fill(p, hole, Qt::white);
    }
    shaft(p, 40);
    rotor_dims(p, 165, 40);
    leader(p, at(62, 36), {385, 70}, "mag_ir, mag_ir2");
    leader(p, at(156, 36), {385, 95}, "mag_or");
    leader(p, at(80, 72), {385, 120}, "th_mag_ir, th_mag_or");
    leader(p, at(120, 18), {385, 145}, "hol_pos, hol_r");
    caption(p, "Spoke-magnet inner rotor");
}

void or_spm(QPainter& p) {
    fill(p, ring(kC, 170, 140), kSteel);
    for (int i = 0; i < 14; ++i) fill(p, sector(kC, 128, 140, 360.0 / 14 * i + 2, 360.0 / 14 - 4), pole(i));
    diameter(p, 170, 90, "RotorOD", 180);
    // Measured across the magnet faces at 128, not the inside of the steel ring at 140.
    dimension(p, at(128, 180), at(128, 0), "RotorID", at(0, 0) + QPointF(0, 14));
    leader(p, at(134, 12), {385, 90}, "MagThickness, Embrace");
    leader(p, at(150, 40), {385, 120}, "RotSteelDepth");
    text_at(p, {385, 150}, "NumPoles", Qt::AlignLeft);
    caption(p, "Outer rotor with surface magnets");
}

void cage(QPainter& p, bool outer) {
    const int bars = outer ? 32 : 28;
    if (outer) {
        QPainterPath iron = ring(kC, 170, 122);
        // The cut begins 1 px inside the bore at 122 and the bar at 126, so each bar lies behind
        // an open mouth. The inner cage does the same at its outer rim: cut to 166, bar to 160.
        for (int i = 0; i < bars; ++i) iron = iron.subtracted(radial_rect(kC, 360.0 * i / bars, 121, 150, 9));
        fill(p, iron, kSteel);
        for (int i = 0; i < bars; ++i) fill(p, radial_rect(kC, 360.0 * i / bars, 126, 148, 7), kBar);
        diameter(p, 170, 90, "RotorOD", 180);
        dimension(p, at(122, 180), at(122, 0), "RotorID", at(0, 0) + QPointF(0, 14));
    } else {
        QPainterPath iron = disc(kC, 165);
        for (int i = 0; i < bars; ++i) iron = iron.subtracted(radial_rect(kC, 360.0 * i / bars, 128, 166, 10));
        fill(p, iron, kSteel);
        for (int i = 0; i < bars; ++i) fill(p, radial_rect(kC, 360.0 * i / bars, 130, 160, 8), kBar);
        shaft(p, 40);
        rotor_dims(p, 165, 40);
    }
    text_at(p, {385, 60}, "NumSlots_r bars", Qt::AlignLeft);
    // One enlarged slot serves both cages; "_r" turns its names into Bs0_r, Hs0_r and so on.
    slot_detail(p, {520, 100}, 1.1, "_r", false);
    text_at(p, {385, 345}, "Hs01_r: bridge over the bar", Qt::AlignLeft);
    text_at(p, {385, 365}, "EndRingHeight, EndRingThickness", Qt::AlignLeft);
    caption(p, outer ? "Outer cage rotor" : "Inner cage rotor");
}

// ---- machines drawn from DXF -----------------------------------------------------------

void note_dxf(QPainter& p) {
    // text_at() places a single line, so the note is broken by hand into calls 20 px apart.
    // synrm() adds a line at y 250, below this block.
    text_at(p, {390, 180}, "Geometry from DXF import:", Qt::AlignLeft);
    text_at(p, {390, 200}, "\u201CBuild / edit custom", Qt::AlignLeft);
    text_at(p, {390, 220}, "DXF geometry\u2026\u201D", Qt::AlignLeft);
}

void synrm(QPainter& p) {
    slotted_stator(p, 175, 122, 36, true);
    fill(p, disc(kC, 119), kSteel);
    for (int i = 0; i < 4; ++i) {
        const double mid = 90.0 * i + 45;
        for (int layer = 0; layer < 3; ++layer) {
            // Bottoms at radius 80, 60 and 40 with arms of 18, 27 and 36. The widest layer ends 42
            // degrees from the pole axis, so neighbouring poles, 90 degrees apart, keep 6 degrees
            // between their barriers.
            const double depth = 80 - 20 * layer, arm = 18 + 9 * layer;
            QPainterPath u;
            u.moveTo(at(114, mid - arm - 6));
            u.lineTo(at(depth, mid - arm * 0.6));
            u.lineTo(at(depth, mid + arm * 0.6));
            u.lineTo(at(114, mid + arm + 6));
            // With a brush set, drawPath() would also fill the area between the U's arms.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(60, 60, 60), 10, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPath(u);
            // Drawn 2 px narrower over the dark stroke, so that 1 px of outline stays on each
            // side; the magnet then goes on top.
            p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPath(u);
            // The magnets of the assisted variant sit in the barriers' bottoms.
            QPainterPath m;
            m.moveTo(at(depth, mid - arm * 0.4));
            m.lineTo(at(depth, mid + arm * 0.4));
            p.setPen(QPen(pole(i), 6, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(m);
        }
    }
    shaft(p, 24);
    note_dxf(p);
    text_at(p, {390, 250}, "(magnets: PMaSynRM only)", Qt::AlignLeft);
    caption(p, "Synchronous reluctance machine, 'U' barriers");
}

void srm(QPainter& p) {
    QPainterPath stator = ring(kC, 175, 150);
    for (int i = 0; i < 8; ++i) stator = stator.united(radial_rect(kC, 45.0 * i, 112, 151, 34));
    fill(p, stator, kSteel);
    for (int i = 0; i < 8; ++i)
        for (double side : {-1.0, 1.0}) fill(p, radial_rect(kC, 45.0 * i + side * 15, 117, 147, 10), kCopper);
    QPainterPath rotor = disc(kC, 74);
    // Poles start at 66, inside the disc of 74, to join it without a gap. The 15 degree offset
    // lines up just the poles at 135 and 315 with stator poles, and the tips at 110 leave a 2 px
    // air gap.
    for (int i = 0; i < 6; ++i) rotor = rotor.united(radial_rect(kC, 60.0 * i + 15, 66, 110, 36));
    fill(p, rotor, kSteel);
    shaft(p, 26);
    note_dxf(p);
    caption(p, "Switched reluctance machine, 8/6 poles");
}

bool save(const QString& dir, const QString& name, const std::function<void(QPainter&)>& draw) {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Every picture gets its own painter, so pens, brushes and fonts left set by one drawing don't
    // reach the next.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    const QString path = QDir(dir).filePath(name);
    // The format is named explicitly, so the file's ending does not decide it. A failed write is
    // reported with its path and turns the exit code to 1.
    if (!img.save(path, "JPG", 90)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this while QGuiApplication is constructed, so it has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it recognises
    // from argc and argv; what remains must be the folder alone.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_page2_images <resources folder>\n");
        return 2;
    }
    const QString pics = QDir(QString::fromLocal8Bit(argv[1])).filePath("Images/Page2");
    QDir().mkpath(pics);
    bool ok = true;
    // Each save() runs even when an earlier one failed, since `&=` evaluates both sides.
    ok &= save(pics, "IRStator.jpeg", ir_stator);
    ok &= save(pics, "ORStator.jpeg", or_stator);
    ok &= save(pics, "CFIMStator.jpeg", ceiling_fan_stator);
    ok &= save(pics, "IRSPM.jpeg", ir_spm);
    ok &= save(pics, "FlatIPM.jpeg", flat_ipm);
    ok &= save(pics, "VIPM.jpeg", v_ipm);
    ok &= save(pics, "Spoke.jpeg", spoke);
    ok &= save(pics, "ORSPM.jpeg", or_spm);
    ok &= save(pics, "IRIMRotor.jpeg", [](QPainter& p) { cage(p, false); });
    ok &= save(pics, "ORIMRotor.jpeg", [](QPainter& p) { cage(p, true); });
    ok &= save(pics, "SynRM.jpeg", synrm);
    ok &= save(pics, "SRM.jpeg", srm);
    return ok ? 0 : 1;
}
