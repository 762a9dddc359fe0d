/*
 * Keeps a window in step with an engine session. Handle hooks the session's command callback; each
 * command reaches follow, which picks the model or the solution, drops a zoom that no longer
 * applies and asks for a repaint. The canvas keeps only the mouse gesture in progress: it paints
 * what render returns and turns gestures into zoom, pan and read calls on the viewer. Drawing and
 * reading both start from current_box, so a pixel is read at the place where it was drawn.
 */
#include "app/femview/fem_viewer.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "core/infra/femm/engine_endpoint.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"

namespace femview {

// A left drag opens a zoom rectangle and a left click reads a point; right and middle drags pan.
// Model coordinates come from the viewer's transform at the moment of use.
class ViewerCanvas : public QWidget {
public:
    explicit ViewerCanvas(FemViewer* v) : QWidget(v), v_(v) {
        setMinimumSize(200, 150);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, v_->render(size()));
        if (rubber_) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            p.drawRect(QRectF(press_, *rubber_).normalized());
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        // A wheel notch is 120 units: one notch up zooms by 1.25, two by 1.5625, one down by 0.8.
        double steps = e->angleDelta().y() / 120.0;
        if (steps != 0) v_->zoom_by(std::pow(1.25, steps), e->position());
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        press_ = last_ = e->position();
        button_ = e->button();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (button_ == Qt::LeftButton) {
            rubber_ = e->position();
            update();
        } else if (button_ == Qt::RightButton || button_ == Qt::MiddleButton) {
            v_->pan_by(e->position() - last_);
            // pan_by takes the movement since the last event, so the start point has to move
            // along.
            last_ = e->position();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (button_ == Qt::LeftButton) {
            QRectF r(press_, e->position());
            r = r.normalized();
            // A drag must exceed 4 pixels both ways to zoom; anything smaller counts as a click,
            // so a shaky hand still gets a reading.
            if (r.width() > 4 && r.height() > 4) {
                auto t = v_->transform();
                // Pixel y grows downwards and model y upwards, so the lower edge of the rectangle
                // gives the box its smaller y.
                v_->zoom_to({t.mx(r.left()), t.my(r.bottom()), t.mx(r.right()), t.my(r.top())});
            } else {
                v_->read_at(e->position());
            }
        }
        rubber_.reset();
        button_ = Qt::NoButton;
        update();
    }

private:
    FemViewer* v_;
    QPointF press_, last_;
    std::optional<QPointF> rubber_;
    Qt::MouseButton button_ = Qt::NoButton;
};

FemViewer::FemViewer(fem::Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowTitle(tr("Model viewer"));
    setObjectName("femViewer");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* natural = new QPushButton(tr("Zoom natural"), this);
    natural->setObjectName("zoomNatural");
    connect(natural, &QPushButton::clicked, this, [this] { zoom_natural(); });
    readout_ = new QLabel(this);
    readout_->setObjectName("readout");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(natural);
    bar->addWidget(readout_, 1);
    canvas_ = new ViewerCanvas(this);
    layout->addLayout(bar);
    layout->addWidget(canvas_, 1);
    canvas_->resize(session.view_width, session.view_height);
    // The extra 20 and 50 pixels leave room for the margins and the button row around the canvas.
    resize(session.view_width + 20, session.view_height + 50);
}

bool FemViewer::showing_solution() const { return postMode_ && session_.post_or_null(); }

QWidget* FemViewer::canvas() const { return canvas_; }
QString FemViewer::readout() const { return readout_->text(); }

// Only the name before the bracket counts: "mi_zoom(0,0,10,10)" is read as "mi_zoom", which
// selects the model view and drops the user's zoom.
void FemViewer::follow(std::string_view command) {
    std::string_view name = command.substr(0, command.find('('));
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    // The solution is compared with lastPost_ before that is updated: "open" switches to the
    // solution only if a new one has appeared, and a new or vanished one ends the user's zoom.
    const fem::PostDocument* post = session_.post_or_null();
    if (name.starts_with("mo_")) postMode_ = true;
    else if (name.starts_with("mi_") || name == "newdocument") postMode_ = false;
    else if (name == "open") postMode_ = post && post != lastPost_;
    if (post != lastPost_) local_.reset();
    lastPost_ = post;
    if (name.find("zoom") != std::string_view::npos) local_.reset();
    if (name == "main_restore") {
        show();
        raise();
    } else if (name == "main_resize") {
        // Window size minus canvas size is the surround, so the canvas itself gets the session's
        // view size: a window of 820 around a canvas of 800 becomes 1020 for a view of 1000.
        resize(session_.view_width + (width() - canvas_->width()), session_.view_height + (height() - canvas_->height()));
    }
    canvas_->update();
}

// The user's own zoom comes first, then the box the session stored, then the natural box. A stored
// solution box counts only if it belongs to the current solution. With no document a box from -1
// to 1 keeps the transform usable.
fem::view::Box FemViewer::current_box() const {
    if (local_) return *local_;
    auto* vs = session_.view_state.get();
    if (showing_solution()) {
        if (vs && vs->post_of == session_.post_or_null() && vs->post) return *vs->post;
        return fem::view::natural_box(static_cast<const fem::post::Solution&>(*session_.post_or_null()));
    }
    if (vs && vs->pre) return *vs->pre;
    if (auto* d = session_.document_or_null()) return fem::view::natural_box(*d);
    return {-1, -1, 1, 1};
}

namespace {
// Plot settings stored for another solution are ignored in favour of the defaults.
fem::view::DensityPlot density_of(fem::Session& s) {
    auto* vs = s.view_state.get();
    if (vs && vs->post_of == s.post_or_null()) return vs->density;
    return {};
}
}  // namespace

fem::view::Transform FemViewer::transform() const {
    QSize sz = canvas_->size();
    if (showing_solution())
        return fem::view::solution_transform(static_cast<const fem::post::Solution&>(*session_.post_or_null()), current_box(),
                                             density_of(session_), sz.width(), sz.height());
    return fem::view::model_transform(current_box(), sz.width(), sz.height());
}

QImage FemViewer::render(QSize size) const {
    // A canvas may have no width or height yet; the image is at least 1 by 1 pixel.
    int w = std::max(1, size.width()), h = std::max(1, size.height());
    fem::view::Image img(w, h, fem::view::kBackground);
    if (showing_solution())
        img = fem::view::render_solution(static_cast<const fem::post::Solution&>(*session_.post_or_null()), current_box(),
                                         density_of(session_), w, h);
    else if (auto* d = session_.document_or_null())
        img = fem::view::render_model(*d, current_box(), w, h);
    QImage out(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        // QImage pads its rows to 4 bytes, so a row 5 pixels wide takes 16 bytes and not 15; each
        // row therefore needs its own start address.
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            fem::view::Rgb c = img.at(x, y);
            row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
        }
    }
    return out;
}

// Stores the natural box as the user's zoom, so it also overrides a zoom set by the session.
void FemViewer::zoom_natural() {
    local_.reset();
    if (showing_solution()) local_ = fem::view::natural_box(static_cast<const fem::post::Solution&>(*session_.post_or_null()));
    else if (auto* d = session_.document_or_null()) local_ = fem::view::natural_box(*d);
    canvas_->update();
}

void FemViewer::zoom_to(const fem::view::Box& box) {
    // A box without width or height would leave no usable scale, so it is ignored and the old view
    // stays.
    if (box.x1 > box.x0 && box.y1 > box.y0) local_ = box;
    canvas_->update();
}

void FemViewer::zoom_by(double factor, QPointF at) {
    // The model point under the pointer stays where it is.
    auto t = transform();
    double mx = t.mx(at.x()), my = t.my(at.y());
    fem::view::Box b = current_box();
    // Each edge's distance from the point is divided by the factor: with the point at 2, a box
    // from 0 to 10 and factor 2, the new box runs from 1 to 6, and the point still sits a fifth of
    // the way in.
    local_ = fem::view::Box{mx + (b.x0 - mx) / factor, my + (b.y0 - my) / factor, mx + (b.x1 - mx) / factor,
                            my + (b.y1 - my) / factor};
    canvas_->update();
}

void FemViewer::pan_by(QPointF d) {
    auto t = transform();
    fem::view::Box b = current_box();
    double dx = d.x() / t.scale, dy = d.y() / t.scale;
    // The box moves against the drag in x. In y the sign flips because pixels count downwards. At
    // 2 pixels per unit, 10 pixels to the right shift the box by -5.
    local_ = fem::view::Box{b.x0 - dx, b.y0 + dy, b.x1 - dx, b.y1 + dy};
    canvas_->update();
}

void FemViewer::read_at(QPointF pixel) {
    auto t = transform();
    double x = t.mx(pixel.x()), y = t.my(pixel.y());
    QString where = QString("x = %1 mm, y = %2 mm").arg(x, 0, 'g', 6).arg(y, 0, 'g', 6);
    if (!showing_solution()) {
        readout_->setText(where);
        return;
    }
    const auto& sol = static_cast<const fem::post::Solution&>(*session_.post_or_null());
    // The picture shows a turned side turned; the solution answers in its drawn frame.
    const fem::view::SideTurns turns(sol);
    double dx = x, dy = y;
    turns.to_drawn(dx, dy);
    // A negative index means that no element holds the point.
    int e = sol.locate(dx, dy);
    if (e < 0) {
        readout_->setText(where + tr(": outside the solved region"));
        return;
    }
    auto v = sol.pointValues(e, dx, dy);
    // Turns the field vector by the side's angle: at 90 degrees (1, 0) becomes (0, 1). The new x
    // component waits in bx because the next line still needs the old v[1]. The magnitude does not
    // change.
    if (double ang = turns.angle_at(std::hypot(x, y)); ang != 0) {
        // components as the picture shows them
        double c = std::cos(ang), sn = std::sin(ang), bx = c * v[1] - sn * v[2];
        v[2] = sn * v[1] + c * v[2];
        v[1] = bx;
    }
    readout_->setText(where + QString(": |B| = %1 T, Bx = %2 T, By = %3 T, A = %4 Wb/m")
                                  .arg(std::hypot(v[1], v[2]), 0, 'g', 6)
                                  .arg(v[1], 0, 'g', 6)
                                  .arg(v[2], 0, 'g', 6)
                                  .arg(v[0], 0, 'g', 6));
}

namespace {
// Ties a viewer to its session for the life of the handle. The session must outlive the handle,
// whose destructor still writes to it.
class Handle : public femm::SessionViewer {
public:
    explicit Handle(fem::Session& s) : session_(s), viewer_(new FemViewer(s)) {
        viewer_->setAttribute(Qt::WA_DeleteOnClose, false);  // closing only hides it
        QPointer<FemViewer> v = viewer_;
        s.on_command = [v](fem::Session&, std::string_view cmd, std::string_view) {
            // Widgets may be touched only on their own thread, so commands run on another one are
            // not followed. The QPointer turns null if the viewer is destroyed first.
            if (v && QThread::currentThread() == v->thread()) v->follow(cmd);
        };
    }
    ~Handle() override {
        // The callback goes first, so no command can reach the viewer while it is being deleted.
        session_.on_command = nullptr;
        delete viewer_.data();
    }

private:
    fem::Session& session_;
    QPointer<FemViewer> viewer_;
};
}  // namespace

void install_viewer_factory() {
    femm::set_viewer_factory([](fem::Session& s) -> std::unique_ptr<femm::SessionViewer> {
        // A null result tells the caller that this session gets no window.
        if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
        return std::make_unique<Handle>(s);
    });
}

}  // namespace femview
