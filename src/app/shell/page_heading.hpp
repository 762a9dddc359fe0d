#pragma once
#include <QLabel>

// The bold title line at the top of a page.
inline QLabel* make_page_heading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);
    return heading;
}
