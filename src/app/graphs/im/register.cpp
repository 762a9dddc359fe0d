/*
 * Ties the induction-motor graph keys to their plotting functions by handing the pairs to
 * register_graph. A table holds the plain pairs and a loop passes them on, while the efficiency
 * map goes in through a call of its own. register_im_graphs has to run before one of these keys is
 * looked up.
 */
#include "app/graphs/im/register.hpp"

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/im/im_plots.hpp"

namespace graphs {

void register_im_graphs() {
    // One key with its plotter. The pointer type admits just functions that take the page and
    // return nothing, so a plotter with another signature fails to compile here.
    struct Row {
        const char* key;
        void (*plot)(GraphsPage&);
    };
    // A new graph needs its declaration in im_plots.hpp and a row here. The table is static and
    // its keys are string literals, so the key pointers stay valid for the life of the program.
    static const Row rows[] = {
        {"im_fea_torque_slip", im::_plot_im_fea_torque_slip},
        {"im_fea_torque_speed", im::_plot_im_fea_torque_speed},
        {"im_fea_current_slip", im::_plot_im_fea_current_slip},
        {"im_fea_pf_slip", im::_plot_im_fea_pf_slip},
        {"im_fea_eff_slip", im::_plot_im_fea_eff_slip},
        {"im_fea_mech_power_speed", im::_plot_im_fea_mech_power_speed},
        {"im_fea_fd_noload", im::_plot_im_fea_fd_noload},
        {"im_fea_fd_lr", im::_plot_im_fea_fd_lr},
        {"im_fea_stcu_slip", im::_plot_im_fea_stcu_slip},
        {"im_fea_rcu_slip", im::_plot_im_fea_rcu_slip},
        {"im_fea_core_slip", im::_plot_im_fea_core_slip},
        {"im_fea_loss_breakdown", im::_plot_im_fea_loss_breakdown},
        {"im_fea_flux_vs_freq", im::_plot_im_fea_flux_vs_freq},
        {"im_fea_fit_quality", im::_plot_im_fea_fit_quality},
        {"im_fea_ec_diagram", im::_plot_im_fea_ec_diagram},
        {"im_1ph_torque_speed", im::_plot_im_1ph_torque_speed},
        {"im_1ph_current_speed", im::_plot_im_1ph_current_speed},
        {"im_1ph_pf_speed", im::_plot_im_1ph_pf_speed},
        {"im_1ph_eff_speed", im::_plot_im_1ph_eff_speed},
        {"im_1ph_mech_power", im::_plot_im_1ph_mech_power},
        {"im_1ph_loss_breakdown", im::_plot_im_1ph_loss_breakdown},
        {"im_1ph_ec_diagram", im::_plot_im_1ph_ec_diagram},
        // The analytical graphs: in the dispatch only.
        {"im_ts_curve", im::_plot_im_ts_curve},
        {"im_current_speed", im::_plot_im_current_speed},
        {"im_pf_speed", im::_plot_im_pf_speed},
        {"im_eff_speed", im::_plot_im_eff_speed},
        {"im_fwd_bwd_power", im::_plot_im_fwd_bwd_power},
        {"im_current_time", im::_plot_im_current_time},
        {"im_phasor", im::_plot_im_phasor},
        {"im_pulsating_torque", im::_plot_im_pulsating_torque},
        {"im_loss_breakdown", im::_plot_im_loss_breakdown},
        {"im_flux_density", im::_plot_im_flux_density},
        {"im_material_weights", im::_plot_im_material_weights},
    };
    for (const Row& r : rows) register_graph(r.key, r.plot);
    // Registered outside the table because it passes a third argument, for which Row has no field.
    register_graph("im_eff_map", im::_plot_im_eff_map, true);
}

}  // namespace graphs
