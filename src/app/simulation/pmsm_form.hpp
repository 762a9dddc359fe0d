#pragma once
// The set-up form of the permanent-magnet family and its relatives ("PMSM", "SynRM",
// "PMaSynRM", "SRM"): operating point and drive, losses, and one box per study with its
// option block. The page holds the form's widgets while the form is on screen.
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct PmsmForm {
    // Pre-Simulation Setup.
    QLineEdit* speed_le = nullptr;
    QComboBox* drive_method_combo = nullptr;
    QComboBox* pmsm_connection_combo = nullptr;
    QLineEdit* rotor_pos_le = nullptr;
    QPushButton* iq_align_btn = nullptr;
    // Under the rotor position: how a reluctance rotor's position is found (hidden otherwise).
    QLabel* rotor_pos_note = nullptr;
    QWidget* excitation_container = nullptr;
    QFormLayout* excitation_layout = nullptr;
    // Losses panel.
    QLineEdit* motor_temp_le = nullptr;
    QLineEdit* magnet_axial_le = nullptr;
    QLineEdit* magnet_radial_le = nullptr;
    QCheckBox* core_loss_cb = nullptr;
    QCheckBox* magnet_loss_cb = nullptr;
    // Simulation Options.
    QCheckBox* back_emf_cb = nullptr;
    QWidget* back_emf_sub = nullptr;
    QCheckBox* back_emf_save_femm_cb = nullptr;
    QCheckBox* back_emf_nvh_cb = nullptr;
    QCheckBox* bemf_inductance_cb = nullptr;
    QLineEdit* bemf_perturbation_le = nullptr;
    QCheckBox* ripple_cb = nullptr;
    QWidget* ripple_sub = nullptr;
    QCheckBox* ripple_save_femm_cb = nullptr;
    QCheckBox* ripple_nvh_cb = nullptr;
    QCheckBox* inductance_cb = nullptr;
    QComboBox* inductance_type_combo = nullptr;
    QCheckBox* ts_curve_cb = nullptr;
    QCheckBox* eff_map_cb = nullptr;
    QWidget* eff_sub = nullptr;
    QLineEdit* eff_rotor_steps_le = nullptr;
    QComboBox* eff_inductance_combo = nullptr;
    // Made by each rebuild of the excitation rows; null while the rows have none.
    QComboBox* custom_mode_combo = nullptr;
    QPushButton* waveform_btn = nullptr;
    QLabel* waveform_status_label = nullptr;
};
