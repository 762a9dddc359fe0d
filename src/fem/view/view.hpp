#pragma once
// The engine's two views and how they are drawn: the pre-processor view of a model and
// the post-processor view of a solution (optional |B| density plot with its legend, the
// model outline over it). Bitmaps and the application's viewer draw through here, so a
// picture never needs a display.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fem/view/raster.hpp"

namespace fem {
class Session;
struct PostDocument;
namespace model { struct Document; }
namespace post { struct Solution; }
}  // namespace fem

namespace fem::view {

// A window onto the drawing, in model units (mm).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0) && !(y1 > y0); }
    Box zoomed(double factor) const;  // about the centre; factor > 1 shows less
};

// Model <-> pixel mapping: the box fitted into the plot area, centred, square pixels.
struct Transform {
    double scale = 1;      // pixels per mm
    double ox = 0, oy = 0; // pixel of the model origin
    static Transform fit(const Box& b, int x0, int y0, int w, int h, int margin);
    double px(double x) const { return ox + x * scale; }
    double py(double y) const { return oy - y * scale; }
    double mx(double px) const { return (px - ox) / scale; }
    double my(double py) const { return (oy - py) / scale; }
};

struct DensityPlot {
    bool shown = false;
    bool legend = true;
    bool grey = false;
    double upper = 2, lower = 0;
    std::string type = "mag";
};

// Per-session state of the view commands (in Session::view_state).
struct ViewState {
    std::optional<Box> pre;   // none: natural extent
    std::optional<Box> post;
    DensityPlot density;
    const PostDocument* post_of = nullptr;  // the solution `post` and `density` belong to
};
ViewState& state(Session& s);  // created on first use; resets post settings for a new solution

inline constexpr int kBands = 20;
inline constexpr Rgb kBackground{255, 255, 255};
Rgb band_colour(int band, bool grey);
// Band of a value on [lower, upper]: values outside take the end bands.
int band_of(double v, double lower, double upper);
// The band edges the legend writes, top (upper) first.
std::string legend_label(double v);
inline constexpr int kLegendWidth = 150;

// Where the air-gap bands of a solution put each side: a side turned by its band angle is
// drawn turned, so the picture shows the machine as it stood at the solve. Every other
// answer (point values, element centroids) stays in the drawn frame; this maps between the
// two. Sides are told apart by radius: no element lies inside a band's ring.
class SideTurns {
public:
    SideTurns() = default;
    explicit SideTurns(const post::Solution& sol);
    bool any() const { return !bands_.empty(); }
    // Counter-clockwise turn (radians) of the side holding a point at radius r (mm).
    double angle_at(double r) const;
    // Drawn point to where the picture shows it, and back.
    void to_shown(double& x, double& y) const;
    void to_drawn(double& x, double& y) const;

private:
    struct Band {
        double mid;            // mm
        double inner, outer;   // rad
    };
    std::vector<Band> bands_;  // only bands with a side turned
};

Box natural_box(const model::Document& d);
Box natural_box(const post::Solution& sol);

// Pre-processor picture of `d` through `box` (natural when empty).
Image render_model(const model::Document& d, const Box& box, int w, int h);
// Where the plot of a solution view goes (the legend takes the right-hand strip).
Transform solution_transform(const post::Solution& sol, const Box& box, const DensityPlot& dp, int w, int h);
Image render_solution(const post::Solution& sol, const Box& box, const DensityPlot& dp, int w, int h);
Transform model_transform(const Box& box, int w, int h);

// The value plotted for one element (|B| in T for "mag", |J| in A/mm² for "jmag").
double plotted_value(const post::Solution& sol, int element, const std::string& type);
bool known_plot_type(const std::string& type);

}  // namespace fem::view
