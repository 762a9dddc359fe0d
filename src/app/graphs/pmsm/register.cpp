/*
 * Fills the graph registry from one table of key, plot function and contour flag. Each function is
 * registered inside pmsm::guarded, so malformed results end in a message on the page and do not
 * leave the callback as an exception.
 */
#include "app/graphs/pmsm/register.hpp"

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"

namespace graphs {

void register_pmsm_graphs() {
    struct Row {
        const char* key;
        void (*plot)(GraphsPage&);
        bool contour;
    };
    // The keys of the three contour rows are also the ones their plots pass to _get_scale, so
    // renaming one here means renaming it there. The inductance surfaces are not contours: they
    // call _show_canvas(false), the banded maps _show_canvas(true).
    static const Row rows[] = {
        {"induced_voltage", pmsm::_plot_induced_voltage, false},
        {"cogging_torque", pmsm::_plot_cogging_torque, false},
        {"br_no_load", pmsm::_plot_br_no_load, false},
        {"no_load_flux_linkage", pmsm::_plot_no_load_flux_linkage, false},
        {"inductance_no_load", pmsm::_plot_inductance_no_load, false},
        {"no_load_losses", pmsm::_plot_no_load_losses, false},
        {"torque_ripple", pmsm::_plot_torque_ripple, false},
        {"phase_current_on_load", pmsm::_plot_phase_current_on_load, false},
        {"inductance_on_load", pmsm::_plot_inductance_on_load, false},
        {"br_on_load", pmsm::_plot_br_on_load, false},
        {"flux_linkage_on_load", pmsm::_plot_flux_linkage_on_load, false},
        {"on_load_losses", pmsm::_plot_on_load_losses, false},
        {"torque_speed", pmsm::_plot_torque_speed, false},
        {"power_speed", pmsm::_plot_power_speed, false},
        {"eff_map_torque", pmsm::_plot_eff_map_torque, true},
        {"eff_loss_breakdown", pmsm::_plot_eff_loss_breakdown, false},
        {"eff_copper_speed", pmsm::_plot_eff_copper_speed, false},
        {"eff_core_speed", pmsm::_plot_eff_core_speed, false},
        {"eff_mag_speed", pmsm::_plot_eff_mag_speed, false},
        {"eff_copper_map", pmsm::_plot_eff_copper_map, true},
        {"eff_core_mag_map", pmsm::_plot_eff_core_mag_map, true},
        {"ld_map", pmsm::_plot_ld_map, false},
        {"lq_map", pmsm::_plot_lq_map, false},
    };
    for (const Row& r : rows) {
        const std::string key = r.key;
        auto* plot = r.plot;
        // The registered callback outlives this loop, so it holds its own copies of the key and
        // the function pointer. The inner lambda may capture by reference, because guarded runs it
        // before returning.
        register_graph(key, [key, plot](GraphsPage& page) { pmsm::guarded(page, key, [&] { plot(page); }); }, r.contour);
    }
}

}  // namespace graphs
