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

namespace {

const QColor kSteel(150, 160, 172);
const QColor kCopper(200, 121, 58);
const QColor kNorth(208, 69, 59);
const QColor kSouth(59, 111, 208);
const QColor kBar(225, 190, 90);
const QColor kShaft(80, 80, 88);
const QColor kAir(Qt::white);
const QPointF kC(200, 140);

QPainterPath disc(double r) {
    QPainterPath p;
    p.addEllipse(kC, r, r);
    return p;
}

QPainterPath ring(double ro, double ri) { return disc(ro).subtracted(disc(ri)); }

// A rectangle centred on the ray at `deg`, spanning radii r0..r1 with width w.
QPainterPath radial_rect(double deg, double r0, double r1, double w) {
    QPainterPath p;
    p.addRect(QRectF(r0, -w / 2, r1 - r0, w));
    QTransform t;
    t.translate(kC.x(), kC.y());
    t.rotate(-deg);
    return t.map(p);
}

// A rectangle whose long side is tangential, centred at radius r on the ray at `deg`.
QPainterPath tangential_rect(double deg, double r, double len, double thick) {
    QPainterPath p;
    p.addRect(QRectF(r - thick / 2, -len / 2, thick, len));
    QTransform t;
    t.translate(kC.x(), kC.y());
    t.rotate(-deg);
    return t.map(p);
}

QPainterPath sector(double r0, double r1, double deg0, double span) {
    QPainterPath p;
    p.arcMoveTo(QRectF(kC.x() - r1, kC.y() - r1, 2 * r1, 2 * r1), deg0);
    p.arcTo(QRectF(kC.x() - r1, kC.y() - r1, 2 * r1, 2 * r1), deg0, span);
    p.arcTo(QRectF(kC.x() - r0, kC.y() - r0, 2 * r0, 2 * r0), deg0 + span, -span);
    p.closeSubpath();
    return p;
}

QPointF at(double r, double deg) {
    return {kC.x() + r * qCos(qDegreesToRadians(deg)), kC.y() - r * qSin(qDegreesToRadians(deg))};
}

void fill(QPainter& p, const QPainterPath& path, const QColor& c) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(c);
    p.drawPath(path);
}

// Stator outside the rotor: n_slots open towards the air gap.
void outer_stator(QPainter& p, double ro, double ri, int n_slots) {
    QPainterPath iron = ring(ro, ri);
    for (int i = 0; i < n_slots; ++i) iron = iron.subtracted(radial_rect(360.0 * i / n_slots, ri - 1, ri + 30, 9));
    fill(p, iron, kSteel);
    for (int i = 0; i < n_slots; ++i) fill(p, radial_rect(360.0 * i / n_slots, ri + 6, ri + 28, 7), kCopper);
}

// Stator inside an outer rotor: n_slots open outwards.
void inner_stator(QPainter& p, double ro, double ri, int n_slots) {
    QPainterPath iron = ring(ro, ri);
    for (int i = 0; i < n_slots; ++i) iron = iron.subtracted(radial_rect(360.0 * i / n_slots, ro - 28, ro + 1, 8));
    fill(p, iron, kSteel);
    for (int i = 0; i < n_slots; ++i) fill(p, radial_rect(360.0 * i / n_slots, ro - 26, ro - 5, 6), kCopper);
}

void shaft(QPainter& p, double r) { fill(p, disc(r), kShaft); }

void caption(QPainter& p, const QString& text) {
    p.setPen(QColor(40, 40, 40));
    QFont f = p.font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRectF(0, 280, 400, 20), Qt::AlignCenter, text);
}

QColor pole(int i) { return i % 2 ? kSouth : kNorth; }

void ir_spm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(72), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, sector(72, 82, 45.0 * i + 4, 37), pole(i));
    shaft(p, 22);
    caption(p, "Inner rotor, surface magnets");
}

void flat_ipm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(82), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, tangential_rect(45.0 * i + 22.5, 68, 40, 8), pole(i));
    shaft(p, 22);
    caption(p, "Interior flat magnets");
}

void v_ipm(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(82), kSteel);
    for (int i = 0; i < 8; ++i) {
        const double mid = 45.0 * i + 22.5;
        for (double side : {-1.0, 1.0}) {
            QPainterPath m;
            m.addRect(QRectF(-14, -3.5, 28, 7));
            QTransform t;
            const QPointF c = at(66, mid + side * 10);
            t.translate(c.x(), c.y());
            t.rotate(-(mid + 90 - side * 55));
            fill(p, t.map(m), pole(i));
        }
    }
    shaft(p, 22);
    caption(p, "Interior V magnets");
}

void spoke(QPainter& p) {
    outer_stator(p, 135, 86, 24);
    fill(p, disc(82), kSteel);
    for (int i = 0; i < 8; ++i) fill(p, radial_rect(45.0 * i, 34, 78, 9), pole(i));
    shaft(p, 22);
    caption(p, "Spoke magnets");
}

void or_pmsm(QPainter& p) {
    fill(p, ring(135, 108), kSteel);
    for (int i = 0; i < 14; ++i) fill(p, sector(98, 108, 360.0 / 14 * i + 2, 360.0 / 14 - 4), pole(i));
    inner_stator(p, 94, 40, 12);
    shaft(p, 22);
    caption(p, "Outer rotor, surface magnets");
}

void ir_im(QPainter& p) {
    outer_stator(p, 135, 86, 36);
    fill(p, disc(83), kSteel);
    for (int i = 0; i < 28; ++i) {
        QPainterPath bar;
        bar.addEllipse(at(74, 360.0 / 28 * i), 4.5, 4.5);
        fill(p, bar, kBar);
    }
    shaft(p, 22);
    caption(p, "Inner rotor, squirrel cage");
}

void or_im(QPainter& p) {
    fill(p, ring(135, 98), kSteel);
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
    fill(p, ring(135, 104), kSteel);
    for (int i = 0; i < 36; ++i) {
        QPainterPath bar;
        bar.addEllipse(at(112, 10.0 * i), 3.5, 3.5);
        fill(p, bar, kBar);
    }
    // Salient stator poles with wide shoes, coils around each pole body.
    QPainterPath iron = disc(50);
    for (int i = 0; i < 16; ++i) {
        iron = iron.united(radial_rect(22.5 * i, 45, 92, 10));
        iron = iron.united(sector(92, 100, 22.5 * i - 8, 16));
    }
    fill(p, iron, kSteel);
    for (int i = 0; i < 16; ++i) {
        fill(p, radial_rect(22.5 * i + 11.25, 56, 86, 7), kCopper);
    }
    shaft(p, 22);
    caption(p, "Ceiling fan stator, outer rotor");
}

void u_barriers(QPainter& p, bool magnets) {
    outer_stator(p, 135, 86, 36);
    fill(p, disc(83), kSteel);
    for (int i = 0; i < 4; ++i) {
        const double mid = 90.0 * i + 45;
        for (int layer = 0; layer < 3; ++layer) {
            const double depth = 52 - 14 * layer;  // radius of the U's bottom
            const double arm = 18 + 9 * layer;
            QPainterPath u;
            u.moveTo(at(80, mid - arm - 6));
            u.lineTo(at(depth, mid - arm * 0.6));
            u.lineTo(at(depth, mid + arm * 0.6));
            u.lineTo(at(80, mid + arm + 6));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(60, 60, 60), 8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPath(u);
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
    shaft(p, 16);
    caption(p, magnets ? "Reluctance rotor with assisting magnets" : "Reluctance rotor, 'U' barriers");
}

void srm(QPainter& p, bool outer_rotor) {
    if (!outer_rotor) {
        QPainterPath stator = ring(135, 112);
        for (int i = 0; i < 8; ++i) stator = stator.united(radial_rect(45.0 * i, 84, 113, 26));
        fill(p, stator, kSteel);
        for (int i = 0; i < 8; ++i)
            for (double side : {-1.0, 1.0}) fill(p, radial_rect(45.0 * i + side * 13, 88, 110, 8), kCopper);
        QPainterPath rotor = disc(56);
        for (int i = 0; i < 6; ++i) rotor = rotor.united(radial_rect(60.0 * i + 15, 50, 82, 28));
        fill(p, rotor, kSteel);
        shaft(p, 20);
        caption(p, "Switched reluctance, inner rotor");
    } else {
        QPainterPath rotor = ring(135, 118);
        for (int i = 0; i < 6; ++i) rotor = rotor.united(radial_rect(60.0 * i + 15, 96, 119, 30));
        fill(p, rotor, kSteel);
        QPainterPath stator = disc(60);
        for (int i = 0; i < 8; ++i) stator = stator.united(radial_rect(45.0 * i, 55, 93, 24));
        fill(p, stator, kSteel);
        for (int i = 0; i < 8; ++i)
            for (double side : {-1.0, 1.0}) fill(p, radial_rect(45.0 * i + side * 13, 62, 88, 7), kCopper);
        shaft(p, 20);
        caption(p, "Switched reluctance, outer rotor");
    }
}

bool save(const QString& dir, const QString& name, const std::function<void(QPainter&)>& draw) {
    QImage img(400, 300, QImage::Format_RGB32);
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_page1_images <resources folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString pics = QDir(root).filePath("Images/Page1");
    QDir().mkpath(pics);
    bool ok = save_icon(root);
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
