#include "fem/airgap/gap_commands.hpp"

#include <string>

#include "fem/interp/command.hpp"
#include "fem/session.hpp"

namespace fem::interp {

namespace {

const airgap::GapPost& gap_of(Session& s, const std::string& name) {
    const auto* holder = dynamic_cast<const airgap::GapHolder*>(&s.post());
    const airgap::GapPost* gp = holder ? holder->gap_post() : nullptr;
    if (!gp || gp->empty()) throw CommandError("no air-gap boundary named \"" + name + "\" in the solution");
    gp->band(name);  // throws for an unknown name
    return *gp;
}

}  // namespace

void register_gap_commands() {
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
