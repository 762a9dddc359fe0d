#pragma once
// Derives the Bertotti coefficients kh, kc and n from datasheet losses: two (loss,
// frequency) pairs at one flux density, or a fitted loss table. Accepted only with a
// result, which the opener reads from kh, kc and n.
#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class CoreLossCalculatorDialog : public QDialog {
    Q_OBJECT

public:
    explicit CoreLossCalculatorDialog(QWidget* parent = nullptr);

    // Results of the latest successful calculation; all set together.
    std::optional<double> kh, kc, n;

    QPushButton* _rb_two = nullptr;
    QPushButton* _rb_curve = nullptr;
    QStackedWidget* _stack = nullptr;
    QLineEdit *_tp_B = nullptr, *_tp_P1 = nullptr, *_tp_f1 = nullptr, *_tp_P2 = nullptr, *_tp_f2 = nullptr,
              *_tp_n = nullptr;
    QTableWidget* _curve_table = nullptr;
    QCheckBox* _curve_n_fixed = nullptr;
    QLineEdit *_res_kh = nullptr, *_res_kc = nullptr, *_res_n = nullptr;
    QPushButton* _calc_btn = nullptr;

    void _switch_method(const QString& method);
    void _calculate();
    void _on_accept();
    // Each sets the results or throws materials::CoreLossError with the user's message.
    void _calc_two_point();
    void _calc_curve_fit();

    // Test-only: the fit's evaluation budget (0 restores the normal one).
    static void set_fit_budget_for_tests(int budget);

private:
    QWidget* _build_two_point_panel();
    QWidget* _build_curve_panel();
    void store(double kh, double kc, double n);
};
