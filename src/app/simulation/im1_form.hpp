#pragma once
// The set-up form of the single-phase induction motors, which rows each drive type
// shows, and the capacitance check made before a run.
#include <string>
#include <string_view>
#include <utility>

#include "core/infra/json/json.hpp"

class QComboBox;
class QLabel;
class QLineEdit;

struct Im1Form {
    QLineEdit* im1_temp_le = nullptr;
    QLineEdit* im1_voltage_le = nullptr;
    QLineEdit* im1_freq_le = nullptr;
    QLineEdit* im1_rated_speed_le = nullptr;
    QLineEdit* im1_ts_pts_le = nullptr;
    QComboBox* im1_mesh_combo = nullptr;
    QComboBox* im1_drive_type_combo = nullptr;
    QLabel* _im1_run_cap_lbl = nullptr;
    QLineEdit* im1_run_cap_le = nullptr;
    QLabel* _im1_start_cap_lbl = nullptr;
    QLineEdit* im1_start_cap_le = nullptr;
    QLabel* _im1_cap_esr_lbl = nullptr;
    QLineEdit* im1_cap_esr_le = nullptr;
    QLabel* _im1_split_res_lbl = nullptr;
    QLineEdit* im1_split_res_le = nullptr;
    QLabel* _im1_switch_speed_lbl = nullptr;
    QLineEdit* im1_switch_speed_le = nullptr;
};

namespace simulation {

// The drive-circuit rows a drive type shows (texts compared exactly, after trimming).
struct DriveRows {
    bool run_cap, start_cap, cap_esr, split_res, switch_speed;
    bool operator==(const DriveRows&) const = default;
};
DriveRows drive_rows(std::string_view drive_type);

// (ok, message): data[key] must be present, a finite decimal number (blanks around it
// allowed) and greater than zero; the message names the field by `label`.
std::pair<bool, std::string> _pos_float(const Json& data, const char* key, const std::string& label);

// The capacitances the run's Drive_Type needs: the run capacitance for "PSC" and
// "Capacitor Start Capacitor Run", then the start capacitance for "Capacitor Start" and
// "Capacitor Start Capacitor Run". (true, "") or the first failure.
std::pair<bool, std::string> _validate_1ph_inputs(const Json& data);

}  // namespace simulation
