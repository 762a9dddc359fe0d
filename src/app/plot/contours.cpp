/*
 * Draws filled bands and labelled iso-lines by turning data coordinates into widget pixels at
 * paint time. FilledContour::draw first asks view_of whether the view can be cached as an image:
 * if not, paint_bands fills the polygons directly; if so, paint_image blits the image kept for
 * that view. Small geometry gets its image inside draw, larger geometry through start_image, whose
 * job reports back to a watcher that stores the image and queues a replot. Jobs share nothing
 * mutable with the plottable except an atomic job counter. ContourLines keeps no image and
 * recomputes its pixels, gaps and labels at every draw.
 */
#include "app/plot/contours.hpp"

#include <QPainterPath>
#include <atomic>
#include <cstdint>
#include <QPromise>
#include <QThreadPool>
#include <cmath>

#include "app/plot/figure.hpp"

namespace plot {

namespace {

// NaN and infinities are skipped, so {NaN, 2, 5} gives 2..5. With no finite value lo stays above
// hi, and the range falls back to 0..1.
QCPRange extent(const std::vector<double>& v) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : v)
        if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    return lo <= hi ? QCPRange(lo, hi) : QCPRange(0, 1);
}

}  // namespace

namespace {

// Counts the vertices of the below and above polygons too, since they cost as much to paint as the
// bands. The total decides between inline and worker imaging.
std::size_t vertex_count(const Isobands& b) {
    std::size_t n = 0;
    const auto add = [&](const std::vector<Polygon>& polys) {
        for (const Polygon& p : polys) n += p.size();
    };
    add(b.below);
    for (const auto& band : b.bands) add(band);
    add(b.above);
    return n;
}

// Coordinates to pixels: through the axis itself on the interface thread, or, for a worker,
// as the linear map of the axis at the time (coordinate `lo` at pixel `p_lo`, `hi` at `p_hi`).
struct AxisMap {
    double lo = 0, hi = 1, p_lo = 0, p_hi = 1;
    const QCPAxis* axis = nullptr;
    double operator()(double v) const {
        // With 0..10 mapped to pixels 50..450, the value 2.5 lands at 50 + 2.5 * 400 / 10 = 150.
        // This branch needs hi to differ from lo.
        return axis ? axis->coordToPixel(v) : p_lo + (v - lo) * (p_hi - p_lo) / (hi - lo);
    }
};

AxisMap axis_map(const QCPAxis* a) { return {0, 1, 0, 1, a}; }

// Samples the axis at both ends of its range, so a direction in which pixels fall as values rise
// needs no special case. It matches the axis only on a linear scale, which view_of checks before
// any image is made.
AxisMap linear_map(const QCPAxis* a) {
    const QCPRange r = a->range();
    return {r.lower, r.upper, a->coordToPixel(r.lower), a->coordToPixel(r.upper), nullptr};
}

// Everything a paint needs, detached from the plottable: the geometry is shared and immutable, the
// colours are copies.
struct Paint {
    std::shared_ptr<const Isobands> bands;
    std::vector<QColor> colors;
    std::optional<QColor> below, above;
    bool outlined = false;
};

// One path per band: neighbouring cells of a band share their edges without seams.
void fill_band(QPainter& painter, const std::vector<Polygon>& polys, const QColor& color, bool outlined,
               const AxisMap& mx, const AxisMap& my) {
    if (polys.empty()) return;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Polygon& p : polys) {
        QPolygonF q;
        q.reserve(int(p.size()));
        for (const Pt& v : p) q << QPointF(mx(v.x), my(v.y));
        // Under the winding fill, separate cells must all turn the same way, or overlapping ones
        // could cancel out and leave holes. Outlines keep their direction, because a hole is cut
        // precisely by running against its outer ring.
        if (!outlined && signed_area(p) < 0) std::reverse(q.begin(), q.end());
        path.addPolygon(q);
        path.closeSubpath();
    }
    painter.fillPath(path, color);
}

void paint_bands(QPainter& painter, const Paint& p, const AxisMap& mx, const AxisMap& my) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Isobands& b = *p.bands;
    if (p.below) fill_band(painter, b.below, *p.below, p.outlined, mx, my);
    // Stops at the shorter of the two lists: five bands with three colours fill only the first
    // three.
    for (std::size_t k = 0; k < b.bands.size() && k < p.colors.size(); ++k)
        fill_band(painter, b.bands[k], p.colors[k], p.outlined, mx, my);
    if (p.above) fill_band(painter, b.above, *p.above, p.outlined, mx, my);
}

// The bands over `area` (widget pixels) at `ratio` device pixels a pixel, on transparent.
QImage band_image(const Paint& p, QRect area, qreal ratio, const AxisMap& mx, const AxisMap& my) {
    // An area of 400 x 300 at ratio 2 gets 800 x 600 device pixels, while painting still uses
    // widget units.
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The maps yield widget pixels, so the area's corner is moved to the image's origin; without
    // this the bands would be shifted by the margins.
    painter.translate(-area.topLeft());
    paint_bands(painter, p, mx, my);
    return image;
}

// One runner shared by all filled contours, empty until set_runner is called; start_image takes an
// empty one to mean image_pool.
FilledContour::Runner& runner() {
    static FilledContour::Runner r;
    return r;
}

// One image at a time: while a view changes (a resize dragged, a zoom) only the newest one is
// worth the work, and the older jobs still queued skip theirs.
QThreadPool& image_pool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

}  // namespace

const QString FilledContour::kPlaceholderText = QStringLiteral("Drawing the map\u2026");

void FilledContour::set_runner(Runner r) { runner() = std::move(r); }

// Cuts the bands at once, asking for the regions below and above only when they have a colour.
// Members initialise in declaration order, so bands_ is ready when vertex_count reads it.
FilledContour::FilledContour(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                             const Grid& z, const BandColors& bands)
    : QCPAbstractPlottable(x, y),
      bands_(std::make_shared<const Isobands>(
          isobands(xs, ys, z, bands.edges, bands.below.has_value(), bands.above.has_value()))),
      edges_(bands.edges),
      colors_(bands.colors),
      below_(bands.below),
      above_(bands.above),
      xr_(extent(xs)),
      yr_(extent(ys)),
      vertices_(vertex_count(*bands_)) {
    setAntialiasedFill(true);
}

// Sets outlined_ so that fill_band leaves the ring directions alone.
FilledContour::FilledContour(QCPAxis* x, QCPAxis* y, Isobands geometry, const BandColors& bands, QCPRange xr,
                             QCPRange yr)
    : QCPAbstractPlottable(x, y),
      bands_(std::make_shared<const Isobands>(std::move(geometry))),
      edges_(bands.edges),
      colors_(bands.colors),
      below_(bands.below),
      above_(bands.above),
      xr_(xr),
      yr_(yr),
      outlined_(true),
      vertices_(vertex_count(*bands_)) {
    setAntialiasedFill(true);
}

// A negative distance tells QCustomPlot that nothing was hit, so clicks pass through.
double FilledContour::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange FilledContour::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = true;
    return xr_;
}

QCPRange FilledContour::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = true;
    return yr_;
}

std::optional<FilledContour::View> FilledContour::view_of(const QCPPainter* painter) const {
    // Exports paint whole at their own scale; a logarithmic axis is not one linear map.
    if (painter->modes().testFlag(QCPPainter::pmNoCaching)) return std::nullopt;
    if (keyAxis()->scaleType() != QCPAxis::stLinear || valueAxis()->scaleType() != QCPAxis::stLinear)
        return std::nullopt;
    const QRect area = keyAxis()->axisRect()->rect();
    if (area.isEmpty()) return std::nullopt;
    // The pixel ratio is part of the view, so moving to a screen of another density makes a new
    // image.
    return View{area, keyAxis()->range(), valueAxis()->range(), painter->device()->devicePixelRatioF()};
}

void FilledContour::draw(QCPPainter* painter) {
    const Paint paint{bands_, colors_, below_, above_, outlined_};
    const std::optional<View> view = view_of(painter);
    if (!view) {
        image_shown_ = false;
        paint_bands(*painter, paint, axis_map(keyAxis()), axis_map(valueAxis()));
        return;
    }
    // With 30000 vertices the image is made here and paint_image finds it ready; with 30001 it is
    // left to start_image.
    if (!(image_view_ && *image_view_ == *view) && vertices_ <= kInlineVertices) {
        image_ = band_image(paint, view->area, view->ratio, axis_map(keyAxis()), axis_map(valueAxis()));
        image_view_ = view;
    }
    paint_image(painter, *view);
}

void FilledContour::paint_image(QCPPainter* painter, const View& view) {
    image_shown_ = image_view_ && *image_view_ == view;
    if (image_shown_) {
        painter->drawImage(view.area.topLeft(), image_);
        return;
    }
    // Repaints of a view already being imaged must not start it again, or each would supersede the
    // job before it.
    if (!(pending_view_ && *pending_view_ == view)) start_image(view);
    if (image_view_) {
        // The last image where its data lies in this view, until this view's own arrives.
        const View& was = *image_view_;
        // Ratio of new to old pixels per unit: going from 0..10 to 2..7 over 400 pixels gives 80 /
        // 40 = 2.
        const auto scale = [](const QCPRange& from, const QCPRange& to, double len_from, double len_to) {
            return (len_to / to.size()) / (len_from / from.size());
        };
        const double sx = scale(was.x, view.x, was.area.width(), view.area.width());
        const double sy = scale(was.y, view.y, was.area.height(), view.area.height());
        // Puts the old lower bound at its pixel in the new view. With left edge 50, width 400 and
        // 0..10 becoming 2..7, tx is 50 - 160 - 100 = -210, so old pixel 50 goes to -110, 160
        // pixels left of the area. The last term cancels the scaling of the old offset.
        const double tx = view.area.left() + (was.x.lower - view.x.lower) * view.area.width() / view.x.size() -
                          was.area.left() * sx;
        // Anchored at the bottom edge with the sign turned, as values grow upwards and pixels
        // downwards.
        const double ty = view.area.bottom() - (was.y.lower - view.y.lower) * view.area.height() / view.y.size() -
                          was.area.bottom() * sy;
        painter->save();
        // Set before the transform, so the clip stays in widget pixels instead of being scaled
        // with the image.
        painter->setClipRect(view.area);
        painter->setTransform(QTransform(sx, 0, 0, sy, tx, ty), true);
        painter->drawImage(was.area.topLeft(), image_);
        painter->restore();
        return;
    }
    painter->save();
    painter->setPen(QColor(128, 128, 128));
    painter->drawText(view.area, Qt::AlignCenter, kPlaceholderText);
    painter->restore();
}

void FilledContour::start_image(const View& view) {
    pending_view_ = view;
    if (!watcher_) {
        watcher_ = new QFutureWatcher<QImage>(this);
        // Connected before setFuture, so that a job finishing quickly is not missed. The watcher
        // is a child of the plottable and goes with it.
        connect(watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
            // A job that skipped its work finishes without a result, and asking for one would be
            // invalid.
            if (!watcher_->future().isValid() || watcher_->future().resultCount() == 0 || !pending_view_) return;
            image_ = watcher_->future().result();
            // The watcher follows only the latest future, set in the same call as pending_view_,
            // so the two belong together.
            image_view_ = pending_view_;
            pending_view_.reset();
            if (QCustomPlot* plot = parentPlot()) plot->replot(QCustomPlot::rpQueuedReplot);
        });
    }
    // The job holds copies of what it paints: the plottable may be gone before it ends.
    auto promise = std::make_shared<QPromise<QImage>>();
    watcher_->setFuture(promise->future());
    const Paint paint{bands_, colors_, below_, above_, outlined_};
    // Axes belong to the interface thread and may move meanwhile, so their maps are fixed here,
    // before the job is queued.
    const AxisMap mx = linear_map(keyAxis()), my = linear_map(valueAxis());
    const std::uint64_t job_number = ++*latest_;
    // Captures latest_ by shared pointer and never `this`. The promise is held by pointer because
    // std::function needs a copyable callable and QPromise can only be moved.
    std::function<void()> job = [promise, paint, view, mx, my, latest = latest_, job_number] {
        promise->start();
        // Checked once, before painting: job 3 does nothing if job 4 has been started by then. A
        // job already painting runs on, but its future is no longer watched.
        if (*latest == job_number) promise->addResult(band_image(paint, view.area, view.ratio, mx, my));
        promise->finish();
    };
    if (runner()) runner()(std::move(job));
    else image_pool().start(std::move(job));
}

void FilledContour::drawLegendIcon(QCPPainter*, const QRectF&) const {}

ContourLines::ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                           const Grid& z, const std::vector<double>& levels, const QPen& pen,
                           std::function<QString(double)> label, const QFont& font, double spacing_px)
    : QCPAbstractPlottable(x, y),
      levels_(levels),
      label_(std::move(label)),
      font_(font),
      spacing_px_(spacing_px),
      xr_(extent(xs)),
      yr_(extent(ys)) {
    setPen(pen);
    // Adds one list per level, even an empty one, because draw pairs levels_ and lines_ by index.
    for (double level : levels_) lines_.push_back(isolines(xs, ys, z, level));
}

// The caller must pass at least as many lists as levels, as draw reads lines_ at each level's
// index.
ContourLines::ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& levels,
                           std::vector<std::vector<Polyline>> lines, const QPen& pen,
                           std::function<QString(double)> label, const QFont& font, double spacing_px, QCPRange xr,
                           QCPRange yr)
    : QCPAbstractPlottable(x, y),
      levels_(levels),
      lines_(std::move(lines)),
      label_(std::move(label)),
      font_(font),
      spacing_px_(spacing_px),
      xr_(xr),
      yr_(yr) {
    setPen(pen);
}

double ContourLines::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange ContourLines::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = true;
    return xr_;
}

QCPRange ContourLines::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = true;
    return yr_;
}

void ContourLines::draw(QCPPainter* painter) {
    // Labels depend on the current pixels, so those of the previous view are dropped before any is
    // placed.
    labels_.clear();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF fm(font_);
    QColor text_color = mPen.color();
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        const QString text = label_ ? label_(levels_[l]) : QString();
        const double label_w = text.isEmpty() ? 0.0 : fm.horizontalAdvance(text);
        for (const Polyline& line : lines_[l]) {
            Polyline px;
            px.reserve(line.size());
            for (const Pt& p : line) px.push_back({keyAxis()->coordToPixel(p.x), valueAxis()->coordToPixel(p.y)});
            InlineLabel placed;
            if (!text.isEmpty()) {
                // Labelled when the line reaches across more than 1.2 label widths.
                double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
                for (const Pt& p : px) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                // Takes the larger side of the bounding box, so a steep line counts as much as a
                // flat one: a label 40 pixels wide needs more than 48.
                const bool long_enough = std::max(x1 - x0, y1 - y0) > 1.2 * label_w;
                placed = place_inline_label(px, label_w + 2 * spacing_px_, long_enough ? 0.0 : INFINITY);
            } else {
                placed.pieces.push_back(px);
            }
            painter->setPen(mPen);
            painter->setBrush(Qt::NoBrush);
            for (const Polyline& piece : placed.pieces) {
                QPolygonF q;
                for (const Pt& p : piece) q << QPointF(p.x, p.y);
                painter->drawPolyline(q);
            }
            if (placed.centre) {
                const QPointF c(placed.centre->x, placed.centre->y);
                painter->save();
                painter->translate(c);
                // QPainter turns clockwise for positive angles, hence the minus sign. Moving to
                // the centre first makes the text turn about its own middle.
                painter->rotate(-placed.angle_deg);
                painter->setFont(font_);
                painter->setPen(QPen(text_color));
                const QRectF box(-label_w / 2, -fm.height() / 2, label_w, fm.height());
                painter->drawText(box, Qt::AlignCenter, text);
                painter->restore();
                // Records the same gap that was requested for the line: a 40 pixel label with 5
                // pixels of spacing gives 50.
                labels_.push_back({levels_[l], text, c, placed.angle_deg, label_w + 2 * spacing_px_});
            }
        }
    }
}

void ContourLines::drawLegendIcon(QCPPainter*, const QRectF&) const {}

}  // namespace plot
