#pragma once
// How far what a widget paints departs from a reference lightness: text that cannot be
// told from its background gives a small step.
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace test_support {

inline int largest_lightness_step(const QImage& shot, int reference) {
    int most = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            most = std::max(most, std::abs(shot.pixelColor(x, y).lightness() - reference));
    return most;
}

// Measured against the background the widget itself paints at its top-left corner.
inline int text_contrast(QWidget* w) {
    const QImage shot = w->grab().toImage();
    return largest_lightness_step(shot, shot.pixelColor(2, 2).lightness());
}

}  // namespace test_support
