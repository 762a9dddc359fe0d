#pragma once
// The look of a workbook cell: font, fill, border and alignment, each optional (an unset
// part keeps the workbook's default). Plain values compared as a whole, so a save makes
// one library format per distinct style.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace xlsx {

// 0xRRGGBB.
using Rgb = std::uint32_t;

struct Font {
    std::string name;                 // empty: the default typeface
    double size = 0.0;                // points; 0: the default size
    bool bold = false;
    std::optional<Rgb> color;         // unset: the default colour
    auto operator<=>(const Font&) const = default;
};

enum class Pattern : std::uint8_t { Solid };

struct Fill {
    Pattern pattern = Pattern::Solid;
    Rgb color = 0xFFFFFF;             // the foreground colour, which a solid fill shows
    std::optional<Rgb> background;    // unset: the library's default
    auto operator<=>(const Fill&) const = default;
};

enum class LineStyle : std::uint8_t { Thin };

struct Side {
    LineStyle style = LineStyle::Thin;
    Rgb color = 0x000000;
    auto operator<=>(const Side&) const = default;
};

struct Border {
    std::optional<Side> left, right, top, bottom;
    auto operator<=>(const Border&) const = default;
};

enum class Horizontal : std::uint8_t { General, Left, Center, Right };
enum class Vertical : std::uint8_t { Bottom, Center, Top };

struct Alignment {
    Horizontal horizontal = Horizontal::General;
    Vertical vertical = Vertical::Bottom;
    auto operator<=>(const Alignment&) const = default;
};

struct Style {
    std::optional<Font> font;
    std::optional<Fill> fill;
    std::optional<Border> border;
    std::optional<Alignment> alignment;
    bool empty() const { return !font && !fill && !border && !alignment; }
    auto operator<=>(const Style&) const = default;
};

}  // namespace xlsx
