#pragma once
// A small software rasteriser for the engine's pictures: an RGB image, filled
// triangles sampled at pixel centres (no anti-aliasing, so neighbouring elements leave
// no seams and the same input always gives the same pixels), one-pixel lines, a 5x7
// text font and a 24-bit BMP encoder. No window system is involved.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fem::view {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class Image {
public:
    Image(int w, int h, Rgb fill);
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb at(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[std::size_t(y) * w_ + x] = c;
    }
    const std::vector<Rgb>& pixels() const { return px_; }

    void fill_rect(int x0, int y0, int x1, int y1, Rgb c);  // inclusive-exclusive
    // Pixel (i, j) is covered when its centre (i + 0.5, j + 0.5) is inside or on the edge.
    void fill_triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c);
    void line(double x0, double y0, double x1, double y1, Rgb c);
    // Top-left corner at (x, y); `scale` pixels per font dot. Returns the advance.
    int text(int x, int y, std::string_view s, Rgb c, int scale = 1);
    static int text_width(std::string_view s, int scale = 1) { return int(s.size()) * 6 * scale; }

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// Bottom-up 24-bit BI_RGB bitmap with rows padded to four bytes.
std::string encode_bmp(const Image& img);

}  // namespace fem::view
