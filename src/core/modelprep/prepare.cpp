#include "core/modelprep/prepare.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/readers.hpp"
#include "core/winding/drawn_frame.h"

namespace modelprep {

namespace {

const std::vector<double> kAirBound = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<double> kSlidingBand = {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0};

// Shortest text that reads back as the same number ("79", "79.5").
std::string short_number(double x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

double diameter(const Json& all_data, const char* key) {
    const Json* v = find_member(all_data, key);
    return to_number(v ? *v : Json(nullptr));
}

// Half the difference between the outer part's bore and the inner part's outer diameter;
// a gap that is not positive stops the run naming both.
double air_gap(double bore, const char* bore_key, double inner_od, const char* inner_od_key) {
    const double ag = 0.5 * (bore - inner_od);
    if (!(ag > 0))
        throw std::invalid_argument(std::string("Air gap is not positive: ") + bore_key + " (" + short_number(bore) +
                                    ") must be larger than " + inner_od_key + " (" + short_number(inner_od) + ").");
    return ag;
}

void circle(double r, double piece_deg = 1) {
    femm::mi_drawarc(0, r, 0, -r, 180, piece_deg);
    femm::mi_drawarc(0, -r, 0, r, 180, piece_deg);
}

void label(double x, const char* material, int group) {
    femm::mi_addblocklabel(x, 0);
    femm::mi_selectlabel(x, 0);
    femm::mi_setblockprop(material, 1, 0, "None", 0, group, 0);
    femm::mi_clearselected();
}

std::string row_text(const Json& row) { return row.dump(-1, ' ', true, Json::error_handler_t::replace); }

// A value that is missing or null counts as unset.
const Json* present(const Json& row, const char* key) {
    const Json* v = find_member(row, key);
    return (v && !v->is_null()) ? v : nullptr;
}

// A row's phase; missing or null is unset.
std::optional<Json> phase_of(const Json& row) {
    const Json* p = present(row, "Phase");
    return p ? std::optional<Json>(*p) : std::nullopt;
}

// A row's slot number; a missing or null cell is refused naming the row.
std::int64_t coil_slot(const Json& row, const char* key, const char* which) {
    const Json* v = present(row, key);
    if (!v) throw std::invalid_argument(std::string(which) + " slot not found in winding table row: " + row_text(row));
    return to_integer(*v);
}

}  // namespace

double smallest_angle_for(const std::string& mesh_density) {
    return mesh_density == "Coarse" ? 15 : mesh_density == "Medium" ? 20 : 30;
}

void AddBoundaryCondition(const Json& all_data, double frequency) {
    femm::mi_addboundprop("AirBound", kAirBound);
    femm::mi_addboundprop("SlidingBand", kSlidingBand);

    // A blank stack length is 100 mm, as the engines read it; anything else must be a number.
    const Json& corelength = require(all_data, "Corelength");
    const double depth = blank_entry(corelength) ? 100.0 : to_number(corelength);
    const Json* mesh_v = find_member(all_data, "Mesh_Density");
    const std::string mesh = !mesh_v ? "Medium" : (mesh_v->is_string() ? mesh_v->get<std::string>() : mesh_v->dump());
    const bool medium = mesh == "Medium";
    const bool coarse = mesh == "Coarse";
    const bool fine = !coarse && !medium;
    if (coarse || medium) femm::mi_smartmesh(0);
    femm::mi_probdef(frequency, "millimeters", "planar", 1e-08, depth, smallest_angle_for(mesh));

    const Json* io = find_member(all_data, "Inner_Outer");
    const bool inner = io && io->is_string() && io->get_ref<const std::string&>() == "Inner Rotor";
    const bool outer = io && io->is_string() && io->get_ref<const std::string&>() == "Outer Rotor";
    if (!inner && !outer) return;

    // d_in: the inner part's outer diameter; d_out: the outer part's.
    double d_in = 0, d_out = 0, ag = 0;
    if (inner) {
        const double stator_id = diameter(all_data, "StatorID");
        d_in = diameter(all_data, "RotorOD");
        d_out = diameter(all_data, "StatorOD");
        ag = air_gap(stator_id, "StatorID", d_in, "RotorOD");
    } else {
        d_in = diameter(all_data, "StatorOD");
        const double rotor_id = diameter(all_data, "RotorID");
        d_out = diameter(all_data, "RotorOD");
        ag = air_gap(rotor_id, "RotorID", d_in, "StatorOD");
    }
    const double r1 = 0.5 * d_in + ag / 3;
    const double r2 = 0.5 * d_in + (2 * ag) / 3;
    const double r_band = 0.5 * d_in + ag / 2;
    const double r_out = 0.6 * d_out;
    const double r_out_label = 0.55 * d_out;
    // Keeps both gap-air labels inside their rings however thin the gap.
    const double d = std::min(0.01, ag / 6);

    // At the finest density the band's pieces are no longer than half the thickness of the
    // rings beside it (a sixth of the gap): the elements at the tooth tips' corners, which
    // carry the cogging torque, can then be as small as the rings let them be. One piece
    // angle, the outer circle's, divides both circles alike.
    const double piece = fine ? std::min(1.0, (ag / 6) / r2 * 180 / std::numbers::pi) : 1.0;
    circle(r1, piece);
    circle(r2, piece);
    // Gap air goes with the part it touches, so turning a side turns its gap air too.
    label(r1 - d, "Air", inner ? GROUP_ROTOR : GROUP_STATOR);
    label(r2 + d, "Air", inner ? GROUP_STATOR : GROUP_ROTOR);
    label(r_band, "<No Mesh>", inner ? GROUP_AIR : GROUP_STATOR);
    circle(r_out);
    label(r_out_label, "Air", inner ? GROUP_STATOR_OUTER_AIR : GROUP_ROTOR_OUTER_AIR);

    femm::mi_selectarcsegment(r1, 0);
    femm::mi_selectarcsegment(-r1, 0);
    femm::mi_selectarcsegment(r2, 0);
    femm::mi_selectarcsegment(-r2, 0);
    femm::mi_setarcsegmentprop(piece, "SlidingBand", 0, GROUP_AIR);
    femm::mi_clearselected();
    femm::mi_selectarcsegment(r_out, 0);
    femm::mi_selectarcsegment(-r_out, 0);
    femm::mi_setarcsegmentprop(1, "AirBound", 0, GROUP_AIR);
    femm::mi_clearselected();
}

void SetInitialAngle(double Initial_angle) {
    for (int g : ROTOR_SIDE_GROUPS) femm::mi_selectgroup(g);
    femm::mi_moverotate(0, 0, Initial_angle);
    femm::mi_clearselected();
}

double SetRotortoIq(const Json& all_data) {
    const Json* slots = present(all_data, "NumSlots");
    if (!slots) throw std::invalid_argument("NumSlots not found in data");
    const std::int64_t num_slots = to_integer(*slots);

    const Json* table = find_member(all_data, "WindingTable");
    const bool empty = !table || table->is_null() || (table->is_array() && table->empty()) ||
                       (table->is_string() && table->get_ref<const std::string&>().empty()) ||
                       (table->is_object() && table->empty());
    if (empty) throw std::invalid_argument("WindingTable is empty");
    if (!table->is_array()) throw std::invalid_argument("WindingTable is not a list of rows");

    // The first phase and its first run of rows, as the table lists them: the first
    // coil's two slots and the run's last out slot.
    std::optional<Json> first_phase;
    std::int64_t in_slot = 0, out_slot = 0, run_out = 0;
    bool has_in = false, has_out = false;
    for (const Json& row : *table) {
        const std::optional<Json> phase = phase_of(row);
        if (!first_phase) {
            first_phase = phase;
            in_slot = coil_slot(row, "in slot", "'In'");
            has_in = true;
            has_out = false;
        }
        if (phase != first_phase) break;
        run_out = coil_slot(row, "Out slot", "'Out'");
        if (!has_out) out_slot = run_out;
        has_out = true;
    }
    if (!has_in || !has_out) throw std::invalid_argument("Could not find valid IN and OUT slots for the first phase");

    const Json* poles = present(all_data, "NumPoles");
    if (!poles) throw std::invalid_argument("NumPoles not found in data");
    const std::int64_t num_poles = to_integer(*poles);
    if (num_poles <= 0 || num_poles % 2 != 0)
        throw std::invalid_argument("NumPoles must be a positive even number, not " + std::to_string(num_poles));
    if (num_slots == 0) throw std::domain_error("float division by zero");
    // Where the slots lie: a drawing's own, which may be turned any way.
    const winding::SlotAngles at(all_data, num_slots);
    const auto slot_deg = [&](const Json& row, const char* key, const char* which) {
        return at(coil_slot(row, key, which));
    };

    // Phase A's magnetic axis from its winding phasor: the coil sides at their electrical
    // angles, the in side carrying the turns negated; the axis lags the conductor phasor
    // by a quarter period. Without any phase name the last row is the coil.
    const double pole_pairs = static_cast<double>(num_poles / 2);
    const double deg = std::numbers::pi / 180.0;
    std::complex<double> phasor;
    double weight = 0;
    const auto add_coil = [&](const Json& row) {
        const double in_angle = slot_deg(row, "in slot", "'In'");
        const double out_angle = slot_deg(row, "Out slot", "'Out'");
        const Json* t = present(row, "Turns");
        const double turns = t ? static_cast<double>(to_integer(*t)) : 1.0;
        phasor += turns * (std::polar(1.0, pole_pairs * out_angle * deg) - std::polar(1.0, pole_pairs * in_angle * deg));
        weight += 2 * std::abs(turns);
    };
    if (first_phase) {
        for (const Json& row : *table)
            if (phase_of(row) == first_phase) add_coil(row);
    } else {
        add_coil(table->back());
    }
    if (!(std::abs(phasor) > 1e-9 * weight)) {
        std::string whose = "the table's last row";
        if (first_phase && first_phase->is_string())
            whose = std::string(1, '\'').append(first_phase->get_ref<const std::string&>()).append(1, '\'');
        else if (first_phase)
            whose = row_text(*first_phase);
        throw std::invalid_argument("The coils of " + whose + " have no magnetic axis with " +
                                    std::to_string(num_poles) + " poles: they cancel or carry no turns.");
    }
    const double axis = (std::arg(phasor) / deg - 90.0) / pole_pairs;

    // Of the equivalent angles, one pole pair apart, the one nearest the first coil's own
    // centre: the plain mean of the first run when that is the same angle, else rid of
    // the arctangent's last-digit noise (a nanodegree).
    const double centre = (at(in_slot) + at(out_slot)) / 2;
    const double pair_pitch = 360.0 / pole_pairs;
    const double nearest = axis + std::round((centre - axis) / pair_pitch) * pair_pitch;
    const double run_mean = (at(in_slot) + at(run_out)) / 2;
    const double stator = std::abs(nearest - run_mean) < 1e-9 ? run_mean : std::round(nearest * 1e9) / 1e9;
    // The turn from where the drawing has the rotor's north pole (the builders: on +x).
    return stator - winding::drawn_rotor_reference_deg(all_data, num_poles / 2);
}

double GetStatorPhaseAxisAngle_IM(const Json& all_data) {
    const Json* slots = find_member(all_data, "NumSlots");
    const std::int64_t num_slots = slots ? to_integer(*slots) : 0;
    const Json* table = find_member(all_data, "WindingTable");
    if (!table || table->is_null() || !table->is_array() || table->empty() || num_slots == 0) return 0.0;
    const Json& row = table->front();
    const Json* in = find_member(row, "in slot");
    const Json* out = find_member(row, "Out slot");
    const std::int64_t in_slot = in ? to_integer(*in) : 1;
    const std::int64_t out_slot = out ? to_integer(*out) : 1;
    const winding::SlotAngles at(all_data, num_slots);
    // A drawn cage turns from its own bar nearest +x, as a built one from bar 1 on +x.
    return (at(in_slot) + at(out_slot)) / 2.0 - winding::drawn_rotor_reference_deg(all_data, 0);
}

}  // namespace modelprep
