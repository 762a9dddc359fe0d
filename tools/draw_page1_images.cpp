// Draws the schematic cross-sections shown on the motor selection page and the window
// icon. Run it by hand after changing a drawing and commit the files it writes:
//   cmake --build build --target draw_page1_images && build/bin/draw_page1_images resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "sketch.hpp"

namespace {

using namespace sketch;

const QColor kAir(Qt::white);
// Centre of the cross-sections on the 400 x 300 page. The largest radius drawn is 135, so a
// machine spans y 5 to 275 and stays clear of the caption strip, which starts at y 280.
const QPointF kC(200, 140);

// Polar to page coordinates about kC: 0 degrees points right and angles grow counter-clockwise.
// The sine term is subtracted because y grows downwards on the page, so at(135, 90) is (200, 5),
// the top of the machine.
QPointF at(double r, double deg) {
    return {kC.x() + r * qCos(qDegreesToRadians(deg)), kC.y() - r * qSin(qDegreesToRadians(deg))};
}

// Stator outside the rotor: n_slots open towards the air gap.
void outer_stator(QPainter& p, double ro, double ri, int n_slots) {
    QPainterPath iron = ring(kC, ro, ri);
    // The cut starts 1 px inside the bore so that no sliver of iron is left across the slot mouth.
    // With ri = 86 it runs from 85 to 116, which leaves 19 px of back iron up to ro = 135.
    for (int i = 0; i < n_slots; ++i) iron = iron.subtracted(radial_rect(kC, 360.0 * i / n_slots, ri - 1, ri + 30, 9));
    fill(p, iron, kSteel);
    for (int i = 0; i < n_slots; ++i) fill(p, radial_rect(kC, 360.0 * i / n_slots, ri + 6, ri + 28, 7), kCopper);
}

// Stator inside an outer rotor: n_slots open outwards.
void inner_stator(QPainter& p, double ro, double ri, int n_slots) {
    QPainterPath iron = ring(kC, ro, ri);
    for (int i = 0; i < n_slots; ++i) iron = iron.subtracted(radial_rect(kC, 360.0 * i / n_slots, ro - 28, ro + 1, 8));
    fill(p, iron, kSteel);
    for (int i = 0; i < n_slots; ++i) fill(p, radial_rect(kC, 360.0 * i / n_slots, ro - 26, ro - 5, 6), kCopper);
}

void shaft(QPainter& p, double r) { fill(p, disc(kC, r), kShaft); }

void caption(QPainter& p, const QString& text) {
    p.setPen(QColor(40, 40, 40));
    QFont f = p.font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRectF(0, 280, 400, 20), Qt::AlignCenter, text);
}

void ir_spm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(kC, 72), kSteel);
    // Each magnet starts 4 degrees into its 45 degree pitch and spans 37, so 4 degrees stay free
    // at its far end too. The outer radius of 82 leaves a 4 px air gap to the bore at 86.
    for (int i = 0; i < 8; ++i) fill(p, sector(kC, 72, 82, 45.0 * i + 4, 37), pole(i));
    shaft(p, 22);
    caption(p, "Inner rotor, surface magnets");
}

void flat_ipm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(kC, 82), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, tangential_rect(kC, 45.0 * i + 22.5, 68, 40, 8), pole(i));
    shaft(p, 22);
    caption(p, "Interior flat magnets");
}

void v_ipm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(kC, 82), kSteel);
    for (int i = 0; i < 8; ++i) {
        const double mid = 45.0 * i + 22.5;
        for (double side : {-1.0, 1.0}) {
            QPainterPath m;
            m.addRect(QRectF(-14, -3.5, 28, 7));
            // QTransform applies its steps to the shape in reverse order of the calls: the magnet,
            // built around the origin, is turned first and then moved to c. Swapping the calls
            // would swing it around the page's corner.
            QTransform t;
            const QPointF c = at(66, mid + side * 10);
            t.translate(c.x(), c.y());
            // Negated because a positive rotate() turns clockwise on the page while at() counts
            // counter-clockwise. Each leg leans 90 - 55 = 35 degrees from the pole axis towards
            // its own side, so the V opens to the air gap.
            t.rotate(-(mid + 90 - side * 55));
            fill(p, t.map(m), pole(i));
        }
    }
    shaft(p, 22);
    caption(p, "Interior V magnets");
}

void spoke(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(kC, 82), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, radial_rect(kC, 45.0 * i, 34, 78, 9), pole(i));
    shaft(p, 22);
    caption(p, "Spoke magnets");
}

void or_pmsm(QPainter& p) {
    fill(p, ring(kC, 135, 108), kSteel);
    for (int i = 0; i < 14; ++i) fill(p, sector(kC, 98, 108, 360.0 / 14 * i + 2, 360.0 / 14 - 4), pole(i));
    inner_stator(p, 94, 40, 12);
    shaft(p, 22);
    caption(p, "Outer rotor, surface magnets");
}

void ir_im(QPainter& p) {
    outer_stator(p, 135, 86, 36);
    fill(p, disc(kC, 83), kSteel);
    for (int i = 0; i < 28; ++i) {
        QPainterPath bar;
        bar.addEllipse(at(74, 360.0 / 28 * i), 4.5, 4.5);
        fill(p, bar, kBar);
    }
    shaft(p, 22);
    caption(p, "Inner rotor, squirrel cage");
}

void or_im(QPainter& p) {
    fill(p, ring(kC, 135, 98), kSteel);
    for (int i = 0; i < 32; ++i) {
        QPainterPath bar;
        bar.addEllipse(at(105, 360.0 / 32 * i), 4, 4);
        fill(p, bar, kBar);
    }
    inner_stator(p, 95, 40, 24);
    shaft(p, 22);
    caption(p, "Outer rotor, squirrel cage");
}

void ceiling_fan(QPainter& p) {
    fill(p, ring(kC, 135, 104), kSteel);
    for (int i = 0; i < 36; ++i) {
        QPainterPath bar;
        bar.addEllipse(at(112, 10.0 * i), 3.5, 3.5);
        fill(p, bar, kBar);
    }
    // Salient stator poles with wide shoes, coils around each pole body.
    QPainterPath iron = disc(kC, 50);
    // The pole body starts at 45, inside the hub of radius 50, so the union is one solid piece. A
    // shoe spans 16 of the 22.5 degree pitch, which leaves 6.5 degrees open between neighbouring
    // shoes.
    for (int i = 0; i < 16; ++i) {
        iron = iron.united(radial_rect(kC, 22.5 * i, 45, 92, 10));
        iron = iron.united(sector(kC, 92, 100, 22.5 * i - 8, 16));
    }
    fill(p, iron, kSteel);
    for (int i = 0; i < 16; ++i) {
        fill(p, radial_rect(kC, 22.5 * i + 11.25, 56, 86, 7), kCopper);
    }
    shaft(p, 22);
    caption(p, "Ceiling fan stator, outer rotor");
}

void u_barriers(QPainter& p, bool magnets) {
    outer_stator(p, 135, 86, 36);
    fill(p, disc(kC, 83), kSteel);
    for (int i = 0; i < 4; ++i) {
        const double mid = 90.0 * i + 45;
        for (int layer = 0; layer < 3; ++layer) {
            // The layers nest: bottoms at 52, 38 and 24 with arms of 18, 27 and 36. The widest
            // ends 36 + 6 = 42 degrees from the pole axis, short of the 45 where the next pole's
            // share begins.
            const double depth = 52 - 14 * layer;  // radius of the U's bottom
            const double arm = 18 + 9 * layer;
            QPainterPath u;
            u.moveTo(at(80, mid - arm - 6));
            u.lineTo(at(depth, mid - arm * 0.6));
            u.lineTo(at(depth, mid + arm * 0.6));
            u.lineTo(at(80, mid + arm + 6));
            // The U is an open path, and drawPath() would fill the area between its arms with
            // whatever brush is set.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(60, 60, 60), 8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPath(u);
            // The 6 px white stroke goes over the 8 px dark one, which leaves a 1 px outline on
            // either side. The reverse order would hide the barrier.
            p.setPen(QPen(kAir, 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPath(u);
            if (magnets) {
                QPainterPath m;
                m.moveTo(at(depth, mid - arm * 0.45));
                m.lineTo(at(depth, mid + arm * 0.45));
                p.setPen(QPen(pole(i), 6, Qt::SolidLine, Qt::FlatCap));
                p.drawPath(m);
            }
        }
    }
    // Smaller than the other shafts because the deepest barrier's bottom is a chord: it comes as
    // near as 24 * cos(21.6) = 22.3 to the centre, and half the 8 px stroke brings that to 18.3.
    shaft(p, 16);
    caption(p, magnets ? "Reluctance rotor with assisting magnets" : "Reluctance rotor, 'U' barriers");
}

void srm(QPainter& p, bool outer_rotor) {
    if (!outer_rotor) {
        QPainterPath stator = ring(kC, 135, 112);
        for (int i = 0; i < 8; ++i) stator = stator.united(radial_rect(kC, 45.0 * i, 84, 113, 26));
        fill(p, stator, kSteel);
        for (int i = 0; i < 8; ++i)
            for (double side : {-1.0, 1.0}) fill(p, radial_rect(kC, 45.0 * i + side * 13, 88, 110, 8), kCopper);
        QPainterPath rotor = disc(kC, 56);
        // Rotor poles stand at 15, 75, 135, ... and stator poles at multiples of 45, so just the
        // pair at 135 and 315 degrees is aligned. The tips at 82 leave 2 px to the stator poles at
        // 84.
        for (int i = 0; i < 6; ++i) rotor = rotor.united(radial_rect(kC, 60.0 * i + 15, 50, 82, 28));
        fill(p, rotor, kSteel);
        shaft(p, 20);
        caption(p, "Switched reluctance, inner rotor");
    } else {
        QPainterPath rotor = ring(kC, 135, 118);
        for (int i = 0; i < 6; ++i) rotor = rotor.united(radial_rect(kC, 60.0 * i + 15, 96, 119, 30));
        fill(p, rotor, kSteel);
        QPainterPath stator = disc(kC, 60);
        for (int i = 0; i < 8; ++i) stator = stator.united(radial_rect(kC, 45.0 * i, 55, 93, 24));
        fill(p, stator, kSteel);
        for (int i = 0; i < 8; ++i)
            for (double side : {-1.0, 1.0}) fill(p, radial_rect(kC, 45.0 * i + side * 13, 62, 88, 7), kCopper);
        shaft(p, 20);
        caption(p, "Switched reluctance, outer rotor");
    }
}

bool save(const QString& dir, const QString& name, const std::function<void(QPainter&)>& draw) {
    QImage img(400, 300, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the page must be filled before drawing.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    const QString path = QDir(dir).filePath(name);
    if (!img.save(path, "JPG", 90)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool save_icon(const QString& dir) {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kSteel.darker(130));
    p.drawEllipse(QPointF(32, 32), 30, 30);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 32), 20, 20);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(pole(i));
        // drawPie() takes sixteenths of a degree. Each magnet spans 80 of its 90 degrees, from 5
        // on, and its radius of 18 leaves a 2 px ring of the white disc visible.
        p.drawPie(QRectF(14, 14, 36, 36), (90 * i + 5) * 16, 80 * 16);
    }
    p.setBrush(kShaft);
    p.drawEllipse(QPointF(32, 32), 6, 6);
    p.end();
    QImageWriter w(QDir(dir).filePath("icon.ico"), "ico");
    if (!w.write(img)) {
        std::fprintf(stderr, "could not write icon.ico: %s\n", qPrintable(w.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is constructed, which is when Qt picks its platform
    // plugin; with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_page1_images <resources folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString pics = QDir(root).filePath("Images/Page1");
    // Creates missing parent folders as well, so the resources folder itself exists before the
    // icon is written into it.
    QDir().mkpath(pics);
    bool ok = save_icon(root);
    // `&=` does not short-circuit: after a failed write the remaining pictures are still drawn,
    // and the exit code becomes 1.
    ok &= save(pics, "IR SPM.jpg", ir_spm);
    ok &= save(pics, "Flat IPM.jpg", flat_ipm);
    ok &= save(pics, "V IPM.jpg", v_ipm);
    ok &= save(pics, "Spoke IPM.jpg", spoke);
    ok &= save(pics, "OR PMSM.jpg", or_pmsm);
    ok &= save(pics, "3ph 1ph IR IM.jpg", ir_im);
    ok &= save(pics, "OR 1ph 3ph IM.jpg", or_im);
    ok &= save(pics, "OR CF IM.jpg", ceiling_fan);
    ok &= save(pics, "U SynRM.jpg", [](QPainter& p) { u_barriers(p, false); });
    ok &= save(pics, "U PmASynRM.jpg", [](QPainter& p) { u_barriers(p, true); });
    ok &= save(pics, "IR SRM.jpg", [](QPainter& p) { srm(p, false); });
    ok &= save(pics, "OR SRM.jpg", [](QPainter& p) { srm(p, true); });
    return ok ? 0 : 1;
}
