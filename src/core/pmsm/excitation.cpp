/*
 * Works out the phase currents of one rotor step, writes them into the open model's circuits and
 * returns them. The two d-q drive methods turn a current vector into phase values with the inverse
 * Clarke-Park transform at the electrical angle, a waveform is looked up by step index, and
 * formulas go through _eval_excitation at the step's time. The MTPA method carries its operating
 * point from call to call in all_data, so step 0 has to run before the later steps unless the
 * point was stored beforehand.
 */
#include "core/pmsm/excitation.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/expr/safe_eval.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/current_angle_scan.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/switches.hpp"

namespace pmsm {

namespace {

using modelprep::_iget;

constexpr double kDegree = std::numbers::pi / 180.0;

// Control characters escaped as quote_text escapes them, so a stored formula cannot
// forge console lines.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and so below
        // 0x20. The cast lets UTF-8 text through unescaped.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        const std::string q = infra::quote_text(std::string(1, ch));
        // Drops the quotes quote_text puts round the character and keeps the escape between them.
        out += q.substr(1, q.size() - 2);
    }
    return out;
}

std::string stripped(const std::string& s) {
    constexpr const char* blanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The drive's current as the form reads it: a finite number, or a blank field's default;
// std::invalid_argument naming the field otherwise, so that no study runs on a made-up
// current. Its range is the entry checks' concern: a study runs at any current it is given.
double drive_current(const Json& d) {
    inputs::Field any = inputs::pm::drive_current(d);
    any.lowest.reset();
    return inputs::required(d, any);
}

const Json& member_or_throw(const Json& d, const char* key) {
    const Json* v = modelprep::find_member(d, key);
    if (!v) throw std::invalid_argument(std::string("'") + key + "' is missing: the MTPA scan of step 0 has not run");
    return *v;
}

}  // namespace

double _eval_excitation(const Json& expr, double time) {
    // A formula stored as a JSON number is turned into text first, so numbers and strings share
    // one path.
    const std::string text = stripped(expr.is_string() ? expr.get<std::string>() : infra::plain_form(expr));
    if (text.empty()) throw std::invalid_argument("empty: enter a number or a formula of time (0 for an open phase)");
    modelprep::expr::Env env;
    for (const auto& [name, value] : pmsm_engine().EXCITATION_ENV) env[name] = value;
    // Bound after the table, so the step's time would win over a table entry of the same name.
    for (const char* name : {"time", "Time", "t"}) env[name] = modelprep::expr::Value::real(time);
    std::string why;
    try {
        const double x = modelprep::expr::safe_eval(text, env);
        if (std::isfinite(x)) return x;
        why = "the value is not finite";
    } catch (const std::exception& e) {
        why = e.what();
    }
    // Second chance for text the evaluator rejects or finds not finite but which reads as a plain
    // number. The finite test is repeated so that an infinity cannot get in this way.
    if (const auto x = num::parse_real(text); x && std::isfinite(*x)) return *x;
    throw std::invalid_argument("could not evaluate '" + escaped(text) + "' (time=" + infra::format_general(time, 6) +
                                "s): " + escaped(why));
}

std::vector<double> SetCurrent(Json& all_data, double angle, long long i, double time,
                               const std::optional<WaveformSteps>& waveform_steps) {
    const Json* method_value = modelprep::find_member(all_data, "Drive_Method");
    const Json method = method_value ? *method_value : Json("MTPA");
    const std::vector<std::string> phases = modelprep::phase_list(all_data);
    const int num_phases = static_cast<int>(phases.size());
    const std::int64_t poles = _iget(all_data, "NumPoles", 1);
    const double a_p = static_cast<double>(parallel_paths_of(all_data)) * modelprep::_conn_factor(all_data);
    // Mechanical to electrical degrees by the pole pairs: 8 poles at 15° give 60°.
    const double theta_e = angle * static_cast<double>(poles) / 2.0;

    std::vector<double> currents;
    if (method == "MTPA") {
        // A skewed machine's slices share the current chosen for the whole stack.
        if (i == 0 && !truthy(stored_or(all_data, "_MTPA_fixed", false))) {
            const double current = drive_current(all_data);
            const double best_angle = mtpa_current_angle(all_data, current, angle);
            // The angle is measured from the d-axis, so 10 A at 120° is stored as Id = -5 A and Iq
            // = 8.66 A. Both go into the caller's all_data, where later steps read them instead of
            // scanning again.
            all_data["_Id_best"] = current * std::cos(best_angle * kDegree);
            all_data["_Iq_best"] = current * std::sin(best_angle * kDegree);
        }
        const double id = num::to_real(member_or_throw(all_data, "_Id_best"));
        const double iq = num::to_real(member_or_throw(all_data, "_Iq_best"));
        currents = modelprep::dq::InvClarkePark(id, iq, theta_e, num_phases);
    } else if (method == "0deg advanced angle") {
        currents = modelprep::dq::InvClarkePark(0.0, drive_current(all_data), theta_e, num_phases);
    } else if (waveform_steps) {
        for (const auto& p : phases) {
            const auto it = waveform_steps->find(p);
            // A phase the waveform lacks, or a step outside its samples, gets 0 A rather than an
            // error.
            const bool has = it != waveform_steps->end() && i >= 0 && static_cast<std::size_t>(i) < it->second.size();
            currents.push_back(has ? it->second[static_cast<std::size_t>(i)] : 0.0);
        }
    } else {
        for (const auto& p : phases) {
            const std::string key = "Current Phase " + p + " (A)";
            const Json* formula = modelprep::find_member(all_data, key);
            try {
                currents.push_back(_eval_excitation(formula ? *formula : Json(""), time));
            } catch (const std::invalid_argument& e) {
                // Rethrown with the field's key in front, because _eval_excitation does not know
                // which phase it was given.
                throw std::invalid_argument(key + ": " + e.what());
            }
        }
    }
    // Runs once every phase has its current, so a formula that throws leaves the circuits as they
    // were. Only the circuits get the divided value: 10 A in a Delta winding with 2 parallel paths
    // is set as 10/(2·√3) = 2.89 A, while the caller gets 10 A back.
    for (std::size_t k = 0; k < phases.size(); ++k) femm::mi_setcurrent(phases[k], currents.at(k) / a_p);
    return currents;
}

}  // namespace pmsm
