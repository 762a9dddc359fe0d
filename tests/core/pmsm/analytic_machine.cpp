/*
 * Stands in for the field solver by parsing its command texts and answering from the linear d/q
 * equations of a magnet machine. Commands that set currents and angles only store values;
 * mi_analyze turns them into d/q currents and flux linkages, which the torque and circuit queries
 * then read, so those queries fail until a solve has succeeded. ScopedAnalyticMachine installs a
 * factory whose endpoints share one parameter set and one solve counter, and its destructor puts
 * the previous factory back.
 */
#include "analytic_machine.hpp"

#include <algorithm>
#include <charconv>

#include "core/infra/femm/command.hpp"
#include "core/modelprep/dq/transforms.hpp"

namespace efftest {

namespace {

// name and the comma-separated arguments of name(a,b,...), quotes removed.
std::pair<std::string, std::vector<std::string>> split_command(std::string_view c) {
    const auto open = c.find('(');
    std::string name(c.substr(0, open));
    std::vector<std::string> args;
    if (open == std::string_view::npos) return {name, args};
    // Drops the opening bracket and the last character, so the command must end with its closing
    // bracket.
    std::string_view rest = c.substr(open + 1, c.size() - open - 2);
    std::string cur;
    bool quoted = false;
    for (char ch : rest) {
        // A comma inside quotes belongs to the argument: "A,B",10 gives A,B and 10.
        if (ch == '"') quoted = !quoted;
        else if (ch == ',' && !quoted) args.push_back(cur), cur.clear();
        else cur.push_back(ch);
    }
    if (!rest.empty()) args.push_back(cur);
    return {name, args};
}

double number(const std::string& s) {
    // Text that is not a number leaves this 0.0 in place.
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string reply(std::initializer_list<double> values) {
    std::string out = "[";
    for (double v : values) {
        if (out.size() > 1) out += ' ';
        out += femm::format_number(v);
    }
    return out + "]";
}

}  // namespace

std::string AnalyticMachine::execute(std::string_view command) {
    const auto [name, args] = split_command(command);
    const auto phase_index = [&](const std::string& n) {
        const auto it = std::find(p_->phases.begin(), p_->phases.end(), n);
        return it == p_->phases.end() ? -1 : static_cast<int>(it - p_->phases.begin());
    };
    if (name == "mi_modifycircprop") {
        const int k = phase_index(args.at(0));
        if (k < 0) return "error: no circuit " + args.at(0);
        if (number(args.at(1)) == 1) circuit_current_[static_cast<std::size_t>(k)] = number(args.at(2));
        return "";
    }
    if (name == "mi_modifyboundprop") {
        const double prop = number(args.at(1));
        if (prop == 10) angle_inner_ = number(args.at(2));
        if (prop == 11) angle_outer_ = number(args.at(2));
        return "";
    }
    if (name == "mi_analyze") {
        // Counted before the failure checks, so a failed solve uses up a number too. The count
        // runs across all endpoints of one scope.
        const int n = ++*solves_;
        if (p_->fail_analyze && n == p_->fail_analyze) return "error: solver failed to converge";
        // Electrical angle: 4 pole pairs turned by 15 give 60.
        theta_e_ = p_->pole_pairs * (p_->outer_rotor ? angle_outer_ : angle_inner_);
        std::vector<double> iw(3, 0.0);
        for (std::size_t k = 0; k < 3; ++k) iw[k] = circuit_current_[k] * p_->paths;
        std::tie(i_d_, i_q_) = modelprep::dq::ClarkePark(iw[0], iw[1], iw[2], theta_e_);
        // The first solve is exempt from this check, which needs the d/q currents just computed.
        if (n > 1 && p_->fail_at && p_->fail_at(i_d_, i_q_)) return "error: cannot write the solution";
        psi_d_ = p_->psi_pm + p_->Ld * i_d_;
        psi_q_ = p_->Lq * i_q_;
        solved_ = true;
        return "";
    }
    if (name == "mo_gapintegral") {
        if (!solved_) return "error: no solution loaded";
        // With 4 pole pairs, psi_d 0.1, i_d 0 and i_q 10 this gives 1.5 × 4 × 1 = 6.
        return reply({1.5 * p_->pole_pairs * (psi_d_ * i_q_ - psi_q_ * i_d_)});
    }
    if (name == "mo_getcircuitproperties") {
        const int k = phase_index(args.at(0));
        if (k < 0 || !solved_) return "error: no circuit " + args.at(0);
        const auto psi = modelprep::dq::InvClarkePark(psi_d_, psi_q_, theta_e_, 3);
        return reply({circuit_current_[static_cast<std::size_t>(k)], 0.0, psi[static_cast<std::size_t>(k)] * p_->paths});
    }
    if (name == "mo_numelements") return "[0]";
    // Other commands are accepted silently.
    return "";
}

ScopedAnalyticMachine::ScopedAnalyticMachine(MachineParams params)
    : params_(std::make_shared<MachineParams>(std::move(params))), solves_(std::make_shared<std::atomic<int>>(0)) {
    std::shared_ptr<const MachineParams> p = params_;
    auto solves = solves_;
    previous_ = femm::set_endpoint_factory(
        [p, solves](bool) { return std::unique_ptr<femm::SolverEndpoint>(new AnalyticMachine(p, solves)); });
}

// Nested scopes must end in reverse order to restore the right factory.
ScopedAnalyticMachine::~ScopedAnalyticMachine() { femm::set_endpoint_factory(previous_); }

}  // namespace efftest
