#pragma once
// The geometry page's foldable group: a flat header button over a content area whose
// height is fixed, 0 while closed and the content's size-hint height while open.
#include <QWidget>

class QLayout;
class QScrollArea;
class QToolButton;

namespace geom {

class CollapsibleSection : public QWidget {
public:
    explicit CollapsibleSection(const QString& title = {}, QWidget* parent = nullptr);

    // Brings the arrow and the content height in line with the header's checked state.
    void on_toggle();
    // Puts `content_layout` on a new content widget and closes the section. The old
    // content is deleted later: it may be the sender of the signal that got us here.
    void setContentLayout(QLayout* content_layout);
    void expand();
    // Closes without a signal: header unchecked, arrow right, height 0.
    void collapse();

    QToolButton* toggle_button;
    QScrollArea* content_area;

private:
    void set_height(int h);
};

}  // namespace geom
