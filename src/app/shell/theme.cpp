/*
 * Keeps the saved light or dark mode and turns it into colours for the application, for plots and
 * for single texts. Every mode passes through normalise, both when saved and when read, so the
 * rest only has to tell DARK from everything else. set_theme only stores the choice: open windows
 * change when apply_theme runs, and each plot needs its own style_mpl_figure call. When no mode is
 * passed, the functions fall back on the saved one.
 */
#include "app/shell/theme.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QStyleFactory>
#include <QStyleHints>
#include <exception>
#include "app/plot/qcp.hpp"
#include <stdexcept>

#include "core/infra/core_config.hpp"
#include "core/infra/log.hpp"

namespace theme {

namespace {

// Filled by position in _light_palette and _dark_palette. All fields have the same type, so a
// changed order here would still compile and silently swap colours.
struct PaletteColors {
    QColor window, base, text, disabled, accent;
    QColor alternate_base, tooltip_base, highlighted_text, placeholder;
};

QPalette build_palette(const PaletteColors& c) {
    QPalette p;
    // Setting a role without a group sets it for the active, inactive and disabled states at once.
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternate_base);
    p.setColor(QPalette::ToolTipBase, c.tooltip_base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.window);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, QColor(Qt::red));
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.highlighted_text);
    p.setColor(QPalette::PlaceholderText, c.placeholder);
    // Must follow the general settings above, which would otherwise overwrite the disabled
    // colours.
    p.setColor(QPalette::Disabled, QPalette::Text, c.disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.disabled);
    return p;
}

// The length is passed along because a string_view need not end in a zero byte.
QColor named(std::string_view text) { return QColor(QString::fromUtf8(text.data(), static_cast<int>(text.size()))); }

// Works on a copy of the pen, so width and line style stay as they were.
QPen recoloured(QPen pen, const QColor& color) {
    pen.setColor(color);
    return pen;
}

void style_axes(QCustomPlot* fig, QCPAxisRect* rect, const QColor& axes_bg, const QColor& fg) {
    rect->setBackground(QBrush(axes_bg));
    for (QCPAxis* axis : rect->axes()) {
        axis->setBasePen(recoloured(axis->basePen(), fg));
        axis->setTickPen(recoloured(axis->tickPen(), fg));
        axis->setSubTickPen(recoloured(axis->subTickPen(), fg));
        axis->setTickLabelColor(fg);
        axis->setLabelColor(fg);
    }
    // ZAxisStyling is not a QObject, so qobject_cast cannot find it; dynamic_cast can cross from
    // the axis rect to this second base.
    if (auto* z = dynamic_cast<ZAxisStyling*>(rect)) {
        z->set_z_label_color(fg);
        // A failure here must not keep the titles and legends below from being coloured.
        try {
            z->set_z_tick_color(fg);
        } catch (...) {
        }
    }
    // An axes title is a separate element of the plot's layout, not part of its rect, so the whole
    // layout is searched for titles marked with this rect. An unmarked title yields a null
    // pointer, which never equals the rect.
    for (QCPLayoutElement* element : fig->plotLayout()->elements(true)) {
        auto* title = qobject_cast<QCPTextElement*>(element);
        if (!title || title->property(kAxesTitleProperty).value<QObject*>() != rect) continue;
        if (!title->text().isEmpty()) title->setTextColor(fg);
    }
    for (QCPLayoutElement* element : rect->insetLayout()->elements(false)) {
        auto* legend = qobject_cast<QCPLegend*>(element);
        if (!legend) continue;
        legend->setBrush(QBrush(axes_bg));
        legend->setBorderPen(recoloured(legend->borderPen(), fg));
        legend->setTextColor(fg);
        for (int i = 0; i < legend->itemCount(); ++i)
            if (QCPAbstractLegendItem* item = legend->item(i)) item->setTextColor(fg);
    }
}

}  // namespace

// Repeats the text, window and accent colours of _dark_palette in hex: 220 is dc, 53 is 35, and
// 42, 130, 218 is 2a82da. Change them together.
const char* const _DARK_QSS =
    "\nQToolTip { color: #dcdcdc; background-color: #353535; border: 1px solid #2a82da; }\n"
    "QMenu::separator { background: #4a4a4a; height: 1px; }\n";

std::string normalise(std::string_view value) {
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed().toLower();
    return text == QLatin1String("dark") ? std::string(DARK) : std::string(LIGHT);
}

std::string normalise(const Json& value) {
    if (!value.is_string()) return std::string(LIGHT);
    // The explicit string_view selects the text overload.
    return normalise(std::string_view(value.get_ref<const std::string&>()));
}

// A missing entry gives LIGHT through the default, and an unknown saved value gives it through
// normalise.
std::string get_theme() { return normalise(core_config::get_setting(_THEME_KEY, std::string(LIGHT))); }

// Unknown text is stored as light too: set_theme("blue") saves and returns "light".
std::string set_theme(std::string_view mode) {
    std::string normalised = normalise(mode);
    core_config::set_setting(_THEME_KEY, normalised);
    return normalised;
}

bool is_dark() { return get_theme() == DARK; }

std::tuple<std::string, std::string, std::string> mpl_colors(std::optional<bool> dark) {
    if (dark.value_or(is_dark())) return {std::string(DARK_FIG), std::string(DARK_AX), std::string(DARK_FG)};
    return {"white", "white", "black"};
}

// Does not replot, so the new colours show at the plot's next replot. If something throws midway,
// the elements already handled keep their new colours.
void style_mpl_figure(QCustomPlot* fig, std::optional<bool> dark) {
    try {
        if (!fig) return;
        const auto [figure_bg, axes_bg, fg] = mpl_colors(dark);
        fig->setBackground(QBrush(named(figure_bg)));
        const QColor axes_colour = named(axes_bg), fg_colour = named(fg);
        for (QCPLayoutElement* element : fig->plotLayout()->elements(true)) {
            if (auto* rect = qobject_cast<QCPAxisRect*>(element)) {
                style_axes(fig, rect, axes_colour, fg_colour);
            } else if (auto* scale = qobject_cast<QCPColorScale*>(element)) {
                // A colour scale holds its axis rect privately, so the walk over the layout does
                // not meet it; it is reached through the scale's axis.
                if (QCPAxisRect* own = scale->axis() ? scale->axis()->axisRect() : nullptr)
                    style_axes(fig, own, axes_colour, fg_colour);
            }
        }
    } catch (...) {
    }
}

void apply_theme(QApplication* app, std::optional<std::string> mode) {
    // Holds the name for the failure line: first the raw argument, then the normalised mode. It
    // stays empty if no mode was passed and reading the saved one throws.
    std::string shown = mode.value_or(std::string());
    try {
        const std::string normalised = mode ? normalise(std::string_view(*mode)) : get_theme();
        shown = normalised;
        // Thrown so that a missing application is reported by the same handler as other failures.
        if (!app) throw std::runtime_error("there is no application object");
        const bool dark = normalised == DARK;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Has its own handler because the style and palette below should still be applied if this
        // fails.
        try {
            QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
        } catch (...) {
        }
#endif
        // A new style object each time, because setStyle takes ownership of it. The palette has to
        // be set after the style, since switching styles resets the palette.
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        if (!fusion) throw std::runtime_error("the Fusion style is not available");
        QApplication::setStyle(fusion);
        if (dark) {
            QApplication::setPalette(_dark_palette());
            app->setStyleSheet(QString::fromUtf8(_DARK_QSS));
        } else {
            QApplication::setPalette(_light_palette());
            // The empty sheet removes the dark rules when switching back from dark.
            app->setStyleSheet(QString());
        }
    } catch (const std::exception& e) {
        infra::print_line("[theme] could not apply '" + shown + "': " + e.what());
    } catch (...) {
        infra::print_line("[theme] could not apply '" + shown + "': unknown error");
    }
}

QPalette _light_palette() {
    return build_palette({QColor(240, 240, 240), QColor(255, 255, 255), QColor(0, 0, 0), QColor(160, 160, 160),
                          QColor(0, 120, 215), QColor(245, 245, 245), QColor(255, 255, 255), QColor(Qt::white),
                          QColor(120, 120, 120)});
}

// The window colour 53, 53, 53 is also written out in text_colour and, as #353535, in DARK_FIG and
// _DARK_QSS; all have to agree.
QPalette _dark_palette() {
    return build_palette({QColor(53, 53, 53), QColor(35, 35, 35), QColor(220, 220, 220), QColor(127, 127, 127),
                          QColor(42, 130, 218), QColor(53, 53, 53), QColor(53, 53, 53), QColor(Qt::black),
                          QColor(150, 150, 150)});
}

// Stored as a plain QObject pointer, the type style_axes reads back and only compares. A null rect
// removes the mark's effect.
void mark_axes_title(QObject* text_element, QObject* axis_rect) {
    if (text_element) text_element->setProperty(kAxesTitleProperty, QVariant::fromValue(axis_rect));
}

namespace {

// Undoes the sRGB curve per channel, then weights the channels; the weights add up to 1, so black
// gives 0 and white 1. Grey 53 gives about 0.036.
double relative_luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
// give 1.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string text_colour(std::string_view light) {
    const QColor given(QString::fromUtf8(light.data(), static_cast<qsizetype>(light.size())));
    // Text that is not a colour comes back unchanged in dark mode too.
    if (!given.isValid() || !is_dark()) return std::string(light);
    // A little above 4.5, so a darker panel inside the window still reads.
    const QColor window(53, 53, 53);
    QColor c = given.toHsl();
    // Raises the lightness in steps of 5 and tests before each step; the first pass sets the
    // starting value again. "#555" starts at 85, still has about 4.98 at 165, and stops at 170
    // with about 5.28, giving "#aaaaaa". White reaches about 12.3 against this window, so the
    // target can be met for every hue.
    for (int l = c.lightness(); l <= 255 && contrast_ratio(c, window) < 5.0; l += 5)
        c.setHsl(c.hslHue(), c.hslSaturation(), std::min(l, 255));
    // The result is in #rrggbb form even if a colour name was given, and carries no alpha.
    return c.name().toStdString();
}

}  // namespace theme
