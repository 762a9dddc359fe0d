/*
 * Collects loss measurements through one of two input panels, passes them to the core-loss
 * functions and shows the coefficients that come back. _switch_method keeps the method buttons and
 * the visible panel in step, and _calculate reads the checked button to pick the analytical or the
 * fitted path. Both paths end in store, the one place that sets the results, or leave by an
 * exception that _calculate turns into a message box. OK passes through _on_accept, which holds
 * the dialog open until a calculation has succeeded.
 */
#include "app/materials/core_loss_calculator_dialog.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>
#include <vector>

#include "app/materials/material_text.hpp"
#include "core/materials/core_loss.hpp"

namespace {
// Zero or less means the normal budget. Shared by the whole process, so a value set by one test
// applies to later dialogs until it is reset.
std::atomic<int> g_fit_budget{0};

// The chosen method takes the theme's highlight with the text colour made for it, so it
// reads in the light and the dark theme alike.
const char* kMethodStyle =
    "QPushButton { text-align:left; padding:6px; border:1px solid #bbb; border-radius:4px; }"
    "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); "
    "border-color: palette(highlight); font-weight:bold; }";

}  // namespace

void CoreLossCalculatorDialog::set_fit_budget_for_tests(int budget) { g_fit_budget = budget; }

CoreLossCalculatorDialog::CoreLossCalculatorDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Calculate Core-Loss Coefficients (kh, kc, n)");
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);

    auto* method_box = new QGroupBox("Calculation Method");
    auto* method_layout = new QVBoxLayout(method_box);
    _rb_two = new QPushButton("Two Loss-Frequency Points  (single B, analytical)");
    // "&&": a single ampersand would mark a shortcut and vanish from the text.
    _rb_curve = new QPushButton("Loss Curve  (multiple f && B points, curve-fit)");
    // Checkable push buttons do not exclude one another by themselves; _switch_method does that
    // for the pair.
    for (QPushButton* b : {_rb_two, _rb_curve}) {
        b->setCheckable(true);
        b->setStyleSheet(kMethodStyle);
        method_layout->addWidget(b);
    }
    // Listens to clicked, which setChecked does not emit, so the setChecked calls in
    // _switch_method cannot call it again.
    connect(_rb_two, &QPushButton::clicked, this, [this] { _switch_method("two"); });
    connect(_rb_curve, &QPushButton::clicked, this, [this] { _switch_method("curve"); });
    layout->addWidget(method_box);

    _stack = new QStackedWidget;
    // The order fixes the page numbers that _switch_method relies on: 0 for two points, 1 for the
    // curve.
    _stack->addWidget(_build_two_point_panel());
    _stack->addWidget(_build_curve_panel());
    layout->addWidget(_stack);

    auto* results = new QGroupBox("Calculated Coefficients");
    auto* form = new QFormLayout(results);
    _res_kh = new QLineEdit;
    _res_kc = new QLineEdit;
    _res_n = new QLineEdit;
    for (auto [label, field] : {std::pair{"kh:", _res_kh}, std::pair{"kc:", _res_kc}, std::pair{"n:", _res_n}}) {
        field->setReadOnly(true);
        field->setStyleSheet("background:#f5f5f5; color: black;");  // readable in the dark theme too
        form->addRow(label, field);
    }
    layout->addWidget(results);

    _calc_btn = new QPushButton("⚙  Calculate");
    connect(_calc_btn, &QPushButton::clicked, this, [this] { _calculate(); });
    layout->addWidget(_calc_btn);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes to _on_accept rather than straight to accept, so that a missing result can stop it.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { _on_accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Comes after the buttons and the stack exist, because it uses all three. It also sets the
    // starting state, with no click needed.
    _switch_method("two");
}

QWidget* CoreLossCalculatorDialog::_build_two_point_panel() {
    auto* panel = new QWidget;
    auto* form = new QFormLayout(panel);
    form->addRow(new QLabel("<i>Enter two (loss, frequency) pairs measured at the same flux density B.<br>"
                            "n is assumed = 1.6 (standard for silicon steel).</i>"));
    // A placeholder is only a hint: text() stays empty until the user types, so the sample values
    // never enter a calculation.
    auto field = [](const char* placeholder) {
        auto* le = new QLineEdit;
        le->setPlaceholderText(placeholder);
        return le;
    };
    _tp_B = field("e.g. 1.5  [T]");
    _tp_P1 = field("e.g. 2.5  [W/kg]");
    _tp_f1 = field("e.g. 50   [Hz]");
    _tp_P2 = field("e.g. 5.8  [W/kg]");
    _tp_f2 = field("e.g. 100  [Hz]");
    // Unlike the other fields this one holds real text, so n is 1.6 unless the user changes it.
    _tp_n = new QLineEdit("1.6");
    form->addRow("Flux Density B (T):", _tp_B);
    form->addRow("Loss P₁ (W/kg):", _tp_P1);
    form->addRow("Frequency f₁ (Hz):", _tp_f1);
    form->addRow("Loss P₂ (W/kg):", _tp_P2);
    form->addRow("Frequency f₂ (Hz):", _tp_f2);
    form->addRow("Steinmetz exponent n:", _tp_n);
    return panel;
}

QWidget* CoreLossCalculatorDialog::_build_curve_panel() {
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    v->addWidget(new QLabel("<i>Enter loss data for at least two flux densities.<br>"
                            "Columns: Frequency (Hz), Flux Density (T), Loss (W/kg).<br>"
                            "The fit uses bounded non-linear least squares.</i>"));
    // Six rows are just a start; rows left blank are skipped when the table is read.
    _curve_table = new QTableWidget(6, 3);
    _curve_table->setHorizontalHeaderLabels({"Freq (Hz)", "B (T)", "Loss (W/kg)"});
    _curve_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _curve_table->verticalHeader()->setVisible(false);
    _curve_table->setMinimumHeight(180);
    v->addWidget(_curve_table);
    add_row_buttons(v, _curve_table);
    // Starts unchecked, so n is fitted along with the other coefficients unless the user ticks the
    // box.
    _curve_n_fixed = new QCheckBox("Fix n = 1.6  (uncheck to fit n freely)");
    v->addWidget(_curve_n_fixed);
    return panel;
}

// Sets both buttons outright. A click on the method already chosen would otherwise toggle it off
// and leave neither checked.
void CoreLossCalculatorDialog::_switch_method(const QString& method) {
    _rb_two->setChecked(method == "two");
    _rb_curve->setChecked(method == "curve");
    _stack->setCurrentIndex(method == "two" ? 0 : 1);
}

// Exceptions must end here, since Qt does not support them passing through its event loop. A
// failed run does not reach store, so kh, kc, n and their fields stay as the last successful run
// left them.
void CoreLossCalculatorDialog::_calculate() {
    try {
        if (_rb_two->isChecked())
            _calc_two_point();
        else
            _calc_curve_fit();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "Calculation Error", QString::fromStdString(e.what()));
    }
}

void CoreLossCalculatorDialog::_on_accept() {
    // Testing kh is enough, because store sets kh, kc and n together.
    if (!kh) {
        QMessageBox::warning(this, "No Result", "Please press Calculate before clicking OK.");
        return;
    }
    accept();
}

// The members keep the full doubles for the opener. The fields hold a text form for display and
// are not read back here.
void CoreLossCalculatorDialog::store(double kh_value, double kc_value, double n_value) {
    kh = kh_value;
    kc = kc_value;
    n = n_value;
    _res_kh->setText(material_text::general(kh_value, 6));
    _res_kc->setText(material_text::general(kc_value, 6));
    _res_n->setText(material_text::general(n_value, 4));
}

void CoreLossCalculatorDialog::_calc_two_point() {
    std::vector<double> v;
    // The order of this list is the order of the arguments below: B, P1, f1, P2, f2, n. A field
    // added or moved here shifts the indices of v.
    for (QLineEdit* le : {_tp_B, _tp_P1, _tp_f1, _tp_P2, _tp_f2, _tp_n}) {
        const auto x = material_text::finite_number(le->text());
        // The first field that gives no number ends the run, before the calculation and before
        // store.
        if (!x) throw materials::CoreLossError("All fields must be numeric.");
        v.push_back(*x);
    }
    const auto c = materials::two_point_core_loss(v[0], v[1], v[2], v[3], v[4], v[5]);
    store(c.kh, c.kc, c.n);
}

void CoreLossCalculatorDialog::_calc_curve_fit() {
    std::vector<materials::CoreLossPoint> points;
    // A row counts only when its three cells hold numbers; a row with 50 and 1.5 but no loss is
    // left out without a message.
    for (int r = 0; r < _curve_table->rowCount(); ++r) {
        double values[3];
        bool keep = true;
        // Stops at the first bad cell. The remaining entries of values are then unset, and keep
        // being false prevents their use.
        for (int c = 0; c < 3 && keep; ++c) {
            // A cell that was never filled has no item, so item() returns null there.
            const QTableWidgetItem* item = _curve_table->item(r, c);
            const QString text = item ? item->text().trimmed() : QString();
            const auto x = text.isEmpty() ? std::nullopt : material_text::finite_number(text);
            if (!x) keep = false;
            else values[c] = *x;
        }
        // The columns go over in table order: frequency, flux density, loss.
        if (keep) points.push_back({values[0], values[1], values[2]});
    }
    // Read once, so the test for a positive budget and its use see the same number even if another
    // thread changes it.
    const int budget = g_fit_budget.load();
    const auto c = materials::fit_core_loss(points, _curve_n_fixed->isChecked(),
                                            budget > 0 ? budget : materials::kCoreLossFitBudget);
    store(c.kh, c.kc, c.n);
}
