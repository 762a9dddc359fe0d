#include "app/graphs/im/register.hpp"

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/im/im_plots.hpp"

namespace graphs {

void register_im_graphs() {
    struct Row {
        const char* key;
        void (*plot)(GraphsPage&);
    };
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
    };
    for (const Row& r : rows) register_graph(r.key, r.plot);
}

}  // namespace graphs
