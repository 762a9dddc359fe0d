/*
 * Holds a surface as quads in data units and paints it by hand through a fixed orthographic view.
 * Plotting sets the data ranges, the quads and their face colours, while labels and title are set
 * apart from it. Each paint then maps data to a centred box, the box to the view and the view to
 * pixels of the current rectangle. Painting goes back to front: panes, grid lines, quads sorted by
 * depth, then axes with ticks and labels. The inherited 2-D axes stay hidden and serve as holders
 * of colours.
 */
#include "app/plot/axes3d.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/infra/text_form.hpp"

namespace plot {

namespace {

// Degrees. The projection takes them as they are and draw() turns the same pair into radians to
// choose the back panes, so both must keep using these constants or the panes would not match the
// view.
constexpr double kElev = 30.0, kAzim = -60.0;
// The box's proportions: x and y equal, z three quarters of them.
constexpr double kAspect[3] = {1.0, 1.0, 0.75};

// Sizes are rounded to whole pixels and held at 1 or more, since Qt refuses a pixel size of zero
// or less.
QFont font_pt(double size_pt, double px_per_pt, bool bold = false) {
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size_pt * px_per_pt))));
    f.setBold(bold);
    return f;
}

// The three-argument QColor is fully opaque, so a near quad hides the far ones painted before it.
QColor qcolor(const Rgb& c) {
    const Rgb8 q = to_rgb8(c);
    return QColor(q.r, q.g, q.b);
}

// Non-finite values are skipped. With none left, lo stays above hi and the range becomes (0, 1). A
// single repeated value gets one unit of width, so all 5s give (4.5, 5.5) and later divisions by
// the width have something to divide by.
std::pair<double, double> finite_range(const std::vector<double>& v) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : v)
        if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    if (!(lo <= hi)) return {0.0, 1.0};
    if (lo == hi) return {lo - 0.5, hi + 0.5};
    return {lo, hi};
}

QString tick_text(double v) { return QString::fromStdString(infra::format_general(v, 6)); }

}  // namespace

// The axes made by the base class are hidden, not removed: draw() reads the x colours from the
// bottom one and the y colours from the left one. Black is the starting colour until a caller or
// the theme sets another.
Axes3D::Axes3D(Figure& fig) : QCPAxisRect(fig.canvas()), fig_(fig), px_per_pt_(fig.px_per_pt()) {
    for (QCPAxis* a : axes()) {
        a->setVisible(false);
        a->grid()->setVisible(false);
        a->setLabelColor(Qt::black);
        a->setTickLabelColor(Qt::black);
    }
}

// Replaces any earlier surface. Face colours are fixed here, so a later change of colour scale
// needs a new call.
void Axes3D::plot_surface(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                          const ColorScale& scale, const QColor& edge, double edge_pt) {
    quads_.clear();
    edge_ = edge;
    edge_pt_ = edge_pt;
    std::tie(x0_, x1_) = finite_range(x);
    std::tie(y0_, y1_) = finite_range(y);
    std::vector<double> all;
    for (const auto& row : z) all.insert(all.end(), row.begin(), row.end());
    // Every finite height counts here, even one whose quads are all dropped below, so the box can
    // reach higher or lower than the drawn surface.
    std::tie(z0_, z1_) = finite_range(all);
    std::vector<double> means;
    for (std::size_t j = 0; j + 1 < y.size() && j + 1 < z.size(); ++j) {
        for (std::size_t i = 0; i + 1 < x.size() && i + 1 < z[j].size(); ++i) {
            Quad q;
            // Corners run round the quad, and the heights on the next line follow the same order.
            // Swapping two would make the polygon cross itself.
            q.xy = {Pt{x[i], y[j]}, Pt{x[i + 1], y[j]}, Pt{x[i + 1], y[j + 1]}, Pt{x[i], y[j + 1]}};
            q.z = {z[j][i], z[j][i + 1], z[j + 1][i + 1], z[j + 1][i]};
            if (!std::all_of(q.z.begin(), q.z.end(), [](double v) { return std::isfinite(v); })) continue;
            q.mean = 0.25 * (q.z[0] + q.z[1] + q.z[2] + q.z[3]);
            means.push_back(q.mean);
            quads_.push_back(q);
        }
    }
    if (means.empty()) {
        cmin_ = 0.0, cmax_ = 1.0;
    } else {
        cmin_ = *std::min_element(means.begin(), means.end());
        cmax_ = *std::max_element(means.begin(), means.end());
    }
    for (Quad& q : quads_) {
        // Means of 2, 4 and 6 give t of 0, 0.5 and 1. When all means are equal, t is 0 and every
        // quad takes the colour for the low end. This needs its own pass because the range is
        // known only after the last quad.
        const double t = cmax_ > cmin_ ? (q.mean - cmin_) / (cmax_ - cmin_) : 0.0;
        q.face = qcolor(scale[scale_index(t)]);
    }
}

// Only stores the texts. An empty one drops that label at paint time but keeps the axis line and
// its ticks.
void Axes3D::set_labels(const QString& x, const QString& y, const QString& z, double size_pt) {
    xlabel_ = x, ylabel_ = y, zlabel_ = z, label_pt_ = size_pt;
}

// The first call creates the element and hands it to the figure. Later calls change that same
// element, so the figure never gets a second title for these axes.
void Axes3D::set_title(const QString& text, double size_pt, bool bold) {
    const QFont f = font_pt(size_pt, px_per_pt_, bold);
    if (!title_) {
        title_ = new QCPTextElement(fig_.canvas(), text, f);
        theme::mark_axes_title(title_, this);
        fig_.add_title(this, title_);
    }
    title_->setText(text);
    title_->setFont(f);
}

QString Axes3D::title() const { return title_ ? title_->text() : QString(); }

// Maps each range to -0.5..0.5 and then scales it, so z ends at -0.375 and 0.375. A range without
// width lands in the middle, and values outside the range land outside the box.
std::array<double, 3> Axes3D::box_point(double x, double y, double z) const {
    const auto norm = [](double v, double lo, double hi) { return hi > lo ? (v - lo) / (hi - lo) - 0.5 : 0.0; };
    return {norm(x, x0_, x1_) * kAspect[0], norm(y, y0_, y1_) * kAspect[1], norm(z, z0_, z1_) * kAspect[2]};
}

// Projects the eight box corners, one per bit pattern of c, to find the box's extent on screen.
// The smaller of the two ratios is used for both directions, so the box keeps its proportions in a
// wide or tall rectangle.
Axes3D::Frame Axes3D::frame() const {
    double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (int c = 0; c < 8; ++c) {
        const double bx = (c & 1 ? 0.5 : -0.5) * kAspect[0], by = (c & 2 ? 0.5 : -0.5) * kAspect[1],
                     bz = (c & 4 ? 0.5 : -0.5) * kAspect[2];
        const Projected p = project_ortho(bx, by, bz, kElev, kAzim);
        u0 = std::min(u0, p.u), u1 = std::max(u1, p.u), v0 = std::min(v0, p.v), v1 = std::max(v1, p.v);
    }
    const QRect r = rect();
    // Room round the box for ticks and labels.
    const double scale = 0.72 * std::min(r.width() / (u1 - u0), r.height() / (v1 - v0));
    // Shifts the origin so that the middle of the projected extent falls on the middle of the
    // rectangle. The signs differ because v grows upwards and pixel rows grow downwards.
    const QPointF centre(r.center().x() - scale * (u0 + u1) / 2, r.center().y() + scale * (v0 + v1) / 2);
    return {scale, centre};
}

QPointF Axes3D::project(double x, double y, double z) const {
    const auto b = box_point(x, y, z);
    const Projected p = project_ortho(b[0], b[1], b[2], kElev, kAzim);
    // Worked out anew on each call from the current rectangle, so results go stale after a resize
    // and should not be kept.
    const Frame f = frame();
    return {f.centre.x() + f.scale * p.u, f.centre.y() - f.scale * p.v};
}

void Axes3D::draw(QCPPainter* painter) {
    QCPAxisRect::draw(painter);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor xc = axis(QCPAxis::atBottom)->labelColor(), yc = axis(QCPAxis::atLeft)->labelColor();
    const QColor xtc = axis(QCPAxis::atBottom)->tickLabelColor(), ytc = axis(QCPAxis::atLeft)->tickLabelColor();
    const QColor line_color = axis(QCPAxis::atBottom)->basePen().color();

    // The panes behind the surface: the faces whose outside looks away from the viewer.
    const Projected view = project_ortho(0, 0, 0, kElev, kAzim);
    (void)view;
    // The horizontal part of the direction towards the viewer. Here vx is about 0.43 and vy about
    // -0.75, so the back faces lie at x0_ and y1_ and the front edges at x1_ and y0_.
    const double e = kElev * std::numbers::pi / 180.0, a = kAzim * std::numbers::pi / 180.0;
    const double vx = std::cos(e) * std::cos(a), vy = std::cos(e) * std::sin(a);
    const double bx = vx > 0 ? x0_ : x1_, fx = vx > 0 ? x1_ : x0_;  // back and front x
    const double by = vy > 0 ? y0_ : y1_, fy = vy > 0 ? y1_ : y0_;
    const double bz = z0_;
    const auto P = [&](double x, double y, double z) { return project(x, y, z); };
    QColor pane(242, 242, 242, 128);
    const QPolygonF pane_x({P(bx, y0_, z0_), P(bx, y1_, z0_), P(bx, y1_, z1_), P(bx, y0_, z1_)});
    const QPolygonF pane_y({P(x0_, by, z0_), P(x1_, by, z0_), P(x1_, by, z1_), P(x0_, by, z1_)});
    const QPolygonF pane_z({P(x0_, y0_, bz), P(x1_, y0_, bz), P(x1_, y1_, bz), P(x0_, y1_, bz)});
    painter->setPen(QPen(QColor(200, 200, 200), 0.8 * px_per_pt_));
    painter->setBrush(pane);
    for (const QPolygonF& p : {pane_x, pane_y, pane_z}) painter->drawPolygon(p);

    // The same tick lists serve the grid lines and the axes below, which keeps the two in line.
    const auto xt = nice_ticks(x0_, x1_, 6), yt = nice_ticks(y0_, y1_, 6), zt = nice_ticks(z0_, z1_, 6);
    QPen grid(QColor(200, 200, 200), 0.8 * px_per_pt_);
    painter->setPen(grid);
    // Each x tick gets a line up the back y pane and one across the floor; they meet at the pane's
    // foot.
    for (double t : xt) {
        painter->drawLine(P(t, by, z0_), P(t, by, z1_));
        painter->drawLine(P(t, y0_, bz), P(t, y1_, bz));
    }
    for (double t : yt) {
        painter->drawLine(P(bx, t, z0_), P(bx, t, z1_));
        painter->drawLine(P(x0_, t, bz), P(x1_, t, bz));
    }
    for (double t : zt) {
        painter->drawLine(P(bx, y0_, t), P(bx, y1_, t));
        painter->drawLine(P(x0_, by, t), P(x1_, by, t));
    }

    // The surface, far quads first.
    std::vector<std::pair<double, const Quad*>> order;
    for (const Quad& q : quads_) {
        // The sum over four corners ranks quads just as their mean depth would, so no division is
        // needed.
        double depth = 0.0;
        for (int k = 0; k < 4; ++k) {
            const auto b = box_point(q.xy[std::size_t(k)].x, q.xy[std::size_t(k)].y, q.z[std::size_t(k)]);
            depth += project_ortho(b[0], b[1], b[2], kElev, kAzim).depth;
        }
        order.emplace_back(depth, &q);
    }
    // Later polygons cover earlier ones, so this order alone decides what is hidden. Ties keep the
    // order of quads_, which makes repeated paints identical.
    std::stable_sort(order.begin(), order.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    painter->setPen(QPen(edge_, edge_pt_ * px_per_pt_));
    for (const auto& [depth, q] : order) {
        QPolygonF poly;
        for (int k = 0; k < 4; ++k) poly << P(q->xy[std::size_t(k)].x, q->xy[std::size_t(k)].y, q->z[std::size_t(k)]);
        painter->setBrush(q->face);
        painter->drawPolygon(poly);
    }

    // Axes along the front edges: x at the front y on the floor, y at the front x on the
    // floor, z up the leftmost vertical edge; ticks and labels pushed away from the box.
    const QFont tick_font = font_pt(fig_.tick_label_pt(), px_per_pt_);
    const QFont label_font = font_pt(label_pt_, px_per_pt_);
    const QPointF box_centre = P((x0_ + x1_) / 2, (y0_ + y1_) / 2, (z0_ + z1_) / 2);
    // Unit direction on screen from the box's centre to a point, or straight down when the two
    // coincide.
    const auto outward = [&](QPointF at) {
        QPointF d = at - box_centre;
        const double n = std::hypot(d.x(), d.y());
        return n > 0 ? d / n : QPointF(0, 1);
    };
    const auto draw_axis = [&](QPointF from, QPointF to, const std::vector<double>& ticks,
                               const std::function<QPointF(double)>& at, const QColor& tick_color,
                               const QColor& label_color, const QString& label, bool vertical_label) {
        painter->setPen(QPen(line_color, 0.8 * px_per_pt_));
        painter->drawLine(from, to);
        painter->setFont(tick_font);
        const QFontMetricsF fm(tick_font);
        double reach = 0.0;
        for (double t : ticks) {
            const QPointF p = at(t);
            const QPointF out = outward(p);
            painter->setPen(QPen(line_color, 0.8 * px_per_pt_));
            painter->drawLine(p, p + out * 3.5 * px_per_pt_);
            const QString text = tick_text(t);
            const QSizeF sz(fm.horizontalAdvance(text), fm.height());
            // The gap grows with the text's extent along the outward direction. Text 20 wide and
            // 12 high moves a further 10 pixels when pushed sideways but 6 when pushed down, so
            // wide numbers clear the tick mark.
            const QPointF c = p + out * (6.0 * px_per_pt_ + 0.5 * std::hypot(sz.width() * out.x(), sz.height() * out.y()));
            painter->setPen(QPen(tick_color));
            painter->drawText(QRectF(c.x() - sz.width() / 2, c.y() - sz.height() / 2, sz.width(), sz.height()),
                              Qt::AlignCenter, text);
            reach = std::max(reach, std::hypot(sz.width() * out.x(), sz.height() * out.y()));
        }
        if (label.isEmpty()) return;
        const QPointF mid = (from + to) / 2.0;
        const QPointF out = outward(mid);
        // Adding the largest tick text extent keeps the axis label beyond the numbers, however
        // long they are.
        const QPointF c = mid + out * (12.0 * px_per_pt_ + reach + QFontMetricsF(label_font).height());
        // Confines the shift and rotation to this label; otherwise the next axis would be drawn
        // from a moved origin.
        painter->save();
        painter->translate(c);
        if (vertical_label) painter->rotate(-90);
        painter->setFont(label_font);
        painter->setPen(QPen(label_color));
        painter->drawText(QRectF(-200, -20, 400, 40), Qt::AlignCenter, label);
        painter->restore();
    };
    draw_axis(P(x0_, fy, z0_), P(x1_, fy, z0_), xt, [&](double t) { return P(t, fy, z0_); }, xtc, xc, xlabel_, false);
    draw_axis(P(fx, y0_, z0_), P(fx, y1_, z0_), yt, [&](double t) { return P(fx, t, z0_); }, ytc, yc, ylabel_, false);
    // The leftmost vertical edge on screen.
    double best_u = INFINITY, zx = x0_, zy = y0_;
    // Tries the four corners of the floor. The strict comparison keeps the first corner found when
    // two are equally far left.
    for (double cx : {x0_, x1_})
        for (double cy : {y0_, y1_})
            if (P(cx, cy, z0_).x() < best_u) best_u = P(cx, cy, z0_).x(), zx = cx, zy = cy;
    // The z colours come from members because the base class has no third axis to hold them.
    draw_axis(P(zx, zy, z0_), P(zx, zy, z1_), zt, [&](double t) { return P(zx, zy, t); }, ztick_color_, zlabel_color_,
              zlabel_, true);
    painter->restore();
}

}  // namespace plot
