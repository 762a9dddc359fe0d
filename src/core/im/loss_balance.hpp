#pragma once
// Every loss of an induction motor's power balance, P_in = P_out + the losses, as a run's
// torque-slip record holds it: the one list the loss graphs, the results pages, the workbooks
// and the reports show, so that each shows the whole of the input less the output.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace im {

enum class Loss { stator_copper, main_copper, aux_copper, rotor_copper, core, friction_windage };

// The losses of a three-phase motor's balance (stator copper, rotor copper, core, friction
// and windage) or of a single-phase one's (main and auxiliary winding copper, the rotor copper
// of both fields, core, friction and windage), in the order they are listed.
std::span<const Loss> balance_losses(bool single_phase);

// The record's name of a loss, and the older name some records hold it under (or null).
struct LossKey {
    const char* key;
    const char* older;
};
LossKey loss_key(Loss loss);

// A loss over the points of a torque-slip record, as long as its list: an entry that is no
// number is NaN; empty when the record holds the loss neither stored nor derivable.
struct LossSeries {
    Loss loss;
    std::vector<double> watts;
};

// Every loss of the balance over the torque-slip record `ts` (lists indexed alike by point),
// in the order of balance_losses: the list under the loss's key, else under its older name
// when that one is missing, null or empty. A single-phase record without rotor copper (an
// earlier run's) has it from the two fields' air-gap powers at each slip, as far as the
// slip, P_forward_W and P_backward_W lists all go.
std::vector<LossSeries> curve_losses(const Json& ts, bool single_phase);

// The same at one point, of a map holding one figure per key (a run's rated or full-load
// record): each loss none where the map holds no finite number and none can be derived.
std::vector<std::pair<Loss, std::optional<double>>> point_losses(const Json& point, bool single_phase);

// A curve's loss at point `i`: none past its list's end or for an entry that is no finite
// number.
std::optional<double> loss_at(const LossSeries& series, std::size_t i);

}  // namespace im
