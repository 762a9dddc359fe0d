#pragma once
// A winding page in a temporary working folder with a settings file of its own, standard
// output captured on request, and services that record what the preview calls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/winding/winding_page.hpp"
#include "core/infra/core_config.hpp"
#include "support/message_box_log.hpp"

namespace wdg_test {

namespace fs = std::filesystem;

// Every builder and calculation records its name; builders answer `warnings` or throw.
struct Recorder {
    std::vector<std::string> calls;
    Json fill_factor = Json{{"all", 0.4}};
    Json resistance = Json::object();
    std::vector<std::string> warnings;
    std::string throw_from;  // a builder name that throws
    Json last_builder_data;

    WindingServices services() {
        WindingServices s;
        s.GetFillFactor = [this](Json&) {
            calls.push_back("GetFillFactor");
            return fill_factor;
        };
        s.GetResistance = [this](Json&) {
            calls.push_back("GetResistance");
            return resistance;
        };
        auto builder = [this](const char* name) {
            return [this, name](const Json& d) {
                calls.push_back(name);
                last_builder_data = d;
                if (throw_from == name) throw std::runtime_error("solver could not open temp_rotor.FEM");
                return warnings;
            };
        };
        s.Drw_Wdg_custom = builder("Drw_Wdg_custom");
        s.Drw_Wdg_SL_IR = builder("Drw_Wdg_SL_IR");
        s.Drw_Wdg_SL_OR = builder("Drw_Wdg_SL_OR");
        s.Drw_Wdg_SL_OR_CFIM = builder("Drw_Wdg_SL_OR_CFIM");
        s.Drw_Wdg_DL_IR = builder("Drw_Wdg_DL_IR");
        s.Drw_Wdg_DL_OR = builder("Drw_Wdg_DL_OR");
        s.Drw_Wdg_DL_OR_CFIM = builder("Drw_Wdg_DL_OR_CFIM");
        s.Drw_Wdg_CW_IR = builder("Drw_Wdg_CW_IR");
        s.Drw_Wdg_CW_OR = builder("Drw_Wdg_CW_OR");
        s.Drw_Wdg_CW_OR_CFIM = builder("Drw_Wdg_CW_OR_CFIM");
        return s;
    }
};

class WindingPageTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        char templ[4096];
        std::snprintf(templ, sizeof templ, "%s/wdgpage-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
        set_theme("light");
    }
    void TearDown() override {
        core_config::detail::override_settings_path(std::nullopt);
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void set_theme(const std::string& theme) {
        const fs::path settings = dir_ / "settings.json";
        std::ofstream(settings) << "{\"theme\": \"" << theme << "\"}";
        core_config::detail::override_settings_path(settings.string());
    }

    void touch_rotor_model() { std::ofstream(dir_ / "temp_rotor.FEM") << "model"; }

    std::unique_ptr<WindingPage> make_page() {
        testing::internal::CaptureStdout();
        auto page = std::make_unique<WindingPage>(nullptr, rec.services());
        construction_out = testing::internal::GetCapturedStdout();
        return page;
    }

    // `fn` run with standard output captured; returns what it printed.
    template <class F>
    static std::string printed(F&& fn) {
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir_, old_cwd_;
    Recorder rec;
    std::string construction_out;
};

inline QString cell(const WindingPage& p, int r, int c) {
    if (QTableWidgetItem* item = p.coil_table->item(r, c)) return item->text();
    if (auto* combo = qobject_cast<QComboBox*>(p.coil_table->cellWidget(r, c))) return combo->currentText();
    return QStringLiteral("<empty>");
}

inline QComboBox* phase_combo(const WindingPage& p, int r) {
    return qobject_cast<QComboBox*>(p.coil_table->cellWidget(r, 3));
}

inline void set_text(WindingPage& p, int r, int c, const QString& text) {
    if (QTableWidgetItem* item = p.coil_table->item(r, c)) item->setText(text);
    else p.coil_table->setItem(r, c, new QTableWidgetItem(text));
}

// A 24-slot stator whose slots fit both ways round (opening to the bore or outwards) and
// a surface-magnet rotor inside it: the geometry keys the page hands to the geometry check.
inline Json drawable_geometry() {
    return Json{{"StatorOD", "150"}, {"StatorID", "100"}, {"Hs0", "1"},     {"Hs1", "1"},        {"Hs2", "10"},
                {"Bs0", "3"},        {"Bs1", "5"},        {"Bs2", "6"},     {"R1", "0.5"},       {"R2", "0.5"},
                {"RotorOD", "99"},   {"RotorID", "30"},   {"MagThickness", "3"}, {"MagReduction", "1"},
                {"Embrace", "0.8"}};
}

// A table of rows "in slot", "Out slot", "Phase", "Turns".
inline Json table(std::initializer_list<std::array<const char*, 4>> rows) {
    Json out = Json::array();
    int n = 0;
    for (const auto& r : rows)
        out.push_back(Json{{"Coil No.", std::to_string(++n)}, {"in slot", r[0]}, {"Out slot", r[1]},
                           {"Phase", r[2]}, {"Turns", r[3]}});
    return out;
}

}  // namespace wdg_test

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace wdg_test {

using Box = test_support::MessageBoxLog::Box;
using BoxCollector = test_support::MessageBoxLog;  // answers every message box while it lives

}  // namespace wdg_test
