#pragma once
// Light and dark appearance of the whole application, kept in the settings file under
// "theme". Nothing is cached: every query reads the file again, every apply builds new
// palettes. Both modes use the Fusion style with explicit palettes so the look does not
// depend on the desktop's own colour scheme.
#include <QColor>
#include <QPalette>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/infra/json/json.hpp"

class QApplication;
class QCustomPlot;

namespace theme {

inline constexpr std::string_view LIGHT = "light";
inline constexpr std::string_view DARK = "dark";
inline constexpr std::string_view _THEME_KEY = "theme";

inline constexpr std::string_view DARK_FIG = "#353535";
inline constexpr std::string_view DARK_AX = "#2b2b2b";
inline constexpr std::string_view DARK_FG = "#dcdcdc";

// "dark" when the trimmed, lower-cased text is "dark"; "light" for anything else,
// values that are not text included.
std::string normalise(const Json& value);
std::string normalise(std::string_view value);

std::string get_theme();
// Saves the normalised mode and returns it.
std::string set_theme(std::string_view mode);
bool is_dark();

// (figure background, axes background, foreground); absent `dark` follows the saved mode.
std::tuple<std::string, std::string, std::string> mpl_colors(std::optional<bool> dark = std::nullopt);

// Re-colours a plot's backgrounds, frames, ticks, labels, axes titles and axes legends;
// plotted data, colour gradients, grids and the plot's overall title keep theirs.
// Never throws, prints nothing; a null plot is left alone.
void style_mpl_figure(QCustomPlot* fig, std::optional<bool> dark = std::nullopt);

// Fusion style, palette and style sheet of `mode` (absent: the saved mode). Never throws;
// a failure prints one "[theme] could not apply" line.
void apply_theme(QApplication* app, std::optional<std::string> mode = std::nullopt);

QPalette _light_palette();
QPalette _dark_palette();

// A text colour given for the light look, as the saved mode shows it: unchanged when
// light; when dark, the same hue made light enough to read on the dark window colour at
// the 4.5:1 contrast of ordinary text (a "#555" grey becomes a light grey).
std::string text_colour(std::string_view light);
// The contrast ratio of two colours by their relative luminance, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);
extern const char* const _DARK_QSS;

// A text element of a plot is the centre title of one axis rect when it carries this
// property pointing at that rect (set by `mark_axes_title`); unmarked titles belong to
// the figure and are left alone.
inline constexpr const char* kAxesTitleProperty = "qvl_axes_title_of";
void mark_axes_title(QObject* text_element, QObject* axis_rect);

// Implemented by an axis rect that draws a third (z) axis.
class ZAxisStyling {
public:
    virtual ~ZAxisStyling() = default;
    virtual void set_z_label_color(const QColor& color) = 0;
    virtual void set_z_tick_color(const QColor& color) = 0;
};

}  // namespace theme
