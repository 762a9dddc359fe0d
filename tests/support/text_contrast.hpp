#pragma once
// The contrast of the texts a window paints, measured on its picture by the relative
// luminance of WCAG 2: for every visible, enabled label, check box and radio button with
// text, the most common colour of its box is the background and the pixel farthest from it
// the ink. Disabled controls are left out, as the guideline leaves them out.
#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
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
        const QRect seen = w->visibleRegion().boundingRect();
        if (seen.width() < 4 || seen.height() < 4) continue;
        const QRect box = seen.translated(w->mapTo(window, QPoint(0, 0))).intersected(shot.rect());
        std::map<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) ++counts[shot.pixel(x, y)];
        if (counts.empty()) continue;
        const QColor background(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first);
        double best = 1.0;
        for (const auto& [rgb, n] : counts) best = std::max(best, wcag_contrast(QColor(rgb), background));
        out.push_back({text.toStdString(), best});
    }
    return out;
}

}  // namespace test_support
