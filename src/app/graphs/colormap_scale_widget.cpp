/*
 * Lays out two numeric boxes and two buttons in a row, and turns a button press into a redraw
 * request to the page given at construction. Typing in a box or calling set_range requests nothing
 * by itself: the boxes' values reach the page only through _apply, while _auto ignores them and
 * sends an empty pair. With a null page both buttons do nothing.
 */
#include "app/graphs/colormap_scale_widget.hpp"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/graphs/graphs_page.hpp"

namespace {

QDoubleSpinBox* bound_box(QWidget* parent, double value) {
    auto* box = new QDoubleSpinBox(parent);
    // Numbers in the program's own form ("50.00"), whatever the user's locale.
    box->setLocale(QLocale::c());
    box->setDecimals(2);
    // The range has to be widened before the value is set, because a spin box clamps to its range
    // and Qt's default top is 99.99: the starting maximum of 100.0 would otherwise show as 99.99.
    box->setRange(-1e9, 1e9);
    box->setValue(value);
    box->setFixedWidth(90);
    return box;
}

}  // namespace

ColormapScaleWidget::ColormapScaleWidget(GraphsPage* parent_page, QWidget* parent)
    : QWidget(parent), _page(parent_page) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Colorbar Scale:"), this));
    row->addWidget(new QLabel(QStringLiteral("Min:"), this));
    min_spin = bound_box(this, 0.0);
    row->addWidget(min_spin);
    row->addWidget(new QLabel(QStringLiteral("Max:"), this));
    max_spin = bound_box(this, 100.0);
    row->addWidget(max_spin);
    apply_btn = new QPushButton(QStringLiteral("Apply Scale"), this);
    apply_btn->setFixedHeight(24);
    apply_btn->setStyleSheet(QStringLiteral("background-color: #455a64; color: white; font-size: 8pt; padding: 2px 8px;"));
    connect(apply_btn, &QPushButton::clicked, this, [this] { _apply(); });
    row->addWidget(apply_btn);
    auto_btn = new QPushButton(QStringLiteral("Auto Scale"), this);
    auto_btn->setFixedHeight(24);
    auto_btn->setStyleSheet(QStringLiteral("background-color: #78909c; color: white; font-size: 8pt; padding: 2px 8px;"));
    connect(auto_btn, &QPushButton::clicked, this, [this] { _auto(); });
    row->addWidget(auto_btn);
    row->addStretch();
    auto* hint = new QLabel(QStringLiteral("|  Zoom: drag to zoom in, double-click or right-click to reset"), this);
    hint->setStyleSheet(QStringLiteral("color: #555; font-size: 8pt; font-style: italic;"));
    // The hint gives way to a narrow window rather than widening it; hovering reads it whole.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint->setToolTip(hint->text());
    row->addWidget(hint);
}

// setValue rounds to the boxes' two decimals, so a later Apply sends the rounded bound: 0.126 goes
// out as 0.13.
void ColormapScaleWidget::set_range(double vmin, double vmax) {
    min_spin->setValue(vmin);
    max_spin->setValue(vmax);
}

void ColormapScaleWidget::_apply() {
    if (_page) _page->_replot_with_scale(min_spin->value(), max_spin->value());
}

void ColormapScaleWidget::_auto() {
    if (_page) _page->_replot_with_scale(std::nullopt, std::nullopt);
}
