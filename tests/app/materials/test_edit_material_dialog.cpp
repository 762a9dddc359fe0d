/*
 * Builds the edit dialog from JSON material records and checks what its tabs, fields and tables
 * hold, then which record comes back on OK. The record's type picks the tab that opens. Numbers
 * are compared as text, so 1.29, 994529.0 and 58 must read as they were stored. The last test
 * calls _on_accept() directly and reads new_material, the dialog's result.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include "app/materials/edit_material_dialog.hpp"
#include "fixture.hpp"

TEST(EditMaterialDialog, MagnetOpensLockedAndFilled) {
    const Json n42 = Json::parse(R"({"type": "magnet", "name": "N42SH", "bh_curve_type": "Linear B-H Curve",
      "ux": 1.03, "Br": 1.29, "Hc": 994529.0, "Hcj": null, "density": 0.0})");
    EditMaterialDialog d(n42);
    EXPECT_EQ(d.windowTitle(), "Edit Material");
    EXPECT_EQ(d.tabs->currentIndex(), 1);
    EXPECT_FALSE(d.tabs->isTabEnabled(0));
    EXPECT_TRUE(d.tabs->isTabEnabled(1));
    EXPECT_FALSE(d.tabs->isTabEnabled(2));
    EXPECT_EQ(d.m_name->text(), "N42SH");
    EXPECT_EQ(d.m_br->text(), "1.29");
    EXPECT_EQ(d.m_hcb->text(), "994529.0");
    EXPECT_TRUE(d.m_hcj->text().isEmpty());
    // Computed, not the stored ux of 1.03: Br / (µ0 · Hc) = 1.29 / (4πe-7 · 994529) = 1.0322.
    EXPECT_EQ(d.m_mu_disp->text(), "1.0322");
    EXPECT_EQ(d.m_density->text(), "0.0");
}

TEST(EditMaterialDialog, TablesTakeTheRecordsPoints) {
    auto kt = [](int n) {
        Json pts = Json::array();
        for (int i = 0; i < n; ++i) pts.push_back(Json::array({20.0 + i, 35.0}));
        return pts;
    };
    // Points set the row count, with fallbacks: an empty or null B-H list gives 6 rows while three
    // points give 3, and a short kt list is filled up to 4, so 2 points give 4 rows and 6 give 6.
    struct Case {
        Json bh;
        int bh_rows;
        int kt_points;
        int kt_rows;
    } cases[] = {{Json::parse("[[1.2, 500.0], [1.5, 2000.0], [1.7, 8000]]"), 3, 2, 4},
                 {Json::array(), 6, 6, 6},
                 {nullptr, 6, 0, 4}};
    for (const Case& c : cases) {
        Json steel = Json::parse(R"({"type": "steel", "name": "S", "kh": 0.0, "density": 7650,
          "kc": 1e-05, "thermal_conductivity_type": "temperature_dependent", "thermal_conductivity": 30.0})");
        steel["bh_data"] = c.bh;
        steel["kt_vs_temperature"] = kt(c.kt_points);
        EditMaterialDialog d(steel);
        EXPECT_EQ(d.s_bh_table->rowCount(), c.bh_rows);
        EXPECT_EQ(d.s_thermal.table->rowCount(), c.kt_rows);
        EXPECT_EQ(d.s_thermal.type->currentText(), "Temperature-Dependent");
        // The record's constant 30.0 stays out of its field because the type is
        // temperature-dependent.
        EXPECT_TRUE(d.s_thermal.kt->text().isEmpty());
        EXPECT_EQ(d.s_kh->text(), "0.0");
        EXPECT_EQ(d.s_kc->text(), "1e-05");
        EXPECT_EQ(d.s_density->text(), "7650");
        // No bh_curve_type in the record: the form falls back to the nonlinear curve.
        EXPECT_EQ(d.s_bh_type->currentText(), "Nonlinear B-H Curve");
        if (c.bh_rows == 3) {
            EXPECT_EQ(d.s_bh_table->item(0, 1)->text(), "500.0");
            EXPECT_EQ(d.s_bh_table->item(2, 1)->text(), "8000");
        }
        if (c.kt_points == 2) {
            EXPECT_EQ(d.s_thermal.table->item(1, 0)->text(), "21.0");
        }
    }
}

TEST(EditMaterialDialog, LinearSteelAndWindingShowTheirRows) {
    EditMaterialDialog steel(Json::parse(R"({"type": "steel", "name": "L", "bh_curve_type": "Linear B-H Curve",
      "ux": 1000.0, "thermal_conductivity_type": "constant", "thermal_conductivity": 35.0})"));
    // isVisible() is false for children of a window that was never shown, so without show() the
    // s_mu check would fail and the s_bh_group check would prove nothing.
    steel.show();
    EXPECT_TRUE(steel.s_mu->isVisible());
    EXPECT_FALSE(steel.s_bh_group->isVisible());
    EXPECT_EQ(steel.s_mu->text(), "1000.0");
    EXPECT_EQ(steel.s_thermal.kt->text(), "35.0");

    EditMaterialDialog winding(Json::parse(R"({"type": "winding", "name": "Cu", "ux": 1.0, "conductivity": 58,
      "temp_coeff_resistance": 0.00393, "bh_data": [[1, 2], [3, 4]]})"));
    EXPECT_EQ(winding.tabs->currentIndex(), 2);
    EXPECT_EQ(winding.w_cond->text(), "58");
    EXPECT_EQ(winding.w_temp_coeff->text(), "0.00393");
    // The name and bh_data belong to a winding here, so they must not spill into the steel tab.
    EXPECT_TRUE(winding.s_name->text().isEmpty());
    EXPECT_EQ(winding.s_bh_table->item(0, 0), nullptr);
}

TEST(EditMaterialDialog, OkKeepsKeysTheFormDoesNotShow) {
    const Json steel = Json::parse(R"({"type": "steel", "name": "S", "bh_curve_type": "Linear B-H Curve",
      "ux": 1000.0, "uy": 1000.0, "k_h": 0.5, "phihx": 0.0, "alpha": 2.0, "bh_data": [[1.0, 2.0]], "mu_r": 7})");
    EditMaterialDialog d(steel);
    d._on_accept();
    ASSERT_TRUE(d.new_material.has_value());
    const Json& rec = *d.new_material;
    EXPECT_FALSE(rec.contains("bh_data"));  // owned by the form: a linear steel has none
    std::vector<std::string> tail;
    for (auto it = rec.begin(); it != rec.end(); ++it) tail.push_back(it.key());
    // Needs at least three keys. The tail is compared in the input's order; phihx stood between
    // k_h and alpha, yet is not among the keys carried over at the end.
    tail.erase(tail.begin(), tail.end() - 3);
    EXPECT_EQ(tail, (std::vector<std::string>{"k_h", "alpha", "mu_r"}));
    EXPECT_EQ(rec["mu_r"], 7);
}
