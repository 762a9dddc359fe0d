/*
 * Keeps an optional copy of one picture and paints from it: setting or clearing only stores the
 * new state and schedules a repaint, while scaling, centring and the fallback text are left to the
 * paint handler.
 */
#include "app/selection/pixmap_widget.hpp"

#include <QPainter>

PixmapWidget::PixmapWidget(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PixmapWidget::setPixmap(const QPixmap& pixmap) {
    _pixmap = pixmap;
    update();
}

void PixmapWidget::clear() {
    _pixmap.reset();
    update();
}

void PixmapWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    // A picture that failed to load is null and gets the same text as none at all.
    if (_pixmap && !_pixmap->isNull()) {
        const QRect target = rect();
        // Scaled afresh from the original at every paint, so resizing never degrades it.
        const QPixmap scaled =
            _pixmap->scaled(target.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A 400x300 picture in an 800x800 widget is scaled to 800x600 and drawn at x 0, y 100.
        const int x = (target.width() - scaled.width()) / 2;
        const int y = (target.height() - scaled.height()) / 2;
        painter.drawPixmap(x, y, scaled);
    } else {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No figure available"));
    }
}
