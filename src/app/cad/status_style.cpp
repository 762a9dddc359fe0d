#include "app/cad/status_style.hpp"

#include <QLabel>
#include <QPalette>
#include <algorithm>

#include "app/shell/theme.hpp"

namespace cad {

namespace {

// A red of the given window's contrast for ordinary text (4.5:1), lightened on a dark
// window and darkened on a light one.
QColor problem_red(const QColor& window) {
    QColor c = QColor(170, 51, 51).toHsl();
    const bool dark = window.lightness() < 128;
    for (int step = 0; step < 52 && theme::contrast_ratio(c, window) < 4.5; ++step) {
        const int l = std::clamp(c.lightness() + (dark ? 5 : -5), 0, 255);
        c.setHsl(c.hslHue(), c.hslSaturation(), l);
    }
    return c;
}

}  // namespace

void set_status_look(QLabel* label, StatusLook look) {
    if (!label) return;
    // The style sheet sets the weight only; the colours come from the palette, inherited
    // (so they follow a change of theme) but for the red, which is made for the window
    // colour shown now.
    label->setStyleSheet(look == StatusLook::Plain ? QStringLiteral("font-weight:normal;")
                                                   : QStringLiteral("font-weight:bold;"));
    label->setPalette(QPalette());
    if (look != StatusLook::Problem) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, problem_red(p.color(QPalette::Window)));
    label->setPalette(p);
}

}  // namespace cad
