/*
 * Exercises the core-loss calculator, which finds kh, kc and n either from two loss measurements
 * or by fitting a table of them. Tests fill the inputs of one method, trigger the calculation, and
 * then read both the result fields and the optional values behind them. Errors open a modal box,
 * so a ModalScript is queued before any call expected to fail. The theme and the fit budget
 * outlive a single dialog and are set back after use.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/theme.hpp"
#include "support/painted_contrast.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <cmath>

#include "app/materials/core_loss_calculator_dialog.hpp"
#include "modal_script.hpp"

namespace {

// The list goes B, P1, f1, P2, f2, n, with each loss before its frequency, and must hold six
// strings.
void fill_two_point(CoreLossCalculatorDialog& d, const QStringList& v) {
    QLineEdit* fields[] = {d._tp_B, d._tp_P1, d._tp_f1, d._tp_P2, d._tp_f2, d._tp_n};
    for (int i = 0; i < 6; ++i) fields[i]->setText(v[i]);
}

// Columns are frequency, B and loss. A null string creates no item, which stands for a cell the
// user never filled.
void fill_curve(CoreLossCalculatorDialog& d, const std::vector<QStringList>& rows) {
    d._curve_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isNull()) d._curve_table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

// Makes eight rows that follow P = kh·f·B^n + kc·f²·B² exactly. With kh 0.025 and kc 1.2e-4, the
// row at 50 and 1.0 gives 1.25 + 0.3 = 1.55. At B = 1 the exponent has no effect, so the rows at
// 1.5 are what determine n. Seventeen digits carry each double through text unchanged.
std::vector<QStringList> model_rows(double kh, double kc, double n) {
    std::vector<QStringList> rows;
    for (double b : {1.0, 1.5})
        for (double f : {50.0, 100.0, 200.0, 400.0})
            rows.push_back({QString::number(f, 'g', 17), QString::number(b, 'g', 17),
                            QString::number(kh * f * std::pow(b, n) + kc * f * f * b * b, 'g', 17)});
    return rows;
}

}  // namespace

TEST(CoreLossCalculator, OpensOnTheTwoPointMethodAndSwitches) {
    CoreLossCalculatorDialog d;
    EXPECT_EQ(d.windowTitle(), "Calculate Core-Loss Coefficients (kh, kc, n)");
    EXPECT_TRUE(d._rb_two->isChecked());
    EXPECT_FALSE(d._rb_curve->isChecked());
    EXPECT_EQ(d._stack->currentIndex(), 0);
    EXPECT_EQ(d._tp_n->text(), "1.6");
    EXPECT_TRUE(d._res_kh->text().isEmpty());
    d._rb_curve->click();
    EXPECT_EQ(d._stack->currentIndex(), 1);
    EXPECT_FALSE(d._rb_two->isChecked());
    d._rb_curve->click();  // clicking the checked button keeps it checked
    EXPECT_TRUE(d._rb_curve->isChecked());
    EXPECT_FALSE(d._curve_n_fixed->isChecked());
}

// The result fields keep their light background in the dark theme; what they show must
// stay dark.
TEST(CoreLossCalculator, ResultsReadableInTheDarkTheme) {
    // Puts the light theme back on every way out of the test, after the dialog is gone.
    struct Dark {
        Dark() { theme::apply_theme(qApp, std::string("dark")); }
        ~Dark() { theme::apply_theme(qApp, std::string("light")); }
    } dark;
    CoreLossCalculatorDialog d;
    fill_two_point(d, {"1.5", "2.5", "50", "5.8", "100", "1.6"});
    // Result fields start empty, so something must be calculated before there is text to measure.
    d._calc_btn->click();
    for (QLineEdit* e : {d._res_kh, d._res_kc, d._res_n}) {
        ASSERT_FALSE(e->text().isEmpty());
        EXPECT_GT(test_support::text_contrast(e), 150) << e->text().toStdString();
    }
}

// The chosen method's text must stand out from its highlight in both themes; the border
// and the rounded corners are left out of the measure.
TEST(CoreLossCalculator, ChosenMethodReadableInBothThemes) {
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::apply_theme(qApp, std::string(mode));
        CoreLossCalculatorDialog d;
        d.resize(600, 500);
        d.show();
        for (QPushButton* b : {d._rb_two, d._rb_curve}) {
            b->click();
            ASSERT_TRUE(b->isChecked());
            // Lets pending style and paint work finish before the button is grabbed.
            QApplication::processEvents();
            const QImage inside = b->grab().toImage().copy(b->rect().adjusted(5, 5, -5, -5));
            // Takes the background from a pixel near the right edge at mid-height; the text then
            // has to differ from it by more than 100 in lightness.
            const int reference = inside.pixelColor(inside.width() - 2, inside.height() / 2).lightness();
            EXPECT_GT(test_support::largest_lightness_step(inside, reference), 100) << b->text().toStdString();
        }
        // In a Qt button label a double ampersand displays as a single one instead of marking a
        // shortcut key.
        EXPECT_EQ(d._rb_curve->text(), "Loss Curve  (multiple f && B points, curve-fit)");
    }
    theme::apply_theme(qApp, std::string("light"));
}

// Dividing loss by frequency gives a straight line in f. In the first case 2.5/50 = 0.05 and
// 5.8/100 = 0.058, so the slope is 0.00016 and kc = 0.00016/1.5² = 7.11111e-05; the intercept
// 0.042 over 1.5^1.6 gives kh 0.0219535. Swapping the points changes nothing, and a negative kc is
// a valid result. Equal frequencies are reported before negative ones.
TEST(CoreLossCalculator, TwoPointCases) {
    struct Case {
        QStringList fields;
        QString kh, kc, n, error;
    } cases[] = {
        {{"1.5", "2.5", "50", "5.8", "100", "1.6"}, "0.0219535", "7.11111e-05", "1.6", {}},
        {{"1.5", "5.8", "100", "2.5", "50", "1.6"}, "0.0219535", "7.11111e-05", "1.6", {}},
        {{"1.5", "3.0", "50", "5.0", "100", "1.6"}, "0.0365891", "-8.88889e-05", "1.6", {}},
        {{"1.5", "3.0", "-5", "5.0", "-5", "1.6"}, {}, {}, {}, "f₁ and f₂ must be different."},
        {{"1.5", "1,5", "50", "5.0", "100", "1.6"}, {}, {}, {}, "All fields must be numeric."},
        {{"1.5", "3.0", "50", "5.0", "100", ""}, {}, {}, {}, "All fields must be numeric."},
        {{"0", "3.0", "50", "5.0", "100", "1.6"}, {}, {}, {}, "B, f₁, and f₂ must be positive."},
    };
    for (const Case& c : cases) {
        CoreLossCalculatorDialog d;
        fill_two_point(d, c.fields);
        auto seen = seen_box();
        ModalScript script;
        // A box is queued only for error cases; for the rest done() is true from the start and the
        // result fields carry the check.
        if (!c.error.isEmpty()) script.box(seen);
        d._calc_btn->click();
        EXPECT_TRUE(script.done()) << c.fields.join(",").toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(d._res_kh->text(), c.kh);
            EXPECT_EQ(d._res_kc->text(), c.kc);
            EXPECT_EQ(d._res_n->text(), c.n);
            d._on_accept();
            EXPECT_EQ(d.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(seen->title, "Calculation Error");
            EXPECT_EQ(seen->text, c.error);
            EXPECT_TRUE(d._res_kh->text().isEmpty());
            EXPECT_FALSE(d.kh.has_value());
        }
    }
}

TEST(CoreLossCalculator, OkNeedsAResultAndAFailedFitKeepsTheEarlierOne) {
    CoreLossCalculatorDialog d;
    d.show();
    auto seen = seen_box();
    {
        // The block ends this script and its timer before the next one is created.
        ModalScript script;
        script.box(seen);
        d._on_accept();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(seen->title, "No Result");
    EXPECT_EQ(seen->text, "Please press Calculate before clicking OK.");
    EXPECT_TRUE(d.isVisible());

    fill_two_point(d, {"1.5", "2.5", "50", "5.8", "100", "1.6"});
    d._calculate();
    const double kh = *d.kh;
    d._rb_curve->click();
    // Only the first two rows are complete. The third has no loss and the fourth an unreadable B,
    // so the fit has two points where it needs three.
    fill_curve(d, {{"50", "1.5", "2.5"}, {"100", "1.5", "5.8"}, {"200", "1.5", QString()}, {"400", "abc", "9"}});
    auto err = seen_box();
    {
        ModalScript script;
        script.box(err);
        d._calculate();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(err->title, "Calculation Error");
    EXPECT_EQ(err->text, "Need at least 3 data points for curve fitting.");
    // Neither the switch of method nor the failed fit clears the earlier two-point result, so OK
    // still accepts it.
    EXPECT_EQ(*d.kh, kh);
    EXPECT_EQ(d._res_kh->text(), "0.0219535");
    d._on_accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(CoreLossCalculator, CurveFitThroughTheDialog) {
    CoreLossCalculatorDialog d;
    d._rb_curve->click();
    auto rows = model_rows(0.025, 1.2e-4, 1.8);
    rows.push_back({"100", "letters", "1"});  // skipped without a message
    fill_curve(d, rows);
    d._calculate();
    ASSERT_TRUE(d.kh.has_value());
    // The fit is iterative, so the coefficients are compared within one part in ten thousand.
    EXPECT_NEAR(*d.kh, 0.025, 0.025 * 1e-4);
    EXPECT_NEAR(*d.kc, 1.2e-4, 1.2e-4 * 1e-4);
    EXPECT_NEAR(*d.n, 1.8, 1.8 * 1e-4);
    EXPECT_EQ(d._res_n->text(), "1.8");

    // With n held fixed the result is exactly 1.6, even though the data were made with 1.8.
    d._curve_n_fixed->setChecked(true);
    d._calculate();
    EXPECT_EQ(*d.n, 1.6);
    EXPECT_EQ(d._res_n->text(), "1.6");

    // The budget is set on the class, not on one dialog, so it would reach later tests if it were
    // not put back.
    CoreLossCalculatorDialog::set_fit_budget_for_tests(5);
    // A new dialog is needed because the first one would keep its earlier result, and the checks
    // for an empty outcome would fail.
    CoreLossCalculatorDialog fresh;
    fresh._rb_curve->click();
    fill_curve(fresh, rows);
    auto seen = seen_box();
    {
        ModalScript script;
        script.box(seen);
        fresh._calculate();
        EXPECT_TRUE(script.done());
    }
    CoreLossCalculatorDialog::set_fit_budget_for_tests(0);
    EXPECT_EQ(seen->text, "Curve fit did not converge within 5 model evaluations.");
    EXPECT_FALSE(fresh.kh.has_value());
    EXPECT_TRUE(fresh._res_kh->text().isEmpty());
}

// The dialog has one pair of row buttons, so a search by label is enough. Removing does nothing
// without a current cell, and adding works on a table with no rows.
TEST(CoreLossCalculator, RowButtons) {
    CoreLossCalculatorDialog d;
    QPushButton *add = nullptr, *remove = nullptr;
    for (auto* b : d.findChildren<QPushButton*>()) {
        if (b->text() == "+ Row") add = b;
        if (b->text() == "− Row") remove = b;
    }
    ASSERT_TRUE(add && remove);
    d._curve_table->setCurrentCell(-1, -1);
    remove->click();
    EXPECT_EQ(d._curve_table->rowCount(), 6);
    d._curve_table->setCurrentCell(2, 0);
    remove->click();
    EXPECT_EQ(d._curve_table->rowCount(), 5);
    d._curve_table->setRowCount(0);
    add->click();
    EXPECT_EQ(d._curve_table->rowCount(), 1);
}
