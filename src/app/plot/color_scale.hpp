#pragma once
// Colour scales of 256 entries, in plain C++: entry k is the colour at k/255 along the
// scale, interpolated linearly channel by channel between evenly placed stops; and the
// viridis table of the surfaces, which `Colormap("viridis")` reads too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plot {

struct Rgb {
    double r = 0.0, g = 0.0, b = 0.0;  // 0 to 1
};
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
inline Rgb8 to_rgb8(const Rgb& c) {
    const auto q = [](double v) { return std::uint8_t(v <= 0.0 ? 0 : v >= 1.0 ? 255 : int(v * 255.0 + 0.5)); };
    return {q(c.r), q(c.g), q(c.b)};
}

using ColorScale = std::array<Rgb, 256>;

// A published table of 256 (r, g, b) rows as a scale.
template <class Table>
ColorScale scale_from_table(const Table& rows) {
    ColorScale out;
    for (std::size_t k = 0; k < 256; ++k) out[k] = {double(rows[k][0]), double(rows[k][1]), double(rows[k][2])};
    return out;
}

// Needs at least two stops; the first is entry 0, the last entry 255.
ColorScale scale_from_stops(const std::vector<Rgb>& stops);
const ColorScale& viridis();
// ColorBrewer's diverging red-yellow-green scale from its 11 stops.
const ColorScale& rdylgn();

// The entry of a value at fraction t of a continuous scale (t clipped to 0..1).
std::size_t scale_index(double t);
// Band k of n takes entry trunc(255 k / (n - 1)); a single band takes 127.
std::size_t band_index(std::size_t k, std::size_t n);

}  // namespace plot
