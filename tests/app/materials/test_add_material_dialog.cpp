/*
 * Drives the add-material dialog through its widgets and compares the record, warning or widget
 * state that results. A case builds a dialog, fills its fields and tables, and calls the accept
 * handler, which either stores a record in new_material or opens a warning and leaves the dialog
 * open. Expected records are JSON text, parsed and written back by the same text_of as the real
 * ones. Where a window may open, a ModalScript has to be set up before the triggering call,
 * because that call does not return until the window closes. The open tab decides which kind of
 * material is read.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/theme.hpp"
#include "support/painted_contrast.hpp"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>

#include "app/materials/add_material_dialog.hpp"
#include "app/materials/core_loss_calculator_dialog.hpp"
#include "fixture.hpp"
#include "modal_script.hpp"

using matui_test::text_of;

namespace {

// Replaces the table's row count and writes two text columns: B and H for the curve tables,
// temperature and conductivity for the thermal ones. A null QString leaves the cell as it was, so
// on a fresh row it has no item at all, which differs from a cell holding blank text.
void fill(QTableWidget* t, const std::vector<std::pair<QString, QString>>& rows) {
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        // setItem hands the new item to the table, which deletes it later.
        if (!rows[r].first.isNull()) t->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        if (!rows[r].second.isNull()) t->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

// Closing fields of a record whose thermal inputs were left untouched. It has neither a leading
// comma nor braces, so the text before it must end with a comma, and one operand of the + must
// already be a std::string.
const char* kThermalNull = R"("thermal_conductivity_type": "constant", "thermal_conductivity": null,
  "specific_heat": null, "kt_vs_temperature": null)";

// Adds the outer braces and parses, so line breaks and indentation inside the raw strings do not
// affect the comparison.
std::string expected(const std::string& body) { return text_of(Json::parse("{" + body + "}")); }

}  // namespace

TEST(AddMaterialDialog, FilledFormsGiveTheirRecords) {
    // The record must hold the full-precision quotient, not the rounded text of the display field.
    // Here the divisor is about 1.24976, so the value is about 1.0322.
    const double mu_magnet = 1.29 / (1.2566370614359173e-06 * 994529.0);
    struct Case {
        const char* what;
        std::function<void(AddMaterialDialog&)> fill_form;
        std::string record;
    } cases[] = {
        {"linear steel",
         [](AddMaterialDialog& d) {
             // The record has "My Steel" and 1000.0, so outer blanks are dropped from names and
             // numbers alike.
             d.s_name->setText("  My Steel  ");
             d.s_bh_type->setCurrentText("Linear B-H Curve");
             d.s_mu->setText(" 1000 ");
             // The curve rows are filled in on purpose: a linear steel must ignore them, and its
             // record has no bh_data key.
             fill(d.s_bh_table, {{"1.0", "100"}, {"1.5", "1000"}});
         },
         std::string(R"("type": "steel", "name": "My Steel", "bh_curve_type": "Linear B-H Curve", "ux": 1000.0,
           "uy": 1000.0, "phihx": 0.0, "phihy": 0.0, "conductivity": null, "density": null, "phihmax": 0.0,
           "special_attributes": "Laminated in-plane", "lam_thickness": null, "lam_fill_factor": null,
           "kh": null, "kc": null, "n": null, )") + kThermalNull},
        {"nonlinear steel",
         [](AddMaterialDialog& d) {
             d.s_name->setText("NL");
             // Unreadable text in the µ field must not block a nonlinear steel. The field is
             // hidden for that curve type, and ux and uy come out null.
             d.s_mu->setText("abc");
             d.s_cond->setText("2");
             d.s_kh->setText("0.02");
             // Entered with the higher B first; the record lists the points with B rising, 1.2
             // before 1.5.
             fill(d.s_bh_table, {{"1.5", "2000"}, {"1.2", "500"}});
         },
         std::string(R"("type": "steel", "name": "NL", "bh_curve_type": "Nonlinear B-H Curve", "ux": null,
           "uy": null, "phihx": 0.0, "phihy": 0.0, "conductivity": 2.0, "density": null, "phihmax": 0.0,
           "special_attributes": "Laminated in-plane", "lam_thickness": null, "lam_fill_factor": null,
           "kh": 0.02, "kc": null, "n": null, "bh_data": [[1.2, 500.0], [1.5, 2000.0]], )") + kThermalNull},
        {"linear magnet",
         [](AddMaterialDialog& d) {
             // The tab has to be switched, since accepting reads the form on the current tab and
             // would otherwise stop at the steel form's blank name.
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("N42SH");
             d.m_br->setText("1.29");
             d.m_hcb->setText("994529");
         },
         R"("type": "magnet", "name": "N42SH", "bh_curve_type": "Linear B-H Curve", "ux": )" +
             infra::write_json(mu_magnet, 0) + R"(, "uy": )" + infra::write_json(mu_magnet, 0) +
             R"(, "phihx": 0.0, "phihy": 0.0, "Br": 1.29, "Hc": 994529.0, "Hcj": null, "conductivity": null,
           "density": null, "phihmax": 0.0, "special_attributes": "Non laminated or stranded",
           "lam_thickness": null, "lam_fill_factor": null, )" + kThermalNull},
        {"nonlinear magnet",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("NLM");
             d.m_bh_type->setCurrentText("Nonlinear B-H Curve");
             d.m_br->setText("1.2");
             d.m_hcb->setText("900000");
             d.m_hcj->setText("1.2e6");
             // A magnet curve is stored the other way round from a steel one, with B falling: 1.2,
             // 0.6, 0. Hcb is typed as a positive number while the H values of the curve are
             // negative.
             fill(d.m_bh_table, {{"0", "-900000"}, {"1.2", "0"}, {"0.6", "-450000"}});
         },
         std::string(R"("type": "magnet", "name": "NLM", "bh_curve_type": "Nonlinear B-H Curve", "ux": null,
           "uy": null, "phihx": 0.0, "phihy": 0.0, "Br": 1.2, "Hc": 900000.0, "Hcj": 1200000.0,
           "conductivity": null, "density": null, "phihmax": 0.0, "special_attributes": "Non laminated or stranded",
           "lam_thickness": null, "lam_fill_factor": null,
           "bh_data": [[1.2, 0.0], [0.6, -450000.0], [0.0, -900000.0]], )") + kThermalNull},
        {"winding",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(2);
             d.w_name->setText("Cu");
             d.w_cond->setText("58");
             d.w_temp_coeff->setText("0.00393");
             // With this type chosen and no table rows filled, kt_vs_temperature is an empty list,
             // whereas the constant type gives null.
             d.w_thermal.type->setCurrentText("Temperature-Dependent");
             d.w_thermal.cp->setText("385");
         },
         R"("type": "winding", "name": "Cu", "bh_curve_type": "Linear B-H Curve", "ux": 1.0, "uy": 1.0,
           "phihx": 0.0, "phihy": 0.0, "conductivity": 58.0, "density": null, "phihmax": 0.0,
           "special_attributes": "Non laminated or stranded", "lam_thickness": null, "lam_fill_factor": null,
           "temp_coeff_resistance": 0.00393, "temp_coeff_ref_temp": null,
           "thermal_conductivity_type": "temperature_dependent", "thermal_conductivity": null,
           "specific_heat": 385.0, "kt_vs_temperature": [])"},
        {"kt table rows",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(2);
             d.w_name->setText("Al");
             // The single-value field is ignored once the table is in use, so this text neither
             // warns nor reaches the record, where thermal_conductivity is null.
             d.w_thermal.kt->setText("letters, never read");
             d.w_thermal.type->setCurrentText("Temperature-Dependent");
             // Only rows with two readable numbers survive. A missing temperature, a conductivity
             // of "letters" and a blank temperature each drop their row silently, leaving [20, 35]
             // and the trimmed [150, 28.5].
             fill(d.w_thermal.table,
                  {{"20", "35"}, {QString(), "30"}, {"100", "letters"}, {"   ", "1"}, {" 150 ", " 28.5 "}});
         },
         R"("type": "winding", "name": "Al", "bh_curve_type": "Linear B-H Curve", "ux": 1.0, "uy": 1.0,
           "phihx": 0.0, "phihy": 0.0, "conductivity": null, "density": null, "phihmax": 0.0,
           "special_attributes": "Non laminated or stranded", "lam_thickness": null, "lam_fill_factor": null,
           "temp_coeff_resistance": null, "temp_coeff_ref_temp": null,
           "thermal_conductivity_type": "temperature_dependent", "thermal_conductivity": null,
           "specific_heat": null, "kt_vs_temperature": [[20.0, 35.0], [150.0, 28.5]])"},
    };
    // Each case gets its own dialog, so no entry or tab choice carries over.
    for (const Case& c : cases) {
        AddMaterialDialog d;
        c.fill_form(d);
        ModalScript script;  // a warning here would fail the case below
        auto seen = seen_box();
        script.box(seen);
        d._on_accept();
        // If a warning did open, the script has closed it and its text is printed here as the
        // reason. The assertion ends the whole test, so later cases do not run after a failure.
        ASSERT_TRUE(d.new_material.has_value()) << c.what << ": " << seen->text.toStdString();
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(text_of(*d.new_material), expected(c.record)) << c.what;
    }
}

// One dialog serves all the cases, so the rows that expect an empty display also prove that the
// earlier value is cleared: the empty Br comes right after 795774.7155. A decimal comma and a zero
// Hcb both blank the field, while a negative Br keeps its sign.
TEST(AddMaterialDialog, MagnetPermeabilityDisplay) {
    AddMaterialDialog d;
    EXPECT_TRUE(d.m_mu_disp->text().isEmpty());
    struct Case {
        QString br, hcb, shown;
    } cases[] = {{"1.29", "994529", "1.0322"}, {"-1.29", "994529", "-1.0322"}, {"1.0", "1", "795774.7155"},
                 {"", "994529", ""},         {"1,29", "994529", ""},        {"1.29", "0", ""}};
    for (const Case& c : cases) {
        d.m_br->setText(c.br);
        d.m_hcb->setText(c.hcb);
        EXPECT_EQ(d.m_mu_disp->text(), c.shown) << c.br.toStdString() << " " << c.hcb.toStdString();
    }
}

// The permeability field keeps its light background in the dark theme; the value in it
// must not take the theme's light text colour.
TEST(AddMaterialDialog, PermeabilityReadableInTheDarkTheme) {
    // The theme belongs to the whole application, so the destructor puts the light one back even
    // when an assertion leaves the test early. Being declared before the dialog, it is destroyed
    // after it.
    struct Dark {
        Dark() { theme::apply_theme(qApp, std::string("dark")); }
        ~Dark() { theme::apply_theme(qApp, std::string("light")); }
    } dark;
    AddMaterialDialog d;
    d.m_br->setText("1.29");
    d.m_hcb->setText("994529");
    // Checked first because the contrast measure needs text in the field.
    ASSERT_EQ(d.m_mu_disp->text(), "1.0322");
    EXPECT_GT(test_support::text_contrast(d.m_mu_disp), 150);
}

// Switching the curve or thermal type only shows and hides widgets; what was typed in the hidden
// ones must still be there after switching back.
TEST(AddMaterialDialog, CurveTypeTogglesKeepHiddenEntries) {
    AddMaterialDialog d;
    // isVisible is false for every child of a window that is not shown, so without this the
    // positive checks would fail.
    d.show();
    EXPECT_EQ(d.tabs->currentIndex(), 0);
    EXPECT_EQ(d.s_bh_table->rowCount(), 6);
    EXPECT_TRUE(d.s_bh_group->isVisible());
    EXPECT_FALSE(d.s_mu->isVisible());
    d.s_bh_table->setItem(0, 0, new QTableWidgetItem("1.1"));
    d.s_bh_type->setCurrentText("Linear B-H Curve");
    EXPECT_FALSE(d.s_bh_group->isVisible());
    EXPECT_TRUE(d.s_mu->isVisible());
    EXPECT_TRUE(d.s_mu_row_label->isVisible());
    EXPECT_EQ(d.s_mu_row_label->text(), "µ (relative permeability):");
    d.s_mu->setText("500");
    d.s_bh_type->setCurrentText("Nonlinear B-H Curve");
    EXPECT_TRUE(d.s_bh_group->isVisible());
    EXPECT_FALSE(d.s_mu->isVisible());
    EXPECT_EQ(d.s_mu->text(), "500");
    EXPECT_EQ(d.s_bh_table->item(0, 0)->text(), "1.1");

    // Widgets on a tab that is not current also count as invisible, so the magnet checks need
    // their tab in front.
    d.tabs->setCurrentIndex(1);
    EXPECT_EQ(d.m_bh_type->currentText(), "Linear B-H Curve");
    EXPECT_FALSE(d.m_bh_group->isVisible());
    d.m_bh_type->setCurrentText("Nonlinear B-H Curve");
    EXPECT_TRUE(d.m_bh_group->isVisible());
    EXPECT_FALSE(d.m_mu_disp->isVisible());
    EXPECT_EQ(d.m_thermal.type->currentText(), "Constant");
    EXPECT_FALSE(d.m_thermal.group->isVisible());
    d.m_thermal.type->setCurrentText("Temperature-Dependent");
    EXPECT_TRUE(d.m_thermal.group->isVisible());
    EXPECT_FALSE(d.m_thermal.kt->isVisible());
    EXPECT_FALSE(d.m_thermal.kt_label->isVisible());
    EXPECT_EQ(d.m_thermal.table->rowCount(), 4);
}

// Runs the calculator from the steel tab's button and checks the text copied into kh, kc and n.
// The values are shortened on the way: 0.02512346 appears as 0.0251235 and 1.63456 as 1.635, and
// trailing zeros go, so 2.0 becomes "2".
TEST(AddMaterialDialog, CalculatorResultsAreWrittenBack) {
    struct Case {
        double kh, kc, n;
        QString shown_kh, shown_kc, shown_n;
    } cases[] = {{0.02512346, 1.2345678e-5, 1.63456, "0.0251235", "1.23457e-05", "1.635"},
                 {0.02, 0.00012, 2.0, "0.02", "0.00012", "2"}};
    for (const Case& c : cases) {
        AddMaterialDialog d;
        ModalScript script;
        // Runs while the click below is still waiting for the calculator, so capturing the loop's
        // case by reference is valid.
        script.then([&](QWidget* w) {
            auto* calc = dynamic_cast<CoreLossCalculatorDialog*>(w);
            ASSERT_NE(calc, nullptr);
            // Setting the results directly stands in for pressing Calculate; the calculator
            // refuses OK while it has none.
            calc->kh = c.kh;
            calc->kc = c.kc;
            calc->n = c.n;
            calc->_on_accept();
        });
        d.s_calc_btn->click();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(d.s_kh->text(), c.shown_kh);
        EXPECT_EQ(d.s_kc->text(), c.shown_kc);
        EXPECT_EQ(d.s_n->text(), c.shown_n);
    }
    // Cancelling the calculator must leave the fields alone, whatever text they hold.
    AddMaterialDialog d;
    d.s_kh->setText("keep");
    ModalScript script;
    script.then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    d.s_calc_btn->click();
    EXPECT_EQ(d.s_kh->text(), "keep");
}

// Every case breaks one rule, or several at once to fix which message wins. The name is filled in
// wherever it is not the subject, because a blank name has a message of its own.
TEST(AddMaterialDialog, BadInputWarnsAndKeepsTheForm) {
    struct Case {
        const char* what;
        std::function<void(AddMaterialDialog&)> fill_form;
        QString message;
    } cases[] = {
        {"blank name", [](AddMaterialDialog& d) { d.s_name->setText("   "); }, "Please enter a material name."},
        {"quote in name", [](AddMaterialDialog& d) { d.s_name->setText("My \"best\" steel"); },
         "A material name cannot contain a double quote or control characters."},
        {"linear steel without µ",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             d.s_bh_type->setCurrentText("Linear B-H Curve");
         },
         "µ (relative permeability) is required for linear steel."},
        {"µ with comma",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             d.s_bh_type->setCurrentText("Linear B-H Curve");
             // A thousands comma is refused rather than read as 1 or 1000.
             d.s_mu->setText("1,000");
         },
         "µ must be a number."},
        {"steel conductivity letters",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             d.s_cond->setText("abc");
         },
         "Conductivity (MS/m) must be a number."},
        {"one B-H point",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             // The "x" row is skipped without its own message, which leaves one usable point,
             // below the minimum of two.
             fill(d.s_bh_table, {{"1.0", "100"}, {"x", "1"}});
         },
         "Nonlinear steel needs at least 2 B-H data points."},
        {"a steel curve with a negative B",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             // Three faults at once: H falls between 0.8 T and 1.0 T, B is negative in row 3 and H
             // is negative in row 4. The sign check wins over the ordering check, and the first
             // bad row is the one named.
             fill(d.s_bh_table, {{"1.0", "100"}, {"0.8", "200"}, {"-0.5", "300"}, {"1.5", "-50"}, {"2.0", "1000"}});
         },
         "Point 3: B must not be negative (-0.5 T)."},
        {"a steel curve whose H falls as B rises",
         [](AddMaterialDialog& d) {
             d.s_name->setText("S");
             // H is compared in order of B, so 0.8 T with 200 A/m comes before 1.0 T with 100 A/m.
             // The message still numbers points by table row from 1, hence point 1 against point
             // 2.
             fill(d.s_bh_table, {{"1.0", "100"}, {"0.8", "200"}, {"2.0", "1000"}});
         },
         "Point 1: H must increase with B (100 A/m at 1 T is not above 200 A/m at 0.8 T, point 2)."},
        {"a magnet curve in the first quadrant",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             d.m_bh_type->setCurrentText("Nonlinear B-H Curve");
             d.m_br->setText("1.2");
             d.m_hcb->setText("900000");
             // H of exactly zero in the first row is accepted; the positive value in the second is
             // what gets reported.
             fill(d.m_bh_table, {{"0", "0"}, {"1.2", "900000"}});
         },
         "Point 2: H must not be positive on a demagnetisation curve (900000 A/m)."},
        {"empty Br",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             // The missing Br is reported ahead of the unreadable Hcb.
             d.m_hcb->setText("letters");
         },
         "Br and Hcb are required for magnets."},
        {"Br with unit",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             d.m_br->setText("1.2T");
             d.m_hcb->setText("900000");
         },
         "Br and Hcb must be numeric."},
        {"Br infinite",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             // Too large for a double, so it counts as not numeric.
             d.m_br->setText("1e999");
             d.m_hcb->setText("900000");
         },
         "Br and Hcb must be numeric."},
        {"Hcb negative zero",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             d.m_br->setText("1.2");
             // Negative zero compares equal to zero and must be caught as well, since Hcb is a
             // divisor.
             d.m_hcb->setText("-0.0");
         },
         "Hcb cannot be zero."},
        {"magnet cp letters",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(1);
             d.m_name->setText("M");
             d.m_br->setText("1.2");
             d.m_hcb->setText("900000");
             // Qt's number parsing accepts "nan" and "inf", so a successful parse is not enough:
             // the value has to be finite. The winding coefficient case below checks the same for
             // "inf".
             d.m_thermal.cp->setText("nan");
         },
         "Specific Heat cp (J/kg·K) must be a number."},
        {"winding µ letters",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(2);
             d.w_name->setText("W");
             d.w_mu->setText("one");
         },
         "µ must be a number."},
        {"winding α letters",
         [](AddMaterialDialog& d) {
             d.tabs->setCurrentIndex(2);
             d.w_name->setText("W");
             d.w_temp_coeff->setText("inf");
         },
         "Temp. Coefficient α (1/°C) must be a number."},
    };
    for (const Case& c : cases) {
        AddMaterialDialog d;
        d.show();
        c.fill_form(d);
        QStringList before;
        // Takes in the line edits of all tabs, hidden ones included. The order matches the second
        // pass as long as no widget is added or removed in between.
        for (auto* le : d.findChildren<QLineEdit*>()) before << le->text();
        auto seen = seen_box();
        ModalScript script;
        script.box(seen);
        d._on_accept();
        // The script only becomes done when a window has opened, so this fails if the input was
        // accepted silently.
        EXPECT_TRUE(script.done()) << c.what;
        EXPECT_EQ(seen->title, "Validation") << c.what;
        EXPECT_EQ(seen->text, c.message) << c.what;
        EXPECT_FALSE(d.new_material.has_value()) << c.what;
        // Accepting or rejecting would have hidden the dialog, so this shows the user can still
        // correct the entry.
        EXPECT_TRUE(d.isVisible()) << c.what;
        QStringList after;
        for (auto* le : d.findChildren<QLineEdit*>()) after << le->text();
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST(AddMaterialDialog, TableRowButtons) {
    AddMaterialDialog d;
    // Finds the two row buttons that share the table's parent widget. The dialog has several such
    // pairs with the same labels, so the search starts from the table and keeps the first match of
    // each.
    auto buttons_under = [](QTableWidget* t) {
        QPushButton *add = nullptr, *remove = nullptr;
        for (auto* b : t->parentWidget()->findChildren<QPushButton*>()) {
            if (b->text() == "+ Row" && !add) add = b;
            // The label uses the minus sign character, not an ASCII hyphen.
            if (b->text() == "− Row" && !remove) remove = b;
        }
        return std::pair{add, remove};
    };
    auto [add, remove] = buttons_under(d.s_bh_table);
    ASSERT_TRUE(add && remove);
    d.s_bh_table->setItem(2, 0, new QTableWidgetItem("mid"));
    // Row 2 is current, yet the new row must go to the end: index 6 is empty and "mid" stays at 2.
    d.s_bh_table->setCurrentCell(2, 0);
    add->click();
    ASSERT_EQ(d.s_bh_table->rowCount(), 7);
    EXPECT_EQ(d.s_bh_table->item(6, 0), nullptr);
    EXPECT_EQ(d.s_bh_table->item(2, 0)->text(), "mid");
    remove->click();
    EXPECT_EQ(d.s_bh_table->rowCount(), 6);
    // Removal takes the current row, not the last one, so the empty row below has moved up into
    // index 2.
    EXPECT_EQ(d.s_bh_table->item(2, 0), nullptr);
    // Clears the current cell; removing then has to do nothing.
    d.s_bh_table->setCurrentCell(-1, -1);
    remove->click();
    EXPECT_EQ(d.s_bh_table->rowCount(), 6);

    // The same buttons work on a thermal table, which starts with 4 rows.
    auto [kt_add, kt_remove] = buttons_under(d.w_thermal.table);
    ASSERT_TRUE(kt_add && kt_remove);
    kt_add->click();
    EXPECT_EQ(d.w_thermal.table->rowCount(), 5);
}
