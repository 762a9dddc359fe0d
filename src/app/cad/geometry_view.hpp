#pragma once
// A view on the wizard's scene: antialiased, zooms with Ctrl+wheel about the mouse,
// pans with the wheel (Shift: sideways), and frames the whole drawing on request.
#include <QGraphicsView>

namespace cad {

class GeometryScene;

class GeometryView : public QGraphicsView {
    Q_OBJECT
public:
    explicit GeometryView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // Frames every item with a 10 mm margin; an empty scene leaves the view as it is.
    void fit();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace cad
