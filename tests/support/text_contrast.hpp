#pragma once
// The contrast of the texts a window paints, measured on its picture by the relative
// luminance of WCAG 2: for every visible, enabled label, check box and radio button with
// text, the most common colour of its box is the background and the pixel farthest from it
// the ink. Disabled controls are left out, as the guideline leaves them out. Beside it, the
// backgrounds that fields and labels paint.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace test_support {

inline double wcag_luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double wcag_contrast(const QColor& a, const QColor& b) {
    const double la = wcag_luminance(a), lb = wcag_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct PaintedText {
    std::string text;
    double contrast;
};

// The box of `w` in `window`'s picture, as far as it is seen, and the colours painted in it
// with their pixel counts; empty when too little of it shows.
inline std::map<QRgb, int> painted_colours(QWidget* window, const QImage& shot, QWidget* w) {
    std::map<QRgb, int> counts;
    const QRect seen = w->visibleRegion().boundingRect();
    if (seen.width() < 4 || seen.height() < 4) return counts;
    const QRect box = seen.translated(w->mapTo(window, QPoint(0, 0))).intersected(shot.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ++counts[shot.pixel(x, y)];
    return counts;
}

inline QColor most_common(const std::map<QRgb, int>& counts) {
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// The texts of `window` (and its children) as painted, with their contrast.
inline std::vector<PaintedText> painted_texts(QWidget* window) {
    const QImage shot = window->grab().toImage();
    std::vector<PaintedText> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) text = l->text();
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) text = qobject_cast<QAbstractButton*>(w)->text();
        if (text.trimmed().isEmpty()) continue;
        const std::map<QRgb, int> counts = painted_colours(window, shot, w);
        if (counts.empty()) continue;
        const QColor background = most_common(counts);
        double best = 1.0;
        for (const auto& [rgb, n] : counts) best = std::max(best, wcag_contrast(QColor(rgb), background));
        out.push_back({text.toStdString(), best});
    }
    return out;
}

// The background each visible field (line, combo, spin and text boxes, tables) and each
// text label of `window` paints: the most common colour of its box. A field or strip left
// in the light look shows up here in the dark theme, whatever its text contrast.
struct PaintedBackground {
    std::string what;
    QColor colour;
};

inline std::vector<PaintedBackground> painted_backgrounds(QWidget* window) {
    const QImage shot = window->grab().toImage();
    std::vector<PaintedBackground> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        std::string what;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull() && !l->text().trimmed().isEmpty())
            what = "label \"" + l->text().toStdString() + "\"";
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            what = "field " + (e->objectName().isEmpty() ? "\"" + e->text().toStdString() + "\"" : e->objectName().toStdString());
        else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                 qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            what = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
        if (what.empty()) continue;
        const std::map<QRgb, int> counts = painted_colours(window, shot, w);
        if (!counts.empty()) out.push_back({what, most_common(counts)});
    }
    return out;
}

}  // namespace test_support
