#pragma once
// The form for one new material (steel, magnet or winding conductor). OK checks the
// showing tab's form and builds a material record into new_material; filing it in the
// library is the caller's business.
#include <QDialog>
#include <QString>
#include <optional>

#include "core/infra/json/json.hpp"

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

class AddMaterialDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddMaterialDialog(QWidget* parent = nullptr);

    // The record built by an accepted OK; none otherwise.
    std::optional<Json> new_material;

    QTabWidget* tabs = nullptr;

    QLineEdit* s_name = nullptr;
    QComboBox* s_bh_type = nullptr;
    QLabel* s_mu_row_label = nullptr;
    QLineEdit *s_mu = nullptr, *s_cond = nullptr, *s_density = nullptr, *s_lam_thick = nullptr,
              *s_lam_fill = nullptr, *s_kh = nullptr, *s_kc = nullptr, *s_n = nullptr;
    QPushButton* s_calc_btn = nullptr;
    QGroupBox* s_bh_group = nullptr;
    QTableWidget* s_bh_table = nullptr;

    QLineEdit* m_name = nullptr;
    QComboBox* m_bh_type = nullptr;
    QLineEdit *m_br = nullptr, *m_hcb = nullptr, *m_hcj = nullptr, *m_mu_disp = nullptr, *m_cond = nullptr,
              *m_density = nullptr;
    QGroupBox* m_bh_group = nullptr;
    QTableWidget* m_bh_table = nullptr;

    QLineEdit *w_name = nullptr, *w_mu = nullptr, *w_cond = nullptr, *w_density = nullptr,
              *w_temp_coeff = nullptr, *w_temp_ref = nullptr;

    // The thermal section of each tab; prefix "s", "m" or "w".
    struct Thermal {
        QComboBox* type = nullptr;
        QLabel* kt_label = nullptr;
        QLineEdit* kt = nullptr;
        QLineEdit* cp = nullptr;
        QGroupBox* group = nullptr;
        QTableWidget* table = nullptr;
    };
    Thermal s_thermal, m_thermal, w_thermal;
    Thermal& thermal(const QString& prefix);

    static QLineEdit* _field(const QString& placeholder = {});
    static QTableWidget* _add_bh_table(QVBoxLayout* layout,
                                       const QString& label = "B-H Data  [B(T), H(A/m)] — one row per point");
    static QTableWidget* _add_kt_table(QVBoxLayout* layout);
    // [[first, second], ...] of the rows whose two cells hold numbers, in row order.
    static Json _read_bh_table(QTableWidget* table);
    static Json _read_kt_table(QTableWidget* table);
    // The four thermal keys of a tab; throws FieldError for a kt or cp that is no number.
    Json _read_thermal(const QString& prefix);

    void _open_loss_calculator();
    void _on_accept();

    // A field whose text is not a number; what() is the "Validation" message.
    struct FieldError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

protected:
    // Set by the edit dialog: keys of this record that the form does not own are kept.
    std::optional<Json> kept_record_;

private:
    QWidget* _build_steel_tab();
    QWidget* _build_magnet_tab();
    QWidget* _build_winding_tab();
    Thermal _build_thermal_section(QFormLayout* form, const QString& prefix);
    void _recalc_mu();
    std::optional<Json> build_record();
};
