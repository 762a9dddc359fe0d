// The d- and q-axis inductance of the flux look-up table as 3-D surfaces over Id and Iq.
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "app/plot/axes3d.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::pmsm {

namespace {

// One builder serves both surfaces. It is created on first use and returned by reference, so that
// set_surface_colorbar can replace it in place.
SurfaceColorbar& colorbar_builder() {
    static SurfaceColorbar builder = [](plot::Figure& fig, plot::Axes3D& ax, double lo, double hi, const QString& label) {
        fig.colorbar(ax, lo, hi, plot::viridis(), label, 9.0, 0.1, 0.6);
    };
    return builder;
}

// An empty map counts as empty too, so a flux_lut of {} leads to the message about the missing
// table and not to an error about its axes.
bool empty_value(const Json* v) { return !v || v->is_null() || (v->is_array() && v->empty()) || (v->is_object() && v->empty()); }

}  // namespace

// The old builder is handed back so that the caller can restore it later. An empty function may be
// set: calling it throws, and the plot then goes without its bar.
SurfaceColorbar set_surface_colorbar(SurfaceColorbar builder) { return std::exchange(colorbar_builder(), std::move(builder)); }

void _plot_inductance_map(GraphsPage& page, const std::string& which) {
    const Json* section = page._get_eff_map();
    const Json* lut = section && section->is_object() && !section->empty() ? member(section, "flux_lut") : nullptr;
    if (empty_value(lut))
        return page._show_placeholder(QStringLiteral("No flux / inductance LUT.\n\nEnable 'Efficiency Map and Loss "
                                                     "Calculation' in Simulation Setup and re-run the simulation."));
    if (!lut->is_object()) throw MalformedData("flux_lut is not a map");
    const std::vector<double> id = number_list(member(lut, "Id_axis"), "Id_axis");
    const std::vector<double> iq = number_list(member(lut, "Iq_axis"), "Iq_axis");
    // Any name other than "Ld" reads Lq_map, while the labels and messages show the name as given.
    const std::string key = which == "Ld" ? "Ld_map" : "Lq_map";
    const Json* grid = member(lut, key.c_str());
    if (id.empty() || iq.empty() || empty_value(grid)) return page._show_placeholder(qs(which + " map data is empty."));
    Array2 mh = shaped_grid(*grid, key, id.size(), iq.size(), "Id_axis values", "Iq_axis values");
    bool any = false;
    for (auto& row : mh)
        for (double& v : row) {
            // Henries to millihenries: 0.00035 becomes 0.35. NaN stays NaN and does not set the
            // flag.
            v *= 1000.0;
            any = any || std::isfinite(v);
        }
    // A grid without one finite value has no surface or colour range to show, and this is settled
    // before the canvas is cleared.
    if (!any)
        return page._show_placeholder(
            qs(which + " could not be evaluated on the grid (check the inductance type / current range)."));
    const Json* type = member(lut, "inductance_type");
    // A type that is not a string is shown in its plain form; a missing or null one leaves the
    // brackets in the title empty.
    const std::string kind = !type || type->is_null() ? "" : type->is_string() ? type->get<std::string>() : infra::plain_form(*type);

    page.canvas->clear();
    plot::Axes3D& ax = page.canvas->use_axes3d();
    // The grid is stored as [Id][Iq] and drawn as [Iq][Id]: 3 Id values by 5 Iq values become 5
    // rows of 3.
    ax.plot_surface(id, iq, transpose(mh), plot::viridis(), Qt::black, 0.3);
    const QString zlabel = qs(which + " (mH)");
    ax.set_labels(QStringLiteral("Id (A)"), QStringLiteral("Iq (A)"), zlabel, 9.0);
    ax.set_title(qs(which + " map  (" + kind + ")"), kTitlePt, true);
    try {
        // The range is asked for after plot_surface, which gives the axes their values. Whatever
        // the builder throws stops here, so the surface with its labels and title is still shown.
        const auto [lo, hi] = ax.color_range();
        colorbar_builder()(page.canvas->fig, ax, lo, hi, zlabel);
    } catch (...) {
        // Shown without its colour bar.
    }
    page._show_canvas(false);
    page.canvas->redraw();
}

void _plot_ld_map(GraphsPage& page) { _plot_inductance_map(page, "Ld"); }
void _plot_lq_map(GraphsPage& page) { _plot_inductance_map(page, "Lq"); }

}  // namespace graphs::pmsm
