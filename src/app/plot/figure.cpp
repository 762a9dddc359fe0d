#include "app/plot/figure.hpp"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/plot/axes3d.hpp"
#include "app/plot/colorbar.hpp"
#include "app/shell/theme.hpp"

namespace plot {

namespace {

// Where an element sits in the figure's grid; (-1, -1) when it is not there.
std::pair<int, int> cell_of(QCPLayoutGrid* grid, QCPLayoutElement* element) {
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->hasElement(r, c) && grid->element(r, c) == element) return {r, c};
    return {-1, -1};
}

QCPAxisRect* rect_of(AxesLike& a) {
    if (auto* ax = dynamic_cast<Axes*>(&a)) return ax->rect();
    return dynamic_cast<QCPAxisRect*>(&a);
}

// True where the pixel differs from the background by more than rounding.
bool differs(QRgb p, QRgb bg) {
    return std::abs(qRed(p) - qRed(bg)) > 2 || std::abs(qGreen(p) - qGreen(bg)) > 2 ||
           std::abs(qBlue(p) - qBlue(bg)) > 2;
}

}  // namespace

Figure::Figure(double width_in, double height_in, double dpi)
    : plot_(new QCustomPlot), dpi_(dpi), px_per_pt_(dpi / 72.0) {
    plot_->setLocale(QLocale::c());
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setAntialiasedElements(QCP::aeAll);
    plot_->setNoAntialiasingOnDrag(false);
    plot_->resize(int(std::lround(width_in * dpi)), int(std::lround(height_in * dpi)));
    plot_->setMinimumSize(int(std::lround(width_in * dpi * 0.5)), int(std::lround(height_in * dpi * 0.5)));
    // A widget not shown yet gets no resize event; the drawing area follows the size now.
    plot_->setViewport(plot_->rect());
    // Annotations lie above the legends; the click read-out above the hover one.
    plot_->addLayer(QStringLiteral("annot"), plot_->layer(QStringLiteral("legend")), QCustomPlot::limAbove);
    plot_->addLayer(QStringLiteral("annot_top"), plot_->layer(QStringLiteral("annot")), QCustomPlot::limAbove);
    // QCustomPlot lays out on its own too (a resize, an image export): equal aspects follow.
    aspect_hook_ = QObject::connect(plot_, &QCustomPlot::afterLayout, plot_, [this] { keep_aspect(); });
    clear();
}

Figure::~Figure() {
    QObject::disconnect(aspect_hook_);
    axes_.clear();
    if (!plot_->parent()) delete plot_;
}

void Figure::clear() {
    axes_.clear();
    stack_.clear();
    colorbars_.clear();
    axes3d_ = nullptr;
    plot_->clearPlottables();
    plot_->clearItems();
    plot_->plotLayout()->clear();
    plot_->plotLayout()->simplify();
    plot_->plotLayout()->setColumnSpacing(0);
    plot_->plotLayout()->setRowSpacing(0);
}

Axes& Figure::add_axes() {
    auto* rect = new QCPAxisRect(plot_);
    // Its face under the grid and everything drawn, as the plot's own first axes has it.
    rect->setLayer(QStringLiteral("background"));
    plot_->plotLayout()->addElement(0, 0, rect);
    axes_.push_back(std::make_unique<Axes>(*this, rect, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)));
    stack_.push_back(axes_.back().get());
    return *axes_.back();
}

std::vector<Axes*> Figure::subplots(int rows) {
    clear();
    std::vector<Axes*> out;
    auto* group = new QCPMarginGroup(plot_);
    for (int r = 0; r < rows; ++r) {
        auto* rect = new QCPAxisRect(plot_);
        rect->setLayer(QStringLiteral("background"));
        plot_->plotLayout()->addElement(r, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        axes_.push_back(std::make_unique<Axes>(*this, rect, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)));
        stack_.push_back(axes_.back().get());
        out.push_back(axes_.back().get());
    }
    return out;
}

Axes3D& Figure::add_axes3d() {
    clear();
    auto* rect = new Axes3D(*this);
    plot_->plotLayout()->addElement(0, 0, rect);
    axes3d_ = rect;
    stack_.push_back(rect);
    return *rect;
}

void Figure::add_title(QCPAxisRect* rect, QCPTextElement* title) { put_above(rect, title, nullptr); }

void Figure::add_caption(QCPAxisRect* rect, QCPTextElement* caption) {
    // Joins the group the title shares with the rect: a new one would take the rect from it.
    put_above(rect, caption, rect->marginGroup(QCP::msLeft));
}

void Figure::put_above(QCPAxisRect* rect, QCPTextElement* text, QCPMarginGroup* group) {
    QCPLayoutGrid* grid = plot_->plotLayout();
    const auto [row, col] = cell_of(grid, rect);
    if (row < 0) return;
    grid->insertRow(row);
    grid->addElement(row, col, text);
    // The text shares the axes' side margins, so it is centred over the plotting area.
    if (!group) {
        group = new QCPMarginGroup(plot_);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    }
    text->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    grid->setRowStretchFactor(row, 0.001);
}

ColorBar& Figure::colorbar(AxesLike& parent, const BandColors& bands, const QString& label, double label_pt,
                           double pad, double shrink) {
    QCPAxisRect* host = rect_of(parent);
    if (!host) throw std::invalid_argument("a colour bar needs axes of this figure");
    return place_colorbar(*host, new ColorBar(plot_, bands, shrink), label, label_pt, pad);
}

ColorBar& Figure::colorbar(AxesLike& parent, double vmin, double vmax, const ColorScale& scale, const QString& label,
                           double label_pt, double pad, double shrink) {
    QCPAxisRect* host = rect_of(parent);
    if (!host) throw std::invalid_argument("a colour bar needs axes of this figure");
    return place_colorbar(*host, new ColorBar(plot_, vmin, vmax, scale, shrink), label, label_pt, pad);
}

ColorBar& Figure::place_colorbar(QCPAxisRect& host, ColorBar* bar, const QString& label, double label_pt, double pad) {
    bar->set_pad_fraction(pad);
    QCPLayoutGrid* grid = plot_->plotLayout();
    const auto [row, col] = cell_of(grid, &host);
    grid->addElement(row, col + 1, bar);
    auto* group = new QCPMarginGroup(plot_);
    host.setMarginGroup(QCP::msTop | QCP::msBottom, group);
    bar->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(label_pt * px_per_pt_))));
    bar->value_axis()->setLabel(label);
    bar->value_axis()->setLabelFont(f);
    QFont t;
    t.setPixelSize(std::max(1, int(std::lround(tick_pt_ * px_per_pt_))));
    bar->value_axis()->setTickLabelFont(t);
    bar->value_axis()->setTickLength(0, int(std::lround(3.5 * px_per_pt_)));
    bar->value_axis()->setTickLabelPadding(int(std::lround(3.5 * px_per_pt_)));
    colorbars_.push_back(bar);
    stack_.push_back(bar);
    return *bar;
}

AxesLike* Figure::axes_at(QPointF pixel) const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (QRectF((*it)->area()).contains(pixel)) return *it;
    return nullptr;
}

void Figure::tight_layout() {
    for (const auto& a : axes_) a->rect()->setAutoMargins(QCP::msAll);
}

int Figure::main_row() const {
    if (axes_.empty()) return 0;
    return cell_of(plot_->plotLayout(), axes_.front()->rect()).first;
}

void Figure::layout_now() {
    QCPLayoutGrid* grid = plot_->plotLayout();
    const auto pass = [&] {
        for (auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
            grid->update(phase);
    };
    pass();
    // A colour bar's width follows its length (one twentieth of it, as bars usually are)
    // and the gap follows the width of the axes beside it; both follow the layout they
    // change, so the sizing repeats until it settles and a repaint never shifts the figure.
    for (int round = 0; round < 4 && !colorbars_.empty(); ++round) {
        bool changed = false;
        for (ColorBar* bar : colorbars_) {
            const auto [row, col] = cell_of(grid, bar);
            QCPLayoutElement* host = col > 0 ? grid->element(row, col - 1) : nullptr;
            const QRect host_rect = host ? host->rect() : bar->rect();
            const double shrink_len = bar->bar_rect().height();
            const int bar_w = std::max(8, int(std::lround(shrink_len / 20.0)));
            // The size limits hold the inner rectangle, the bar itself.
            const int gap = std::max(0, int(std::lround(bar->pad_fraction() * host_rect.width())));
            changed = changed || bar->minimumSize().width() != bar_w || grid->columnSpacing() != gap;
            bar->setSizeConstraintRect(QCPLayoutElement::scrInnerRect);
            bar->setMinimumSize(bar_w, 0);
            bar->setMaximumSize(bar_w, QWIDGETSIZE_MAX);
            grid->setColumnSpacing(gap);
        }
        if (!changed) break;
        pass();
        pass();
    }
    keep_aspect();
    for (const auto& a : axes_) a->place_legend();
}

void Figure::keep_aspect() {
    // Called right after a layout: the margins are the ones the labels need. The long side's
    // are widened, evenly, and only the axes' own: a title sharing them stays centred over the
    // area and as wide as before.
    bool changed = false;
    for (const auto& a : axes_) {
        if (!a->equal_aspect_) continue;
        const QRect in = a->rect()->rect();
        const double dx = a->x_axis()->range().size(), dy = a->y_axis()->range().size();
        if (!(dx > 0) || !(dy > 0) || in.width() <= 0 || in.height() <= 0) continue;
        QMargins m = a->rect()->margins();
        if (in.width() * dy > in.height() * dx) {
            const int extra = in.width() - int(std::lround(in.height() * dx / dy));
            m.setLeft(m.left() + extra / 2);
            m.setRight(m.right() + extra - extra / 2);
        } else {
            const int extra = in.height() - int(std::lround(in.width() * dy / dx));
            m.setTop(m.top() + extra / 2);
            m.setBottom(m.bottom() + extra - extra / 2);
        }
        a->rect()->setMargins(m);
        changed = true;
    }
    if (changed) plot_->plotLayout()->update(QCPLayoutElement::upLayout);
}

void Figure::render() {
    for (const auto& a : axes_) a->autoscale();
    layout_now();
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void Figure::draw() {
    theme::style_mpl_figure(plot_);
    render();
}

void Figure::draw_idle() {
    // One queued render for any number of requests made before the event loop gets to it.
    if (plot_->property("qvl_draw_pending").toBool()) return;
    plot_->setProperty("qvl_draw_pending", true);
    QTimer::singleShot(0, plot_, [this] {
        plot_->setProperty("qvl_draw_pending", false);
        layout_now();
        plot_->replot(QCustomPlot::rpImmediateRefresh);
    });
}

void Figure::save_png(const QString& path, double dpi, bool tight, QColor background) const {
    const double scale = dpi / dpi_;
    QImage image = plot_->toPixmap(0, 0, scale).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("the figure could not be drawn");
    if (tight) {
        const QColor bg_color = background.isValid() ? background : QColor(image.pixel(0, 0));
        const QRgb bg = bg_color.rgb();
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!differs(row[x], bg)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right >= left) {
            const int margin = int(std::lround(0.1 * dpi));
            const QRect box = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin);
            image = image.copy(box.intersected(image.rect()));
        }
    }
    if (!image.save(path, "PNG")) throw std::runtime_error("could not write " + path.toStdString());
}

}  // namespace plot
