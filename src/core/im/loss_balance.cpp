/*
 * Turns a torque-slip record into the list of losses in the motor's power balance. curve_losses
 * walks the kinds from balance_losses, finds their stored names through loss_key and reads the
 * lists with numbers, deriving the single-phase rotor copper when neither name gives a list.
 * point_losses wraps single figures as one-entry lists and goes through curve_losses too, so
 * curves and single points follow the same rules.
 */
#include "core/im/loss_balance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/im/drive_models.hpp"

namespace im {

namespace {

constexpr Loss kThreePhase[] = {Loss::stator_copper, Loss::rotor_copper, Loss::core, Loss::friction_windage};
constexpr Loss kSinglePhase[] = {Loss::main_copper, Loss::aux_copper, Loss::rotor_copper, Loss::core,
                                 Loss::friction_windage};

// The list under `key` with every entry that is no number as NaN; empty when the key is
// missing, null or no list.
std::vector<double> numbers(const Json& ts, const char* key) {
    std::vector<double> out;
    if (!key || !ts.is_object()) return out;
    const auto it = ts.find(key);
    if (it == ts.end() || !it->is_array()) return out;
    out.reserve(it->size());
    // NaN holds the place of a bad entry, so index i still means the same operating point here as
    // in the record's other lists.
    for (const Json& e : *it) out.push_back(e.is_number() ? e.get<double>() : std::numeric_limits<double>::quiet_NaN());
    return out;
}

}  // namespace

std::span<const Loss> balance_losses(bool single_phase) {
    // The span views a namespace-level constant array, so it stays valid after the return.
    if (single_phase) return kSinglePhase;
    return kThreePhase;
}

LossKey loss_key(Loss loss) {
    switch (loss) {
        case Loss::stator_copper: return {"P_cu_stator_W", "P_stator_cu_W"};
        case Loss::main_copper: return {"P_cu_main_W", nullptr};
        case Loss::aux_copper: return {"P_cu_aux_W", nullptr};
        case Loss::rotor_copper: return {"P_cu_rotor_W", "P_rotor_cu_W"};
        case Loss::core: return {"P_core_W", nullptr};
        case Loss::friction_windage: return {"P_fw_W", nullptr};
    }
    return {"", nullptr};
}

std::vector<LossSeries> curve_losses(const Json& ts, bool single_phase) {
    std::vector<LossSeries> out;
    for (const Loss loss : balance_losses(single_phase)) {
        const LossKey k = loss_key(loss);
        std::vector<double> watts = numbers(ts, k.key);
        if (watts.empty()) watts = numbers(ts, k.older);
        // The rotor's copper of both fields is in their air-gap powers: s of the forward's and
        // 2 - s of the backward's.
        if (watts.empty() && single_phase && loss == Loss::rotor_copper) {
            const std::vector<double> s = numbers(ts, "slip"), fwd = numbers(ts, "P_forward_W"),
                                      bwd = numbers(ts, "P_backward_W");
            // Cut to the shortest list: 10 slips, 10 forward and 8 backward powers give 8 losses,
            // and one missing list gives none.
            const std::size_t n = std::min({s.size(), fwd.size(), bwd.size()});
            for (std::size_t i = 0; i < n; ++i) watts.push_back(rotor_copper_loss_1ph(s[i], fwd[i], bwd[i]));
        }
        // A loss without data is still pushed, with an empty list, so the result keeps the length
        // and order of balance_losses.
        out.push_back({loss, std::move(watts)});
    }
    return out;
}

std::vector<std::pair<Loss, std::optional<double>>> point_losses(const Json& point, bool single_phase) {
    // The point as a curve of one point.
    Json one = Json::object();
    // numbers() accepts nothing but arrays, hence the wrapping; a point that is no object leaves
    // the record empty and its losses come out as nullopt.
    if (point.is_object())
        for (const auto& [key, value] : point.items()) one[key] = Json::array({value});
    std::vector<std::pair<Loss, std::optional<double>>> out;
    for (const LossSeries& series : curve_losses(one, single_phase)) out.emplace_back(series.loss, loss_at(series, 0));
    return out;
}

std::optional<double> loss_at(const LossSeries& series, std::size_t i) {
    if (i >= series.watts.size() || !std::isfinite(series.watts[i])) return std::nullopt;
    return series.watts[i];
}

}  // namespace im
