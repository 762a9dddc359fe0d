#pragma once
// The window of a shown engine session: draws the session's current model or solution
// (through the engine's own renderer) and follows it command by command. Zoom with the
// wheel or a dragged rectangle, pan with the right or middle button, "Zoom natural"
// returns to the whole model; a click on a solution reads |B|, Bx, By and A there.
#include <QWidget>
#include <optional>
#include <string_view>

#include "fem/view/view.hpp"

class QLabel;

namespace fem {
class Session;
struct PostDocument;
}  // namespace fem

namespace femview {

class ViewerCanvas;

class FemViewer : public QWidget {
    Q_OBJECT
public:
    explicit FemViewer(fem::Session& session, QWidget* parent = nullptr);

    // Called after each command of the session.
    void follow(std::string_view command);
    bool showing_solution() const;
    // The mapping of the canvas at its current size.
    fem::view::Transform transform() const;
    QWidget* canvas() const;
    QString readout() const;

    void zoom_natural();
    void zoom_to(const fem::view::Box& box);
    void zoom_by(double factor, QPointF aboutPixel);
    void pan_by(QPointF pixels);
    void read_at(QPointF pixel);
    fem::view::Box current_box() const;
    QImage render(QSize size) const;

private:
    fem::Session& session_;
    ViewerCanvas* canvas_;
    QLabel* readout_;
    bool postMode_ = false;
    const fem::PostDocument* lastPost_ = nullptr;
    std::optional<fem::view::Box> local_;  // the user's own zoom, until the session zooms
};

// Installs the factory that gives every shown session of this process a FemViewer
// (GUI thread only; sessions opened on other threads stay without a window).
void install_viewer_factory();

}  // namespace femview
