#pragma once
// Shows one picture scaled into the widget with its proportions kept. The picture is
// painted, never handed to the layout, so its pixel size never becomes the preferred size.
#include <QPixmap>
#include <QWidget>
#include <optional>

class PixmapWidget : public QWidget {
public:
    explicit PixmapWidget(QWidget* parent = nullptr);
    void setPixmap(const QPixmap& pixmap);
    void clear();
    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QPixmap> _pixmap;
};
