#pragma once
// The set-up form of the three-phase induction motor, and the rated-speed preset it
// shares with the single-phase form.
#include <string>

#include "core/infra/json/json.hpp"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

struct Im3Form {
    QLineEdit* im3_temp_le = nullptr;
    QLineEdit* im3_voltage_le = nullptr;
    QComboBox* im3_connection_combo = nullptr;
    QLineEdit* im3_freq_le = nullptr;
    QLineEdit* im3_rated_speed_le = nullptr;
    QLineEdit* im3_ts_pts_le = nullptr;
    QComboBox* im3_mesh_combo = nullptr;
    QComboBox* im3_drive_combo = nullptr;
    QRadioButton* im3_sim_radio_ts = nullptr;
    QRadioButton* im3_sim_radio_sl = nullptr;
    QRadioButton* im3_sim_radio_lr = nullptr;
    // Parented to the page; goes with the form.
    QButtonGroup* _im3_sim_btn_group = nullptr;
};

namespace simulation {

// 97 % of the synchronous speed 60·f/p from Supply_Frequency_Hz (50 when missing, empty,
// null, numeric zero or not a finite number) and NumPoles (4 likewise; a text must be a
// whole number), p = max(1, NumPoles / 2 rounded down); as a whole number, ties to even.
std::string rated_speed_preset(const Json& all_data);

}  // namespace simulation
