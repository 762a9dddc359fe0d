#pragma once
// The colour-scale bar above a map graph: Min and Max boxes and the Apply and Auto
// buttons, which hand the pair (or the automatic one) to the page.
#include <QWidget>

class QDoubleSpinBox;
class QPushButton;
class GraphsPage;

class ColormapScaleWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColormapScaleWidget(GraphsPage* parent_page, QWidget* parent = nullptr);

    // Shows the bounds in use (two decimals, clamped to the boxes' range); nothing else.
    void set_range(double vmin, double vmax);
    void _apply();
    void _auto();

    QDoubleSpinBox* min_spin = nullptr;
    QDoubleSpinBox* max_spin = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* auto_btn = nullptr;

private:
    GraphsPage* _page;
};
