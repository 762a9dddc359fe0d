/*
 * Folds a content area under a header button by pinning its height. The button's checked state
 * says whether the section is open, and on_toggle derives arrow and height from it. The height is
 * measured only on opening, so content that grows while open needs another on_toggle.
 */
#include "app/geometry/collapsible_section.hpp"

#include <QLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace geom {

CollapsibleSection::CollapsibleSection(const QString& title, QWidget* parent) : QWidget(parent) {
    toggle_button = new QToolButton(this);
    toggle_button->setText(title);
    toggle_button->setCheckable(true);
    toggle_button->setChecked(false);
    toggle_button->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    toggle_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_button->setArrowType(Qt::RightArrow);
    // The clicked signal fires for the user's clicks and not for setChecked, so collapse can
    // uncheck the header without a callback and expand has to call on_toggle itself.
    connect(toggle_button, &QToolButton::clicked, this, [this] { on_toggle(); });

    content_area = new QScrollArea(this);
    content_area->setMaximumHeight(0);
    content_area->setMinimumHeight(0);
    content_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content_area->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toggle_button);
    layout->addWidget(content_area);
}

void CollapsibleSection::set_height(int h) {
    content_area->setMaximumHeight(h);
    content_area->setMinimumHeight(h);
}

void CollapsibleSection::on_toggle() {
    const bool checked = toggle_button->isChecked();
    toggle_button->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
    QWidget* content = content_area->widget();
    // An open section without content stays at height 0.
    set_height(checked && content ? content->sizeHint().height() : 0);
}

void CollapsibleSection::setContentLayout(QLayout* content_layout) {
    auto* content = new QWidget;
    content->setLayout(content_layout);
    // Taken out before setWidget, which would delete the old widget at once.
    if (QWidget* old = content_area->takeWidget()) old->deleteLater();
    content_area->setWidget(content);
    collapse();
}

void CollapsibleSection::collapse() {
    set_height(0);
    toggle_button->setChecked(false);
    toggle_button->setArrowType(Qt::RightArrow);
}

void CollapsibleSection::expand() {
    if (toggle_button->isChecked()) return;
    toggle_button->setChecked(true);
    on_toggle();
}

}  // namespace geom
