#include "app/simulation/start_checks.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/excitation.hpp"
#include "core/pmsm/switches.hpp"

namespace simulation {

namespace {

// Reads fields of the run's data until the first one that cannot be used; later reads
// then do nothing, so a check reads as the list of what it needs.
class Fields {
public:
    explicit Fields(const Json& data) : data_(data) {}

    std::optional<double> real(const char* key, const std::string& label) {
        if (refusal) return std::nullopt;
        const Json* v = find(key);
        const std::string text = !v || v->is_null() ? std::string()
                                 : v->is_string()   ? v->get<std::string>()
                                                    : infra::plain_form(*v);
        if (text.find_first_not_of(" \t") == std::string::npos) return refuse(label + " must not be empty.");
        std::optional<double> x;
        if (v->is_number()) x = v->get<double>();
        if (v->is_string()) x = num::parse_real(text);
        if (!x || !std::isfinite(*x)) {
            // A decimal comma is the likeliest slip under a German or French locale.
            const bool comma = text.find(',') != std::string::npos;
            return refuse(label + " must be a number, not " + infra::quote_text(text) + "." +
                          (comma ? " Use a point as the decimal mark." : ""));
        }
        return x;
    }

    std::optional<double> positive(const char* key, const std::string& label) {
        const std::optional<double> x = real(key, label);
        if (x && !(*x > 0)) return refuse(label + " must be greater than zero.");
        return x;
    }

    std::optional<double> not_negative(const char* key, const std::string& label) {
        const std::optional<double> x = real(key, label);
        if (x && *x < 0) return refuse(label + " must not be negative.");
        return x;
    }

    std::optional<double> whole(const char* key, const std::string& label, double lowest,
                                double highest = std::numeric_limits<double>::infinity()) {
        const std::optional<double> x = real(key, label);
        if (!x) return x;
        if (*x != std::trunc(*x)) return refuse(label + " must be a whole number.");
        if (*x < lowest || *x > highest)
            return refuse(label + (std::isinf(highest) ? " must be at least " + infra::format_general(lowest, 12) + "."
                                                       : " must be from " + infra::format_general(lowest, 12) +
                                                             " to " + infra::format_general(highest, 12) + "."));
        return x;
    }

    void check(bool ok, const std::string& message) {
        if (!refusal && !ok) refusal = message;
    }

    bool on(const char* key) const {
        const Json* v = find(key);
        return v && pmsm::truthy(*v);
    }

    std::string text(const char* key) const {
        const Json* v = find(key);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    const Json* find(const char* key) const {
        if (!data_.is_object()) return nullptr;
        const auto it = data_.find(key);
        return it == data_.end() ? nullptr : &*it;
    }

    std::optional<std::string> refusal;

private:
    std::optional<double> refuse(std::string message) {
        if (!refusal) refusal = std::move(message);
        return std::nullopt;
    }

    const Json& data_;
};

bool waveform_loaded(const Json* record) {
    if (!record || !record->is_object()) return false;
    const auto phases = record->find("phases");
    if (phases == record->end() || !phases->is_object()) return false;
    for (const auto& [name, phase] : phases->items()) {
        if (!phase.is_object()) continue;
        const auto time = phase.find("time");
        if (time != phase.end() && time->is_array() && time->size() >= 2) return true;
    }
    return false;
}

void check_permanent_magnet(Fields& f) {
    const bool bemf = f.on("BackEMF_Enabled"), ripple = f.on("TorqueRipple_Enabled"),
               curve = f.on("TorqueSpeedCurve_Enabled"), map = f.on("EfficiencyMap_Enabled");
    f.check(bemf || ripple || curve || map,
            "Nothing to run: no study is ticked under Simulation Options.\n\nTick Back EMF and Cogging Torque, "
            "Torque Ripple Simulation, Torque Speed Curve or Efficiency Map and Loss Calculation.");
    f.positive("Speed_RPM", "Motor Speed (RPM)");
    f.real("Rotor_Position", "Rotor Position (deg)");
    if (bemf) {
        f.whole("Num Steps_BEMF", "Num Steps_BEMF", 1);
        if (f.on("Inductance_NoLoad_Enabled")) f.positive("Inductance_Perturbation_A", "Perturbation Current (A)");
    }
    if (ripple) f.whole("Num Steps_TorqueSim", "Num Steps_TorqueSim", 1);

    const std::string method = f.text("Drive_Method");
    std::optional<double> current;
    if (method == "MTPA" || method == "0deg advanced angle") {
        if (ripple || curve) current = f.positive("Current (A)", "Current (A)");
        if (curve || map) f.positive("DC Bus Voltage (V)", "DC Bus Voltage (V)");
    } else if (ripple && f.text("Excitation_Mode") == "waveform") {
        f.check(waveform_loaded(f.find("CustomWaveform")),
                "No current waveform is loaded: press \u201cImport / Edit Current Waveform\u2026\u201d and enter or "
                "import one, or choose the Expression input.");
    } else if (ripple) {
        if (!f.find("WindingTable")) f.check(false, "The winding has no phases: fill in the coil table on the Winding page.");
        Json probe = Json::object();
        if (const Json* table = f.find("WindingTable")) probe["WindingTable"] = *table;
        for (const std::string& phase : modelprep::phase_list(probe)) {
            const std::string key = "Current Phase " + phase + " (A)";
            const Json* formula = f.find(key.c_str());
            try {
                pmsm::_eval_excitation(formula ? *formula : Json(""), 0.0);
            } catch (const std::invalid_argument& e) {
                f.check(false, key + ": " + e.what());
            }
        }
    }

    if (map) {
        const std::optional<double> i_max = f.positive("Max Current (A)", "Max Current (A)");
        const std::optional<double> step = f.positive("Step Current (A)", "Step Current (A)");
        if (i_max && step)
            f.check(*step <= *i_max, "Step Current (A) must not exceed Max Current (A), the drive's maximum (" +
                                         infra::format_general(*i_max, 12) + " A).");
        if (i_max && current)
            f.check(*current <= *i_max, "Current (A) must not exceed Max Current (A), the drive's maximum (" +
                                            infra::format_general(*i_max, 12) + " A).");
        f.whole("Speed Step", "Speed Step", 2);
        f.whole("Eff_Rotor_Steps", "Rotor Sweep Steps (2-10)", 2, 10);
    }
    // The copper loss of every on-load study is taken at the motor temperature.
    if (ripple || curve || map) f.real("Motor_Temperature", "Motor Temperature (\u00b0C)");
    if (f.on("MagnetEddyLoss_Enabled")) {
        f.whole("Magnet_Axial_Segments", "Magnet Axial Segments", 1);
        f.whole("Magnet_Radial_Segments", "Magnet Radial Segments", 1);
    }
}

void check_induction(Fields& f, bool single_phase) {
    f.real("Motor_Temperature", "Operating Temperature (\u00b0C)");
    f.positive("Line_Voltage_V", single_phase ? "Supply Voltage, phase RMS (V)" : "Line Voltage, line-to-line RMS (V)");
    f.positive("Supply_Frequency_Hz", "Supply Frequency (Hz)");
    f.whole("Num_TS_Points", "Number of T-S Curve Points", 2);
    if (!single_phase) return;
    const std::string drive = f.text("Drive_Type");
    const bool capacitor = drive == "PSC" || drive == "Capacitor Start" || drive == "Capacitor Start Capacitor Run";
    const bool switched = drive == "Capacitor Start" || drive == "Capacitor Start Capacitor Run" || drive == "Split Phase";
    if (capacitor) f.not_negative("Capacitor_ESR_ohm", "Capacitor ESR (\u03a9)");
    if (drive == "Split Phase") f.positive("Split_Resistance_ohm", "Split Resistance (\u03a9)");
    if (switched) {
        const std::optional<double> pct = f.positive("Switch_Speed_Pct", "Switch Speed (% of sync. speed)");
        if (pct) f.check(*pct < 100, "Switch Speed (% of sync. speed) must be below 100.");
    }
}

}  // namespace

std::optional<std::string> start_refusal(FormKind form, const Json& run_data) {
    Fields f(run_data);
    if (form == FormKind::PermanentMagnet)
        check_permanent_magnet(f);
    else
        check_induction(f, form == FormKind::SinglePhase);
    return f.refusal;
}

}  // namespace simulation
