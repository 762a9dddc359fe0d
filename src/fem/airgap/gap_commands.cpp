#include "fem/airgap/gap_commands.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "fem/interp/command.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"

namespace fem::airgap {

double selected_ring_energy(const post::Solution& sol) {
    const GapPost* gp = sol.gap_post();
    if (!gp) return 0;
    double w = 0;
    for (const StoredBand& b : gp->bands()) {
        for (std::size_t r = 0; r < sol.regions.size() && r < sol.blockSelected.size(); ++r) {
            const post::RegionInfo& ri = sol.regions[r];
            if (!sol.blockSelected[r] || !ri.labelled || ri.material != "<No Mesh>") continue;
            const double rr = std::hypot(ri.x, ri.y) * sol.unitToMetre;
            if (rr > b.r_inner && rr < b.r_outer) {
                w += gp->field(b.name).energy();
                break;
            }
        }
    }
    return w;
}

}  // namespace fem::airgap

namespace fem::interp {

namespace {

const airgap::GapPost& gap_of(Session& s, const std::string& name) {
    const auto* holder = dynamic_cast<const airgap::GapHolder*>(&s.post());
    const airgap::GapPost* gp = holder ? holder->gap_post() : nullptr;
    if (!gp) throw CommandError("no air-gap boundary named \"" + name + "\" in the solution");
    gp->band(name);  // throws for an unknown name
    return *gp;
}

}  // namespace

void register_gap_commands() {
    // The band's ring is a block without elements: its field energy (air, so also its
    // co-energy) joins the energy integrals when its label's block is selected, so the
    // co-energy of "all blocks" is the whole model's.
    if (const Command* c = find_command("mo_blockintegral")) {
        Handler inner = c->handler;
        std::string signature = c->signature;
        register_command("mo_blockintegral", signature, [inner](Session& s, const Args& a) {
            std::string reply = inner(s, a);
            const int type = a.integer(0);
            if (type != 2 && type != 17) return reply;
            const auto* sol = dynamic_cast<const post::Solution*>(s.post_or_null());
            const double ring = sol ? airgap::selected_ring_energy(*sol) : 0.0;
            if (ring == 0 || reply.size() < 2 || reply.front() != '[') return reply;
            return format_list({std::stod(reply.substr(1)) + ring});
        });
    }
    register_command("mo_gapintegral", "ti", [](Session& s, const Args& a) {
        if (a.integer(1) != 0) throw CommandError("only integral type 0 (torque) is available");
        return format_list({gap_of(s, a.text(0)).torque(a.text(0))});
    });
    register_command("mo_getgapb", "tn", [](Session& s, const Args& a) {
        auto [br, bt] = gap_of(s, a.text(0)).gap_b(a.text(0), a.num(1));
        return format_list({br, bt});
    });
}

}  // namespace fem::interp
