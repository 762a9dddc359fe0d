#pragma once
// The winding-layout diagram as a free-standing figure: it owns its layout and palette,
// paints itself with QPainter at any resolution, and saves PNG images. Points convert
// at dpi/72 pixels, dpi counting logical pixels.
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/infra/json/json.hpp"
#include "core/winding/winding_layout.h"

class QImage;
class QPainter;

class WindingFigure {
public:
    WindingFigure(winding::layout::Layout layout, bool dark);

    double width_in() const { return winding::layout::FIG_WIDTH_IN; }
    double height_in() const { return winding::layout::FIG_HEIGHT_IN; }
    double dpi() const { return dpi_; }
    void set_dpi(double dpi) { dpi_ = dpi; }
    // Texts are never painted smaller than this many pixels (0: no floor), so a figure
    // shrunk into a small panel keeps readable slot numbers and legend.
    double least_text_px() const { return least_text_px_; }
    void set_least_text_px(double px) { least_text_px_ = px; }
    bool dark() const { return dark_; }
    const winding::layout::Layout& layout() const { return layout_; }

    // Paints the whole figure with its top-left corner at the painter's origin.
    void paint(QPainter& painter, double dpi) const;
    QImage render(double dpi) const;
    // The ring centre and the pixels per diagram unit at `dpi`.
    QPointF centre_px(double dpi) const;
    double unit_px(double dpi) const;
    // Writes a PNG; `tight` crops to the drawn content plus 0.1 in. Throws
    // std::runtime_error when the file cannot be written.
    void save_png(const QString& path, double dpi = 150.0, bool tight = true) const;

private:
    winding::layout::Layout layout_;
    bool dark_;
    double dpi_ = 100.0;
    double least_text_px_ = 0.0;
};

// The figure of the project's coil table; `dark` unset follows the application theme.
// Throws for a table row that is not a map.
WindingFigure build_winding_diagram_figure(const Json& all_data, std::optional<bool> dark = std::nullopt);

// Width and height in pixels of a figure of that size, fractions dropped.
QSize canvas_pixel_size(double width_in, double height_in, double dpi);

// The panel's canvas: the figure drawn as large as the widget allows with its aspect kept,
// centred on the figure's background; it asks for the figure's own pixel size and takes
// less. Texts keep kLeastTextPx.
class WindingCanvas : public QWidget {
public:
    static constexpr double kLeastTextPx = 9.0;
    explicit WindingCanvas(WindingFigure figure, QWidget* parent = nullptr);
    const WindingFigure& figure() const { return figure_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The resolution the figure is painted at in the widget's current size, and where the
    // figure's top-left corner lies.
    double shown_dpi() const;
    QPointF figure_origin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindingFigure figure_;
};
