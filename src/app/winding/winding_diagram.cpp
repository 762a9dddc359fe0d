/*
 * Paints a computed winding layout as a figure of fixed size in inches, on a widget or into an
 * image. build_winding_diagram_figure turns the project data into a layout and chooses the
 * palette. WindingFigure::paint then maps diagram units to pixels through one Frame and draws back
 * to front, so later layers cover earlier ones. render and save_png run that paint on an image,
 * while WindingCanvas runs it on screen at the dpi that fits the widget. Line widths, gaps and
 * fonts are given in points and scale with the dpi, apart from the optional pixel floor for text.
 */
#include "app/winding/winding_diagram.hpp"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/shell/theme.hpp"

namespace wl = winding::layout;

namespace {

QColor qcolor(const std::string& c) { return QColor(QString::fromStdString(c)); }
QString qtext(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Pixels per point at `dpi`.
double pt(double dpi) { return dpi / 72.0; }

// A font of `points` at the figure's dpi, whatever the device's own resolution, and of
// at least `least_px` pixels.
QFont figure_font(const QPainter& p, double points, double dpi, double least_px, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    const int device_dpi = p.device() ? p.device()->logicalDpiY() : 96;
    const double px = std::max(points * pt(dpi), least_px);
    // Qt turns point sizes into pixels at the device's own dpi, so the wanted pixel height is
    // converted back with that dpi. For 10 points at 144 dpi px is 20; on a 96 dpi device the font
    // is set to 15 points, which Qt paints 20 pixels high.
    f.setPointSizeF(px * 72.0 / std::max(1, device_dpi));
    f.setBold(bold);
    return f;
}

// Text centred on `at` both ways (the box of ascent and descent).
void centred_text(QPainter& p, const QString& text, QPointF at, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font, p.device());
    const double w = fm.horizontalAdvance(text);
    // drawText takes the baseline, not the middle. With ascent 12 and descent 4 the baseline goes
    // 4 pixels below the centre, and the text box then reaches 8 pixels both up and down.
    p.drawText(QPointF(at.x() - w / 2.0, at.y() + (fm.ascent() - fm.descent()) / 2.0), text);
}

// Maps diagram units to pixels. The diagram has its origin at the ring centre and y pointing up,
// whereas pixel y points down, hence the minus sign in to_px.
struct Frame {
    double unit = 1.0;
    QPointF centre;
    QRectF axes;  // the square plot area
    QPointF to_px(wl::Point q) const { return {centre.x() + q.x * unit, centre.y() - q.y * unit}; }
};

// The margins leave 6% of the height above the plot area and 10% below it, where the title and the
// legend go. The square spans view_bound to each side of the centre: with a side of 500 pixels and
// a bound of 1.25, one unit is 200 pixels. A bound of zero or less falls back to the full side,
// which avoids a division by zero.
Frame frame_at(double dpi, double view_bound) {
    const double W = wl::FIG_WIDTH_IN * dpi, H = wl::FIG_HEIGHT_IN * dpi;
    const double x0 = 0.02 * W, w = 0.96 * W, top = 0.06 * H, h = 0.84 * H;
    const double side = std::min(w, h);  // equal scaling shrinks the area to a square
    Frame f;
    f.centre = QPointF(x0 + w / 2.0, top + h / 2.0);
    f.axes = QRectF(f.centre.x() - side / 2.0, f.centre.y() - side / 2.0, side, side);
    f.unit = view_bound > 0 ? side / (2.0 * view_bound) : side;
    return f;
}

// Angles are in degrees, counter-clockwise from three o'clock, as Qt counts them. From 10 to 40
// degrees the outer arc sweeps +30, the inner one starts at 40 and sweeps -30. arcTo adds the
// straight line between the arcs by itself, and closing the path adds the other side.
QPainterPath sector_path(const Frame& f, const wl::Sector& s) {
    const QPointF c = f.centre;
    const double ro = s.r_out * f.unit, ri = s.r_in * f.unit;
    const QRectF outer(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro);
    const QRectF inner(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri);
    QPainterPath path;
    // Without this move the path would start at (0, 0) and drag a line from there to the sector.
    path.arcMoveTo(outer, s.a0);
    path.arcTo(outer, s.a0, s.a1 - s.a0);
    path.arcTo(inner, s.a1, s.a0 - s.a1);
    path.closeSubpath();
    return path;
}

void fill_sector(QPainter& p, const Frame& f, const wl::Sector& s, const QColor& fill, const QColor& edge,
                 double edge_px) {
    p.setPen(QPen(edge, edge_px));
    p.setBrush(fill);
    p.drawPath(sector_path(f, s));
}

void draw_arc(QPainter& p, const Frame& f, const wl::Arc& a, double dpi) {
    const QPointF s = f.to_px(a.start), c = f.to_px(a.ctrl), e = f.to_px(a.end);
    QPainterPath curve(s);
    curve.quadTo(c, e);
    QPainterPathStroker stroker;
    stroker.setWidth(a.width * pt(dpi));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The curve is turned into an outline and merged with its head, so that both are filled in one
    // go. Drawn separately, the translucent colour would show darker where they overlap.
    QPainterPath shape = stroker.createStroke(curve);
    // Filled head at the out-slot end, along the curve's last tangent.
    QPointF dir = e - c;
    const double len = std::hypot(dir.x(), dir.y());
    // When the control point falls on the end point there is no tangent, and the curve stays
    // without a head.
    if (len > 0) {
        dir /= len;
        const QPointF normal(-dir.y(), dir.x());
        // The head size does not depend on the arc's width: at 150 dpi it is 10 pixels long and 5
        // to each side.
        const double head_len = 0.4 * 12.0 * pt(dpi), head_half = 0.2 * 12.0 * pt(dpi);
        const QPointF base = e - dir * head_len;
        QPainterPath head;
        head.moveTo(e);
        head.lineTo(base + normal * head_half);
        head.lineTo(base - normal * head_half);
        head.closeSubpath();
        shape = shape.united(head);
    }
    QColor color = qcolor(a.color);
    color.setAlphaF(0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(shape);
}

// Measures all columns first, since the box is centred and painted before its entries.
// legend_columns holds indices into legend. Gaps and patches follow the nominal 8.5 points, while
// row height and column widths follow the measured font, which the pixel floor may have enlarged.
void draw_legend(QPainter& p, const Frame& f, const wl::Layout& L, const wl::Palette& pal, double dpi, double least_px) {
    if (L.legend.empty()) return;
    const QFont font = figure_font(p, 8.5, dpi, least_px);
    const QFontMetricsF fm(font, p.device());
    const double em = 8.5 * pt(dpi);
    const double handle_w = 1.4 * em, handle_h = 0.7 * em, text_pad = 0.8 * em, col_gap = 1.2 * em;
    const double row_gap = 0.5 * em, border = 0.4 * em, axes_pad = 0.5 * em;
    const double row_h = std::max(fm.ascent() + fm.descent(), handle_h);
    std::vector<double> col_w;
    std::size_t rows = 0;
    for (const auto& col : L.legend_columns) {
        double w = 0;
        for (std::size_t i : col) w = std::max(w, fm.horizontalAdvance(qtext(L.legend[i].label)));
        col_w.push_back(handle_w + text_pad + w);
        rows = std::max(rows, col.size());
    }
    double width = 2 * border + col_gap * static_cast<double>(col_w.size() - 1);
    for (double w : col_w) width += w;
    // rows is unsigned, so the test keeps 0 - 1 from wrapping to a huge number. Two rows give two
    // row heights, one gap and two borders.
    const double height = 2 * border + static_cast<double>(rows) * row_h +
                          row_gap * static_cast<double>(rows > 0 ? rows - 1 : 0);
    const double top = f.axes.bottom() + 0.01 * f.axes.height() + axes_pad;
    const QRectF box(f.axes.center().x() - width / 2.0, top, width, height);
    QColor fill = qcolor(pal.legend_fill);
    fill.setAlphaF(0.95);
    QColor edge = qcolor(pal.legend_edge);
    edge.setAlphaF(0.95);
    p.setPen(QPen(edge, 1.0 * pt(dpi)));
    p.setBrush(fill);
    p.drawRoundedRect(box, 0.2 * em, 0.2 * em);

    double x = box.left() + border;
    for (std::size_t c = 0; c < L.legend_columns.size(); ++c) {
        // Each column starts again at the top, and x moves on by that column's own width.
        double y = box.top() + border;
        for (std::size_t i : L.legend_columns[c]) {
            const QRectF patch(x, y + (row_h - handle_h) / 2.0, handle_w, handle_h);
            p.setPen(QPen(qcolor(wl::SIDE_EDGE), 0.8 * pt(dpi)));
            p.setBrush(qcolor(L.legend[i].fill));
            p.drawRect(patch);
            p.setFont(font);
            p.setPen(qcolor(pal.legend_text));
            p.drawText(QPointF(x + handle_w + text_pad, y + (row_h + fm.ascent() - fm.descent()) / 2.0),
                       qtext(L.legend[i].label));
            y += row_h + row_gap;
        }
        x += col_w[c] + col_gap;
    }
}

}  // namespace

WindingFigure::WindingFigure(wl::Layout layout, bool dark) : layout_(std::move(layout)), dark_(dark) {}

// Uses the same frame_at as paint, so a position worked out from centre_px and unit_px matches the
// drawing at the same dpi.
QPointF WindingFigure::centre_px(double dpi) const { return frame_at(dpi, layout_.view_bound).centre; }

double WindingFigure::unit_px(double dpi) const { return frame_at(dpi, layout_.view_bound).unit; }

// The painter's state is saved on entry and restored on both ways out, so the caller's pen, brush,
// font and hints survive.
void WindingFigure::paint(QPainter& p, double dpi) const {
    const wl::Palette& pal = wl::palette(dark_);
    const wl::Layout& L = layout_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QSizeF size(wl::FIG_WIDTH_IN * dpi, wl::FIG_HEIGHT_IN * dpi);
    p.fillRect(QRectF(QPointF(0, 0), size), qcolor(pal.background));
    const Frame f = frame_at(dpi, L.view_bound);

    // An empty layout shows only the background and this message, without ring, legend, notice or
    // title.
    if (L.empty) {
        centred_text(p, QString::fromUtf8(wl::EMPTY_TEXT), f.centre, figure_font(p, 12, dpi, least_text_px_),
                     qcolor(wl::EMPTY_TEXT_COLOR));
        p.restore();
        return;
    }

    for (const wl::Sector& s : L.ring)
        fill_sector(p, f, s, qcolor(pal.slot_fill), qcolor(pal.slot_edge), 0.6 * pt(dpi));
    for (const wl::SideSector& s : L.sides)
        fill_sector(p, f, s.sector, qcolor(s.fill), qcolor(wl::SIDE_EDGE), 0.6 * pt(dpi));
    // Arcs go over the sectors but before the marks and numbers, which therefore stay readable
    // where an arc crosses them.
    for (const wl::Arc& a : L.arcs) draw_arc(p, f, a, dpi);

    const QFont mark_font = figure_font(p, 10, dpi, least_text_px_);
    for (const wl::SideSector& s : L.sides)
        centred_text(p, qtext(s.mark), f.to_px(s.mark_at), mark_font, qcolor(s.mark_color));

    centred_text(p, qtext(L.centre_label), f.centre, figure_font(p, 13, dpi, least_text_px_, true), qcolor(pal.centre));

    const QFont num_font = figure_font(p, 7.5, dpi, least_text_px_);
    const QFontMetricsF nfm(num_font, p.device());
    // Slots are numbered from 1, and both the angle and the printed number use that count.
    for (std::int64_t s = 1; s <= L.num_slots; ++s) {
        const QString text = QString::number(s);
        const QPointF at = f.to_px(wl::_polar(L.slot_angle(s), wl::_NUM_R));
        const double pad = 0.12 * 7.5 * pt(dpi);
        // The circle's diameter is the larger of text width and height plus a pad on both sides,
        // so two-digit numbers may get larger circles. A text 14 wide and 12 high gives a radius
        // of 7 plus the pad.
        const double r = std::max(nfm.horizontalAdvance(text), nfm.ascent() + nfm.descent()) / 2.0 + pad;
        p.setPen(QPen(qcolor(pal.number_box_edge), 0.5 * pt(dpi)));
        p.setBrush(qcolor(pal.number_box_fill));
        p.drawEllipse(at, r, r);
        centred_text(p, text, at, num_font, qcolor(pal.number_text));
    }

    draw_legend(p, f, L, pal, dpi, least_text_px_);

    // A table that does not fit the motor's poles says so between the title and the ring.
    double title_lift = 0.0;
    if (!L.notice.empty()) {
        const QFont notice_font = figure_font(p, 9, dpi, least_text_px_, true);
        const QFontMetricsF nfm_line(notice_font, p.device());
        const QString notice = qtext(L.notice);
        p.setFont(notice_font);
        p.setPen(QColor(dark_ ? "#ff8a80" : "#b03a2e"));
        p.drawText(QPointF(f.axes.center().x() - nfm_line.horizontalAdvance(notice) / 2.0,
                           f.axes.top() - 3.0 * pt(dpi) - nfm_line.descent()),
                   notice);
        // The title moves up by the notice's line height to make room for it; without a notice the
        // lift stays 0.
        title_lift = nfm_line.height();
    }
    const QFont title_font = figure_font(p, 11, dpi, least_text_px_, true);
    const QFontMetricsF tfm(title_font, p.device());
    const QString title = qtext(L.title);
    p.setFont(title_font);
    p.setPen(qcolor(pal.title));
    p.drawText(QPointF(f.axes.center().x() - tfm.horizontalAdvance(title) / 2.0,
                       f.axes.top() - 10.0 * pt(dpi) - title_lift - tfm.descent()),
               title);
    p.restore();
}

// The resolution is stored in dots per metre (150 dpi becomes 5906). It is set before the painter
// opens because figure_font reads the device's dpi.
QImage WindingFigure::render(double dpi) const {
    QImage image(canvas_pixel_size(width_in(), height_in(), dpi), QImage::Format_ARGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    // A new QImage has uninitialised pixels, so all of them get the background first.
    image.fill(qcolor(wl::palette(dark_).background));
    QPainter p(&image);
    paint(p, dpi);
    // Ends the painter while the image is still in place, so that none is active on it when it is
    // returned.
    p.end();
    return image;
}

void WindingFigure::save_png(const QString& path, double dpi, bool tight) const {
    QImage image = render(dpi);
    if (tight) {
        const QRgb bg = qcolor(wl::palette(dark_).background).rgb();
        // The bounds start inside out, so the first pixel that differs from the background sets
        // all four. If none differs, right stays -1 and the image is saved uncropped.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] != bg) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        if (right >= 0) {
            // The margin is rounded up to whole pixels: 96 dpi gives 9.6, hence 10.
            const int pad = static_cast<int>(std::ceil(0.1 * dpi));
            // A QRect built from two points includes both corner pixels. Clipping to the image
            // matters because copy would fill any area outside it with transparent pixels.
            const QRect content = QRect(QPoint(left, top), QPoint(right, bottom))
                                      .adjusted(-pad, -pad, pad, pad)
                                      .intersected(image.rect());
            image = image.copy(content);
        }
    }
    if (!image.save(path, "PNG"))
        throw std::runtime_error("Could not write the winding diagram image '" + path.toStdString() + "'.");
}

// A given `dark` wins and the theme is not asked. The layout is built outside the try block, so
// its exceptions reach the caller.
WindingFigure build_winding_diagram_figure(const Json& all_data, std::optional<bool> dark) {
    bool use_dark = false;
    if (dark.has_value()) {
        use_dark = *dark;
    } else {
        try {
            use_dark = theme::is_dark();
        } catch (const std::exception&) {
            use_dark = false;  // an unknown theme draws light
        }
    }
    WindingFigure figure(wl::build_layout(all_data), use_dark);
    return figure;
}

QSize canvas_pixel_size(double width_in, double height_in, double dpi) {
    return QSize(static_cast<int>(width_in * dpi), static_cast<int>(height_in * dpi));
}

WindingCanvas::WindingCanvas(WindingFigure figure, QWidget* parent)
    : QWidget(parent), figure_(std::move(figure)) {
    // The floor is set on the canvas's own figure, so an image rendered from figure() carries it
    // as well.
    figure_.set_least_text_px(kLeastTextPx);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize WindingCanvas::sizeHint() const {
    return canvas_pixel_size(figure_.width_in(), figure_.height_in(), figure_.dpi());
}

// At 20 dpi the minimum is a fifth of the size hint for a figure at its default 100 dpi.
QSize WindingCanvas::minimumSizeHint() const { return canvas_pixel_size(figure_.width_in(), figure_.height_in(), 20); }

double WindingCanvas::shown_dpi() const {
    // The tighter direction decides, so the figure fits both ways. A figure of 8 by 6 inches in a
    // widget of 800 by 900 pixels gives min(100, 150), thus 100 dpi.
    return std::min(width() / figure_.width_in(), height() / figure_.height_in());
}

QPointF WindingCanvas::figure_origin() const {
    const double dpi = shown_dpi();
    // Half of the unused space goes on each side; in a direction that fits exactly the offset is
    // 0.
    return {0.5 * (width() - figure_.width_in() * dpi), 0.5 * (height() - figure_.height_in() * dpi)};
}

void WindingCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Painted as vectors at the shown resolution, so it stays sharp at any size.
    p.fillRect(rect(), qcolor(wl::palette(figure_.dark()).background));
    // paint starts at the painter's origin and fills only the figure's own rectangle, so the
    // widget is filled first and the origin moved afterwards.
    p.translate(figure_origin());
    figure_.paint(p, shown_dpi());
}
