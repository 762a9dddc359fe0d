/*
 * Draws into an in-memory RGB pixel array and turns the result into the bytes of a BMP file.
 * Shapes take pixel coordinates with y growing downwards and are cut to the image, so callers may
 * pass positions outside it. Text is built from small filled rectangles and lines from single
 * pixels. Later drawing overwrites earlier drawing, which makes call order the stacking order.
 */
#include "fem/view/raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace fem::view {

// Sizes below 1 become 1, so the pixel array is never empty. The product uses w_ and h_, which the
// class declares before px_ and which are therefore set first.
Image::Image(int w, int h, Rgb fill) : w_(std::max(1, w)), h_(std::max(1, h)), px_(std::size_t(w_) * h_, fill) {}

void Image::fill_rect(int x0, int y0, int x1, int y1, Rgb c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w_), y1 = std::min(y1, h_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) px_[std::size_t(y) * w_ + x] = c;
}

void Image::fill_triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c) {
    double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    // Written as a negation so that a NaN area is rejected along with a zero one.
    if (!(std::abs(area) > 0)) return;
    // Swapping two corners makes the winding positive, so one sign test, >= 0, serves for the
    // three edges below.
    if (area < 0) std::swap(x1, x2), std::swap(y1, y2);
    double minx = std::min({x0, x1, x2}), maxx = std::max({x0, x1, x2});
    double miny = std::min({y0, y1, y2}), maxy = std::max({y0, y1, y2});
    // Pixel i has its centre at i + 0.5, hence the shift by half. For x from 2.2 to 4.1 this gives
    // i = 1 to 4; column 1 (centre 1.5) is then rejected by the edge tests.
    int i0 = std::max(0, int(std::floor(minx - 0.5))), i1 = std::min(w_ - 1, int(std::ceil(maxx - 0.5)));
    int j0 = std::max(0, int(std::floor(miny - 0.5))), j1 = std::min(h_ - 1, int(std::ceil(maxy - 0.5)));
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int j = j0; j <= j1; ++j) {
        double py = j + 0.5;
        for (int i = i0; i <= i1; ++i) {
            double px = i + 0.5;
            if (edge(x0, y0, x1, y1, px, py) >= 0 && edge(x1, y1, x2, y2, px, py) >= 0 &&
                edge(x2, y2, x0, y0, px, py) >= 0)
                px_[std::size_t(j) * w_ + i] = c;
        }
    }
}

void Image::line(double x0, double y0, double x1, double y1, Rgb c) {
    // Clip to a slightly enlarged frame first (Liang-Barsky), so far-off lines cost nothing.
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    // Narrows [t0, t1] against one border: negative p means the line enters there, positive p that
    // it leaves, zero that it runs parallel. With x0 = -11 and dx = 20 the left border gives r =
    // -10 / -20 = 0.5, so drawing starts at x = -1.
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!(clip(-dx, x0 + 1) && clip(dx, w_ + 1 - x0) && clip(-dy, y0 + 1) && clip(dy, h_ + 1 - y0))) return;
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    // One step per pixel of the longer axis leaves no gaps; a zero-length line has n = 0 and still
    // takes one sample.
    int n = int(std::ceil(std::max(std::abs(bx - ax), std::abs(by - ay))));
    for (int k = 0; k <= n; ++k) {
        double t = n ? double(k) / n : 0;
        set(int(std::floor(ax + t * (bx - ax))), int(std::floor(ay + t * (by - ay))), c);
    }
}

namespace {
// 5x7 glyphs, one byte per row, bit 4 = leftmost dot.
struct Glyph {
    char ch;
    std::array<std::uint8_t, 7> rows;
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'|', {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'^', {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
};
const Glyph* glyph(char c) {
    for (const Glyph& g : kFont)
        if (g.ch == c) return &g;
    return nullptr;
}
}  // namespace

int Image::text(int x, int y, std::string_view s, Rgb c, int scale) {
    int cx = x;
    for (char ch : s) {
        if (const Glyph* g = glyph(ch))
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 5; ++k)
                    if (g->rows[r] & (0x10 >> k)) fill_rect(cx + k * scale, y + r * scale, cx + (k + 1) * scale, y + (r + 1) * scale, c);
        // Characters without a glyph, the space among them, still advance, which keeps the result
        // equal to text_width.
        cx += 6 * scale;
    }
    return cx - x;
}

std::string encode_bmp(const Image& img) {
    const int w = img.width(), h = img.height();
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and are stored in 16.
    const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
    const std::size_t dataSize = stride * h, fileSize = 54 + dataSize;
    std::string out(fileSize, '\0');
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = char(v & 0xFF), out[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF), put16(at + 2, v >> 16);
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, std::uint32_t(fileSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));  // positive: bottom-up rows
    put16(26, 1);
    put16(28, 24);
    put32(34, std::uint32_t(dataSize));
    put32(38, 2835), put32(42, 2835);  // 72 dpi
    for (int y = 0; y < h; ++y) {
        std::size_t row = 54 + stride * std::size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            Rgb c = img.at(x, y);
            out[row + 3 * x] = char(c.b), out[row + 3 * x + 1] = char(c.g), out[row + 3 * x + 2] = char(c.r);
        }
    }
    return out;
}

}  // namespace fem::view
