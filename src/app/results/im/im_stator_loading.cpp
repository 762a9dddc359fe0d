// Stator loading at the full-load current of any induction-motor record: the conductors'
// current density, the bore's electric loading and their product. The winding and bore come
// from the design pages as they are now, not from the file.
#include <exception>
#include <optional>
#include <string>

#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_json.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace results::im {

namespace {

// Serves the console lines only: a missing figure prints as "None", while its row on the page is
// simply not written.
std::string real_or_none(const std::optional<double>& x) { return x ? infra::format_real(*x) : "None"; }

// One place to look for a current. `map` is borrowed and has to outlive the call; `map_name` is
// the name handed to `get` with it.
struct Candidate {
    const Json* map;
    const char* key;
    const char* map_name;
};

// The candidates in order; a missing key is a candidate of none.
Json candidates(std::initializer_list<Candidate> keys) {
    // One array entry per candidate, in the order given, because first_num takes the first that
    // reads as a number above 0. With results.I_main_A at 0 and results.rated_torque.I_main_A at
    // 4.2, the current used is 4.2.
    Json out = Json::array();
    for (const Candidate& c : keys) out.push_back(get(*c.map, c.key, c.map_name));
    return out;
}

constexpr const char* kRes = "results";
constexpr const char* kRated = "results.rated_torque";
constexpr const char* kPoint = "results.rated_operating_point";

// Works in three steps: decide between single-phase and three-phase, pick the current by order of
// preference, then turn it into loadings with the project's winding and bore. The section is shown
// only after a current is found, so a record without one prints a line and returns before touching
// it. Errors pass through to _populate_im_stator_loading.
void fill(const Json& data, const std::string& solver, RowSink& rows, ResultsServices& services) {
    using S = ImSection;
    const Json project = services.design_data();
    const Json& res = part_or_empty(data, "results", "record");
    const Json& rated = part_or_empty(res, "rated_torque", "results");
    const Json& point = part_or_empty(res, "rated_operating_point", "results");
    const std::string family_text =
        has(data, "motor_family", "record") ? text_of(get(data, "motor_family", "record")) : std::string();
    // Either sign is enough: "1ph" anywhere in the solver name, as in "equivalent-circuit-1ph", or
    // a motor_family that begins with "Single". rfind with position 0 tests the prefix only, and
    // both tests are case-sensitive.
    const bool single_phase = solver.find("1ph") != std::string::npos || family_text.rfind("Single", 0) == 0;

    if (single_phase) {
        // The record's own main current is preferred, then the rated-torque and operating-point
        // figures; the line current is the last resort.
        const std::optional<double> i_main = services.first_num(candidates({{&res, "I_main_A", kRes},
                                                                            {&rated, "I_main_A", kRated},
                                                                            {&point, "rated_main_current_A", kPoint},
                                                                            {&res, "I_line_A", kRes}}));
        const std::optional<double> i_aux = services.first_num(candidates(
            {{&res, "I_aux_A", kRes}, {&rated, "I_aux_A", kRated}, {&point, "rated_aux_current_A", kPoint}}));
        // One winding's current is enough to go on; only when both are missing is there nothing to
        // show.
        if (!i_main && !i_aux) {
            rows.print("[Page5] IM stator loading: no 1ph currents found");
            return;
        }
        rows.show_section(S::im_loading_section);
        if (i_main) {
            const std::optional<double> J = num::stator_current_density(project, *i_main, "wire_size_main",
                                                                        "num_wires_main", "wire_size", "num_wires");
            const std::optional<double> A = num::specific_electric_loading(project, *i_main, "Main");
            if (J) rows.set_value(S::im_loading_section, "current_density", *J);
            // The two figures can be missing independently, and the thermal load needs both: J = 5
            // and A = 20 give 100, while A alone fills just the electric loading.
            if (A) {
                rows.set_value(S::im_loading_section, "electric_loading", *A);
                if (J) rows.set_value(S::im_loading_section, "thermal_load", *J * *A);
            }
        }
        // The auxiliary winding adds a current density only. The electric and thermal loading rows
        // are those of the main winding, so they are not written when just the auxiliary current
        // is known.
        if (i_aux) {
            const std::optional<double> J = num::stator_current_density(project, *i_aux, "wire_size_aux",
                                                                        "num_wires_aux", "wire_size", "num_wires");
            if (J) rows.set_value(S::im_loading_section, "current_density_aux", *J);
        }
        rows.print("[Page5] IM (1ph) loading: I_main=" + real_or_none(i_main) + "  I_aux=" + real_or_none(i_aux));
        return;
    }

    // A phase current wins over the line currents, which are then tried from the rated-torque part
    // outwards to the top level of the record.
    const std::optional<double> i_phase = services.first_num(candidates({{&rated, "I_phase_A", kRated},
                                                                         {&rated, "I_line_A", kRated},
                                                                         {&point, "rated_line_current_A", kPoint},
                                                                         {&res, "I_line_A", kRes},
                                                                         {&data, "I_line_A", "record"}}));
    if (!i_phase) {
        rows.print("[Page5] IM stator loading: no 3ph current found");
        return;
    }
    const std::optional<double> J = num::stator_current_density(project, *i_phase);
    const std::optional<double> A = num::specific_electric_loading(project, *i_phase);
    rows.show_section(S::im_loading_section);
    if (J) rows.set_value(S::im_loading_section, "current_density", *J);
    if (A) {
        rows.set_value(S::im_loading_section, "electric_loading", *A);
        if (J) rows.set_value(S::im_loading_section, "thermal_load", *J * *A);
    }
    rows.print("[Page5] IM (3ph) loading: I_phase=" + real_or_none(i_phase) + "  J=" + real_or_none(J) +
               "  ac=" + real_or_none(A));
}

}  // namespace

void _populate_im_stator_loading(const Json& data, const std::string& solver, RowSink& rows,
                                 ResultsServices& services) {
    // Nothing may escape from here, so a bad record costs only this section. Rows that `fill`
    // wrote before the error keep their values.
    try {
        fill(data, solver, rows, services);
    } catch (const std::exception& e) {
        rows.print(std::string("[Page5] IM stator loading failed: ") + e.what());
    } catch (...) {
        rows.print("[Page5] IM stator loading failed: unknown error");
    }
}

}  // namespace results::im
