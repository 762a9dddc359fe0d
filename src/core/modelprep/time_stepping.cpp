/*
 * Runs a transient study step by step: each step reopens the base model, sets the rotor angle and
 * the phase currents, solves, and reads one record. solve_time_stepping drives the other methods
 * and hands the flux of one record to the next step, whose induced voltage is the difference, so
 * steps must run in order. Formulas are evaluated against a name table built for the step's time;
 * one that cannot be read is reported and counts as 0.
 */
#include "core/modelprep/time_stepping.hpp"

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/simlog.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/expr/functions.hpp"
#include "core/modelprep/expr/safe_eval.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace modelprep {

namespace {

const simlog::Printer& console() {
    static const simlog::Printer print = simlog::install_print_filter();
    return print;
}

void say(const std::string& line) { console()({Json(line)}); }

// Missing, null, 0, false and empty texts, lists or maps count as false. Text is judged by its
// length alone, so "0" and "false" are true.
bool truth(const Json* v) {
    if (!v) return false;
    switch (v->type()) {
        case Json::value_t::boolean: return v->get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v->get<double>() != 0.0;
        case Json::value_t::string:
        case Json::value_t::array:
        case Json::value_t::object: return !v->empty() && !(v->is_string() && v->get_ref<const std::string&>().empty());
        default: return false;
    }
}

// The text form of a stored formula.
std::string formula_text(const Json* v) {
    // A missing formula becomes "0", so its phase is set to zero current.
    if (!v) return "0";
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return infra::plain_form(*v);
    return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A bare name: no folders, so the step files land beside it in the working folder.
std::string model_name(const Json& all_data) {
    const Json* v = find_member(all_data, "filename");
    if (!v) return "temp.fem";
    if (!v->is_string()) throw std::invalid_argument("Model file name must be a text: " + fem::text::excerpt(v->dump()));
    const std::string& name = v->get_ref<const std::string&>();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        throw std::invalid_argument("Model file name must be a bare file name in the working folder: " +
                                    infra::quote_excerpt(name));
    return name;
}

// Tries the evaluator first and plain number reading second, so a text the evaluator refuses can
// still give a value. If neither works, or the number read is not finite, a message is printed and
// 0 returned, so one bad formula does not end the run.
double excitation_value(const std::string& phase, const std::string& text, const expr::Env& env) {
    try {
        return expr::safe_eval(text, env);
    } catch (const std::exception&) {
    }
    const auto r = number_text(text);
    if (r && std::isfinite(*r)) return *r;
    if (r)
        say("Error evaluating excitation for " + phase + ": " + infra::quote_excerpt(text) + " is not a finite number");
    else
        say("Error evaluating excitation for " + phase + ": could not read " + infra::quote_excerpt(text) +
            " as a number");
    return 0.0;
}

}  // namespace

// Sine, cosine, tangent, pi and time are entered in three spellings, log, sqrt and exp in lower
// case only. The time is stored as a fixed number, so each step needs a table of its own.
expr::Env excitation_env(double time) {
    using expr::Value;
    expr::Env env;
    for (const char* n : {"sin", "Sin", "SIN"}) env[n] = Value::function(&expr::fn::sin);
    for (const char* n : {"cos", "Cos", "COS"}) env[n] = Value::function(&expr::fn::cos);
    for (const char* n : {"tan", "Tan", "TAN"}) env[n] = Value::function(&expr::fn::tan);
    for (const char* n : {"pi", "Pi", "PI"}) env[n] = Value::real(std::numbers::pi);
    env["log"] = Value::function(&expr::fn::log);
    env["sqrt"] = Value::function(&expr::fn::sqrt);
    env["exp"] = Value::function(&expr::fn::exp);
    for (const char* n : {"time", "Time", "TIME"}) env[n] = Value::real(time);
    return env;
}

std::vector<std::string> phase_list(const Json& all_data) {
    std::set<std::string> names;
    const Json* table = find_member(all_data, "WindingTable");
    if (table && table->is_array())
        for (const Json& row : *table) {
            const Json* p = find_member(row, "Phase");
            if (p && p->is_string() && !p->get_ref<const std::string&>().empty()) names.insert(p->get<std::string>());
        }
    return {names.begin(), names.end()};
}

std::string step_file_name(const std::string& filename, long long j) {
    const std::string tag = "_step" + std::to_string(j);
    static const std::string ext = ".fem";
    // Tags each ".fem": "a.fem" at step 3 becomes "a_step3.fem". The match is case-sensitive, so
    // "a.FEM" falls through to the last line and becomes "a_step3.FEM".
    if (filename.find(ext) != std::string::npos) {
        std::string out;
        std::size_t pos = 0;
        for (std::size_t hit; (hit = filename.find(ext, pos)) != std::string::npos; pos = hit + ext.size()) {
            out.append(filename, pos, hit - pos);
            out += tag + ext;
        }
        return out.append(filename, pos, std::string::npos);
    }
    const std::size_t dot = filename.rfind('.');
    // Without a dot, or with only a leading one, there is no extension to keep: "motor" becomes
    // "motor_step3.fem".
    if (dot == std::string::npos || dot == 0) return filename + tag + ext;
    return filename.substr(0, dot) + tag + filename.substr(dot);
}

void apply_excitation_and_rotation(double time, const Json& all_data, double angle) {
    const Json* io = find_member(all_data, "Inner_Outer");
    const bool inner = io && io->is_string() && io->get_ref<const std::string&>() == "Inner Rotor";
    // Anything but the text "Inner Rotor", a missing member included, selects 11. The angle is the
    // total turn since time 0, not the turn since the last step.
    femm::mi_modifyboundprop("SlidingBand", inner ? 10 : 11, angle);

    const Json* type_v = find_member(all_data, "Excitation_Type");
    const std::string type = type_v && type_v->is_string() ? type_v->get<std::string>() : "";
    const bool current = type_v && type == "Current";
    const bool voltage = type_v && type == "Voltage";
    const auto phases = phase_list(all_data);
    const expr::Env env = excitation_env(time);
    for (const auto& phase : phases) {
        const std::string key = (current ? "I" : "V") + phase;
        const double value = excitation_value(phase, formula_text(find_member(all_data, key)), env);
        if (current)
            femm::mi_setcurrent(phase, value);
        else if (voltage)
            say("Voltage excitation not yet implemented");
    }
}

Json post_process_step(double time, double angle, const Json& all_data, const Json& prev_flux) {
    const double step = _fget(all_data, "Step_Time", 0.001);
    const double r = _fget(all_data, "R", 1.0);
    const auto phases = phase_list(all_data);
    Json flux = Json::object(), current = Json::object(), induced = Json::object();
    double ir = 0.0;
    for (const auto& p : phases) {
        const auto props = femm::mo_getcircuitproperties(p);
        const double i = props.current.real();
        const double psi = props.flux_linkage.real();
        current[p] = i;
        flux[p] = psi;
        // Null marks the first step, which has no earlier flux and reports 0. Later, a flux going
        // from 0.010 to 0.012 over a step of 0.001 gives 0.002 / 0.001 = 2. A phase absent from
        // the earlier flux is taken as having been 0.
        if (!prev_flux.is_null()) {
            if (step == 0) throw std::domain_error("float division by zero");
            const Json* before = find_member(prev_flux, p);
            const double psi0 = before && before->is_number() ? before->get<double>() : 0.0;
            induced[p] = (psi - psi0) / step;
        } else {
            induced[p] = 0.0;
        }
        ir = i * r;
    }
    const double torque = femm::mo_gapintegral("SlidingBand", 0);
    Json record = Json::object();
    record["time"] = time;
    record["angle"] = angle;
    record["torque"] = torque;
    record["flux"] = flux;
    record["current"] = current;
    record["induced_voltage"] = induced;
    record["IR"] = ir;
    return record;
}

Json solve_time_stepping(const Json& all_data) {
    const double step = _fget(all_data, "Step_Time", 0.001);
    const double stop = _fget(all_data, "Stop_Time", 0.1);
    const double rps = _fget(all_data, "Speed", 1000.0) / 60;
    // Checked before dividing, because a floating-point division by zero gives infinity or NaN
    // instead of an error.
    if (step == 0) throw std::domain_error("float division by zero");
    // The defaults give 0.1 / 0.001 = 100 steps, at times 0 to 0.099; the stop time itself is not
    // solved. A negative quotient gives no steps and an empty list.
    const double quotient = std::floor(stop / step);
    if (std::isnan(quotient)) throw std::invalid_argument("cannot convert float NaN to integer");
    if (std::isinf(quotient)) throw std::overflow_error("cannot convert float infinity to integer");
    const double num_steps = quotient;

    const std::int64_t skew = _iget(all_data, "Skew", 0);
    const std::string filename = model_name(all_data);
    const bool save = truth(find_member(all_data, "Save_FEMM"));

    Json results = Json::array();
    Json last_flux = nullptr;
    for (double jd = 0; jd < num_steps; ++jd) {
        const auto j = static_cast<long long>(jd);
        // Time and angle come from the step number, not from a running sum, so rounding errors do
        // not build up. At 1000 rpm and a step of 0.001, step 1 stands at 360 * 16.667 * 0.001 = 6
        // degrees.
        const double time = jd * step;
        const double angle = jd * 360 * rps * step;
        if (skew != 0) {
            say("Skewed time-stepping not yet implemented");
            continue;
        }
        femm::openfemm(1);
        try {
            femm::opendocument(filename);
            apply_excitation_and_rotation(time, all_data, angle);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            Json record = post_process_step(time, angle, all_data, last_flux);
            // Must be copied before the record is moved into the list, which leaves nothing
            // reliable to read from it.
            last_flux = record["flux"];
            results.push_back(std::move(record));
            // The step's own name keeps the base file unchanged for the next step's opendocument.
            if (save) femm::mi_saveas(step_file_name(filename, j));
        } catch (...) {
            // A study closes the solver after a failure too; the step's error is the one to report.
            try {
                femm::closefemm();
            } catch (...) {
            }
            throw;
        }
        // Stands outside the try block, so an error while closing reaches the caller and does not
        // trigger a second close.
        femm::closefemm();
    }
    return results;
}

}  // namespace modelprep
