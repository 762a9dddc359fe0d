/*
 * Drives the material library dialog against a material_lib.json in a test folder. The tests put a
 * library in place, open the dialog on it, act through select(), edit_selected() or
 * delete_selected(), and compare the file, the lists, the detail card and the message boxes with
 * what they expect. Edits and deletes open modal windows, so a ModalScript has to be set up before
 * the action that raises them. The solver is replaced by a Recorder, which counts how often it was
 * opened and decides whether a material looks built in.
 */
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <stdexcept>

#include "app/materials/bh_curve_canvas.hpp"
#include "app/materials/edit_material_dialog.hpp"
#include "app/materials/material_library_dialog.hpp"
#include "app/shell/theme.hpp"
#include "support/painted_contrast.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "fixture.hpp"
#include "modal_script.hpp"
#include "support/checkout_paths.hpp"

namespace {

// Lets one recording endpoint serve several clients: a client owns its SharedEndpoint through a
// unique_ptr, while the commands land in the shared ep. ep must be set before execute() is called.
struct SharedEndpoint : femm::SolverEndpoint {
    std::shared_ptr<femm::RecordingEndpoint> ep;
    std::string execute(std::string_view c) override { return ep->execute(c); }
};

// A solver whose library holds nothing: every fetch fails.
struct Recorder {
    std::shared_ptr<femm::RecordingEndpoint> ep = std::make_shared<femm::RecordingEndpoint>();
    int opened = 0;
    explicit Recorder(bool builtin = false) {
        // With builtin set, the fetch is left to the recorder's default answer, which the dialog
        // takes as found, so the material counts as part of FEMM's built-in library.
        if (!builtin) ep->answer_name("mi_getmaterial", "error: material not in library");
    }
    // The opener captures this to count its calls, so the Recorder has to be alive whenever the
    // dialog opens a solver. ep is copied into the client's factory, which therefore does not
    // depend on the Recorder itself.
    materials::FemmClientOpener opener() {
        return [this] {
            ++opened;
            auto shared = ep;
            return std::make_unique<femm::FemmClient>([shared](bool) {
                auto e = std::make_unique<SharedEndpoint>();
                e->ep = shared;
                return e;
            });
        };
    }
};

Json rec(const std::string& type, const std::string& name, Json extra = Json::object()) {
    Json r = {{"type", type}, {"name", name}};
    for (auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

// A linear steel record, named X in each call, which is how the tests get duplicates. The density
// is cut to an integer and given a .0, so 7650 is parsed as the float 7650.0 and a fraction would
// be lost.
Json steel_x(double density) {
    return Json::parse(R"({"type": "steel", "name": "X", "bh_curve_type": "Linear B-H Curve", "ux": 1000.0,
      "uy": 1000.0, "phihx": 0.0, "phihy": 0.0, "conductivity": 2.0, "density": )" +
                       std::to_string(int(density)) + R"(.0, "phihmax": 0.0,
      "special_attributes": "Laminated in-plane", "lam_thickness": 0.5, "lam_fill_factor": null,
      "kh": null, "kc": null, "n": null, "thermal_conductivity_type": "constant",
      "thermal_conductivity": null, "specific_heat": null, "kt_vs_temperature": null})");
}

// The tab is switched first because a switch brings back the placeholder and would drop a card
// already selected. tab indexes cats, so it must be 0 to 2 and follow the order of the tabs.
void select(MaterialLibraryDialog& d, int tab, int row) {
    d._tabs->setCurrentIndex(tab);
    static const char* cats[] = {"steel", "magnet", "winding"};
    d._lists.at(cats[tab])->selectRow(row);
}

// The card's rows as (label, value text); a table value shows as "<table N>".
std::vector<std::pair<QString, QString>> card_rows(MaterialLibraryDialog& d) {
    std::vector<std::pair<QString, QString>> rows;
    auto* form = d._detail_scroll->widget()->findChild<QFormLayout*>();
    if (!form) return rows;
    for (int r = 0; r < form->rowCount(); ++r) {
        auto* l = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
        QWidget* f = form->itemAt(r, QFormLayout::FieldRole)->widget();
        QString value;
        if (auto* lab = qobject_cast<QLabel*>(f)) value = lab->text();
        // N is the table's maximum height in pixels, not its row count: one point gives 60 and
        // five give 180 in the tests below. Another kind of field leaves the value empty.
        if (auto* t = qobject_cast<QTableWidget*>(f)) value = QString("<table %1>").arg(t->maximumHeight());
        rows.push_back({l ? l->text() : QString(), value});
    }
    return rows;
}

// The first match wins, so a label that occurs twice, like Br on the Zero magnet, has to be read
// by index.
QString value_of(const std::vector<std::pair<QString, QString>>& rows, const QString& label) {
    for (const auto& [l, v] : rows)
        if (l == label) return v;
    return "<none>";
}

// Edit the selected record, change nothing (or apply `change`), press OK; returns the boxes.
std::shared_ptr<BoxSeen> edit_selected(MaterialLibraryDialog& d,
                                       std::function<void(EditMaterialDialog&)> change = {}) {
    // The script is a local object and has to be filled before _on_edit(), which returns only when
    // the windows are gone: first the edit dialog, then the message box that reports the outcome.
    auto seen = seen_box();
    ModalScript script;
    script.then([change](QWidget* w) {
        auto* e = dynamic_cast<EditMaterialDialog*>(w);
        if (!e) {
            w->close();
            return;
        }
        if (change) change(*e);
        e->_on_accept();
    });
    script.box(seen);
    d._on_edit();
    return seen;
}

// question receives the confirmation box and may be left empty when the caller does not need it.
// The returned record is for the result box.
std::shared_ptr<BoxSeen> delete_selected(MaterialLibraryDialog& d, QMessageBox::StandardButton answer,
                                         std::shared_ptr<BoxSeen> question = {}) {
    auto seen = seen_box();
    ModalScript script;
    script.box(question, answer);
    // A No ends the action without a result box, so none is scripted and the returned record stays
    // unfilled.
    if (answer == QMessageBox::Yes) script.box(seen);
    d._on_delete();
    return seen;
}

}  // namespace

class LibraryDialog : public matui_test::LibraryFolder {};

TEST_F(LibraryDialog, OpensOnSteelWithThePlaceholder) {
    Json lib = materials::empty_material_lib();
    lib["steel"].push_back(rec("steel", "A"));
    lib["steel"].push_back(Json::object({{"type", "steel"}}));
    write_lib(lib);
    MaterialLibraryDialog d;
    EXPECT_EQ(d.windowTitle(), "Material Library");
    EXPECT_EQ(d._tabs->currentIndex(), 0);
    EXPECT_EQ(d._tabs->tabText(1), "Magnet");
    EXPECT_EQ(d._detail_scroll->widget(), d._detail_placeholder);
    EXPECT_EQ(d._detail_placeholder->text(), "← Select a material to view its properties");
    EXPECT_FALSE(d._edit_btn->isEnabled());
    EXPECT_FALSE(d._delete_btn->isEnabled());
    EXPECT_EQ(d._edit_btn->text(), "✏  Edit");
    EXPECT_EQ(d._delete_btn->text(), "🗑  Delete");
    QTableWidget* steel = d._lists.at("steel");
    ASSERT_EQ(steel->rowCount(), 2);
    EXPECT_EQ(steel->item(1, 0)->text(), "—");
}

TEST_F(LibraryDialog, CardShowsValuesAsStored) {
    Json lib = materials::empty_material_lib();
    // No Br is stored, so the card derives it as µ0 · ux · Hc = 4πe-7 · 1.05 · 900000 = 1.1875 T.
    // The Neg record gives the same size with the sign of its Hc.
    lib["magnet"].push_back(rec("magnet", "Calc", {{"ux", 1.05}, {"Hc", 900000.0}}));
    lib["magnet"].push_back(rec("magnet", "Neg", {{"ux", 1.05}, {"Hc", -900000.0}}));
    lib["magnet"].push_back(rec("magnet", "Zero", {{"ux", 1.05}, {"Br", 0}, {"Hc", 900000.0}}));
    lib["magnet"].push_back(rec("steel", "SteelHere", {{"ux", 1000.0}, {"Br", 1.2}, {"Hc", 5.0}}));
    lib["steel"].push_back(rec("steel", "Values", {{"density", 7650.0}, {"conductivity", 7650}, {"kc", 1e-05},
                                                  {"special_attributes", true},
                                                  {"kt_vs_temperature", Json::parse("[[20.0, 35.0]]")}}));
    lib["steel"].push_back(
        rec("steel", "Five", {{"kt_vs_temperature", Json::parse("[[1,2],[3,4],[5,6],[7,8],[9,10]]")}}));
    lib["steel"].push_back(rec("steel", "Empty kt", {{"kt_vs_temperature", Json::array()}}));
    write_lib(lib);
    MaterialLibraryDialog d;

    select(d, 1, 0);
    auto rows = card_rows(d);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<QString, QString>{"Br — Remanence (T):", "1.1875 T  (calculated)"}));
    EXPECT_EQ(rows[1].first, "Hcb — BH Coercivity (A/m):");
    EXPECT_EQ(rows[2], (std::pair<QString, QString>{"µr — Relative Permeability:", "1.05"}));
    EXPECT_TRUE(d._edit_btn->isEnabled());

    select(d, 1, 1);
    EXPECT_EQ(card_rows(d)[0].second, "-1.1875 T  (calculated)");
    // A stored 0 is shown, but does not count as a remanence: the calculated row follows it under
    // the same label.
    select(d, 1, 2);
    rows = card_rows(d);
    EXPECT_EQ(rows[0], (std::pair<QString, QString>{"Br — Remanence (T):", "0"}));
    EXPECT_EQ(rows[1], (std::pair<QString, QString>{"Br — Remanence (T):", "1.1875 T  (calculated)"}));

    // A steel listed under Magnet: steel order and labels, no calculated remanence.
    select(d, 1, 3);
    rows = card_rows(d);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::pair<QString, QString>{"µ — Relative Permeability:", "1000.0"}));

    select(d, 0, 0);
    rows = card_rows(d);
    EXPECT_EQ(value_of(rows, "Density (kg/m³):"), "7650.0");
    EXPECT_EQ(value_of(rows, "Conductivity (MS/m):"), "7650");
    EXPECT_EQ(value_of(rows, "kc — Eddy-Current Coefficient:"), "1e-05");
    EXPECT_EQ(value_of(rows, "Special Attributes:"), "True");
    EXPECT_EQ(value_of(rows, "kt vs Temperature (curve):"), "<table 60>");
    select(d, 0, 1);
    EXPECT_EQ(value_of(card_rows(d), "kt vs Temperature (curve):"), "<table 180>");
    select(d, 0, 2);
    EXPECT_EQ(value_of(card_rows(d), "kt vs Temperature (curve):"), "[]");
    EXPECT_EQ(d._detail_scroll->widget()->findChild<BHCurveCanvas*>(), nullptr);
}

// The card stays white in the dark theme; its title and captions must not take the
// theme's light text colour.
TEST_F(LibraryDialog, CardTextReadableInTheDarkTheme) {
    Json lib = materials::empty_material_lib();
    lib["steel"].push_back(rec("steel", "Values", {{"density", 7650.0}, {"conductivity", 2.0},
                                                  {"kt_vs_temperature", Json::parse("[[20.0, 35.0], [80.0, 30.0]]")}}));
    write_lib(lib);
    // The theme belongs to the whole application, so the destructor puts light back even when an
    // ASSERT leaves the test early. Declared before the dialog, it is destroyed after it.
    struct Dark {
        Dark() { theme::apply_theme(qApp, std::string("dark")); }
        ~Dark() { theme::apply_theme(qApp, std::string("light")); }
    } dark;
    MaterialLibraryDialog d;
    select(d, 0, 0);
    QWidget* card = d._detail_scroll->widget();
    ASSERT_NE(card, nullptr);
    // Compares the shot with 255, the lightness of white. A step over 150 needs a pixel darker
    // than 105, which light theme text on the white card does not give.
    auto darkest_step = [](const QImage& shot) { return test_support::largest_lightness_step(shot, 255); };
    const auto labels = card->findChildren<QLabel*>();
    ASSERT_GE(labels.size(), 5);
    for (QLabel* l : labels) EXPECT_GT(darkest_step(l->grab().toImage()), 150) << l->text().toStdString();
    auto* table = card->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    for (int r = 0; r < table->rowCount(); ++r) {
        const QImage cell = table->viewport()->grab(table->visualItemRect(table->item(r, 0))).toImage();
        EXPECT_GT(darkest_step(cell), 150) << "kt row " << r;
        // A pixel near the corner, clear of the text, has to be light: the step alone could also
        // be large on a dark cell.
        EXPECT_GT(cell.pixelColor(1, 1).lightness(), 200) << "kt row " << r;
    }
}

TEST_F(LibraryDialog, TabSwitchesBringThePlaceholderBack) {
    Json lib = materials::empty_material_lib();
    lib["steel"].push_back(rec("steel", "S", {{"bh_data", Json::parse("[[0.0, 0.0], [1.0, 100.0]]")}}));
    lib["magnet"].push_back(rec("magnet", "M", {{"Br", 1.2}}));
    write_lib(lib);
    MaterialLibraryDialog d;
    d.show();
    // QScrollArea deletes its old widget when a new one is set, so the placeholder must be taken
    // out before a card goes in. Many rounds on the same pointer show that it survives being
    // swapped in both directions; the tabs alternate, steel on even rounds and magnet on odd ones.
    for (int round = 0; round < 30; ++round) {
        const int tab = round % 2;
        d._tabs->setCurrentIndex(tab);
        QTableWidget* t = d._lists.at(tab == 0 ? "steel" : "magnet");
        // Selecting a row that is already selected sends no change signal, so a selection left
        // from an earlier round is cleared first.
        t->clearSelection();
        t->selectRow(0);
        ASSERT_NE(d._detail_scroll->widget(), d._detail_placeholder) << round;
        if (tab == 0) {
            EXPECT_NE(d._detail_scroll->widget()->findChild<BHCurveCanvas*>(), nullptr);
        }
        d._tabs->setCurrentIndex(1 - tab);
        ASSERT_EQ(d._detail_scroll->widget(), d._detail_placeholder) << round;
        EXPECT_EQ(d._detail_placeholder->text(), "← Select a material to view its properties");
        EXPECT_FALSE(d._edit_btn->isEnabled());
        QCoreApplication::processEvents();
    }
}

TEST_F(LibraryDialog, EditWithoutChangesKeepsTheFileByteIdentical) {
    namespace fs = std::filesystem;
    // The shipped library is the input, so every record in it has to pass through the form and
    // back without a changed byte.
    fs::copy_file(checkout::source_dir() / "resources" / "material_lib.json", lib_file());
    const std::string shipped = lib_text();
    Recorder solver;
    MaterialLibraryDialog d;
    d.set_femm_opener(solver.opener());
    int edited = 0;
    for (int tab = 0; tab < 3; ++tab) {
        static const char* cats[] = {"steel", "magnet", "winding"};
        for (int row = 0; row < d._lists.at(cats[tab])->rowCount(); ++row) {
            select(d, tab, row);
            auto seen = edit_selected(d);
            EXPECT_EQ(seen->title, "Updated") << seen->text.toStdString();
            ++edited;
        }
    }
    // Guards against loops that ran over empty lists; the number has to follow the record count of
    // the shipped library.
    EXPECT_EQ(edited, 34);
    EXPECT_EQ(lib_text(), shipped);

    Json lib = materials::empty_material_lib();
    Json odd = steel_x(7650);
    // Awkward values for a text form: 0.30000000000000004 would change if shortened to 0.3, 1e-05
    // if written out in decimals, and 900 if it became 900.0. k_h and mu_r are keys the form does
    // not show.
    odd["lam_thickness"] = 0.30000000000000004;
    odd["kc"] = 1e-05;
    odd["k_h"] = 0.01;
    odd["mu_r"] = 900;
    lib["steel"].push_back(odd);
    write_lib(lib);
    const std::string before = lib_text();
    // A new dialog is needed because the file was rewritten after d had loaded it.
    MaterialLibraryDialog fresh;
    fresh.set_femm_opener(solver.opener());
    select(fresh, 0, 0);
    edit_selected(fresh);
    EXPECT_EQ(lib_text(), before);
}

TEST_F(LibraryDialog, DeleteRemovesEveryRecordOfThatNameInTheList) {
    Json lib = materials::empty_material_lib();
    lib["steel"] = Json::array({steel_x(7000), rec("steel", "Y"), steel_x(8000)});
    lib["magnet"].push_back(rec("magnet", "X"));
    write_lib(lib);
    const std::string before = lib_text();
    Recorder solver;
    MaterialLibraryDialog d;
    d.set_femm_opener(solver.opener());

    // The third row is picked, yet the X in the first row has to go too, while the magnet X stays:
    // the name is matched within the selected list.
    select(d, 0, 2);
    auto question = seen_box();
    delete_selected(d, QMessageBox::No, question);
    EXPECT_EQ(question->title, "Confirm Delete");
    EXPECT_EQ(question->text,
              "Delete 'X' from the material library?\n\nThis will also attempt to remove it from FEMM's library.");
    EXPECT_EQ(question->default_button, QMessageBox::No);
    EXPECT_EQ(lib_text(), before);
    EXPECT_EQ(solver.opened, 0);

    auto seen = delete_selected(d, QMessageBox::Yes);
    EXPECT_EQ(seen->title, "Deleted");
    // The solver never held the user's material: a plain success, no note.
    EXPECT_EQ(seen->text, "'X' has been removed from the library.");
    const Json saved = lib_json();
    ASSERT_EQ(saved["steel"].size(), 1u);
    EXPECT_EQ(saved["steel"][0]["name"], "Y");
    ASSERT_EQ(saved["magnet"].size(), 1u);
    EXPECT_EQ(d._lists.at("steel")->rowCount(), 1);
    EXPECT_EQ(d._detail_scroll->widget(), d._detail_placeholder);
    EXPECT_FALSE(d._delete_btn->isEnabled());
}

TEST_F(LibraryDialog, DeleteNotesWhatTheSolverSaid) {
    Json lib = materials::empty_material_lib();
    lib["steel"] = Json::array({steel_x(7000), rec("steel", "M-19 Steel")});
    write_lib(lib);
    MaterialLibraryDialog d;
    d.set_femm_opener([]() -> std::unique_ptr<femm::FemmClient> { throw std::runtime_error("no solver here"); });
    select(d, 0, 0);
    EXPECT_EQ(delete_selected(d, QMessageBox::Yes)->text,
              "'X' has been removed from the library.\n\nNote — FEMM removal: Could not open FEMM: no solver here");

    // The next delete uses the new opener on the same dialog. X is gone by now, so row 0 is M-19
    // Steel.
    Recorder builtin(true);
    d.set_femm_opener(builtin.opener());
    select(d, 0, 0);
    EXPECT_EQ(delete_selected(d, QMessageBox::Yes)->text,
              "'M-19 Steel' has been removed from the library.\n\nNote — FEMM removal: 'M-19 Steel' is in FEMM's "
              "built-in library, which cannot be changed; models keep using the built-in definition.");
    EXPECT_TRUE(lib_json()["steel"].empty());
}

TEST_F(LibraryDialog, EditReplacesTheSelectedRecordAndChecksNames) {
    Json lib = materials::empty_material_lib();
    lib["steel"] = Json::array({steel_x(7000), steel_x(8000), rec("steel", "Y")});
    lib["magnet"].push_back(rec("magnet", "Z"));
    write_lib(lib);
    femm::ScopedRecording thread_solver;
    femm::openfemm(1);
    // Taken after openfemm(), whose own commands must not count. The edits below have to go
    // through the dialog's opener and leave this thread's session untouched.
    const std::size_t thread_commands = thread_solver.last()->commands().size();
    Recorder solver;
    MaterialLibraryDialog d;
    d.set_femm_opener(solver.opener());

    // Two records are named X, so the edit must go by row: the first keeps 7000. Keeping the name
    // X is not reported as a duplicate even though the other X exists.
    select(d, 0, 1);
    auto seen = edit_selected(d, [](EditMaterialDialog& e) { e.s_density->setText("9000"); });
    EXPECT_EQ(seen->title, "Updated");
    EXPECT_EQ(seen->text, "'X' has been updated.");
    Json saved = lib_json();
    EXPECT_EQ(saved["steel"][0]["density"], 7000.0);
    EXPECT_EQ(saved["steel"][1]["density"], 9000.0);
    EXPECT_EQ(d._lists.at("steel")->currentRow(), 1);

    const std::string before = lib_text();
    select(d, 0, 0);
    seen = edit_selected(d, [](EditMaterialDialog& e) { e.s_name->setText("Y"); });
    EXPECT_EQ(seen->title, "Duplicate Name");
    EXPECT_EQ(seen->text, "A material named 'Y' already exists.");
    EXPECT_EQ(lib_text(), before);

    // Names are checked within one list, so a magnet's name is free for a steel.
    select(d, 0, 0);
    seen = edit_selected(d, [](EditMaterialDialog& e) { e.s_name->setText("Z"); });  // a magnet's name
    EXPECT_EQ(seen->text, "'Z' has been updated.");
    saved = lib_json();
    EXPECT_EQ(saved["steel"][0]["name"], "Z");
    EXPECT_EQ(saved["steel"][1]["name"], "X");
    EXPECT_EQ(thread_solver.last()->commands().size(), thread_commands);
    EXPECT_EQ(thread_solver.count(), 1u);
    femm::closefemm();
}

TEST_F(LibraryDialog, EditOfAnUncategorisedRecordIsRefused) {
    Json lib = materials::empty_material_lib();
    lib["steel"].push_back(rec("plastic", "P"));
    write_lib(lib);
    const std::string before = lib_text();
    MaterialLibraryDialog d;
    select(d, 0, 0);
    auto seen = seen_box();
    ModalScript script;
    script.box(seen);
    d._on_edit();
    EXPECT_EQ(seen->title, "Edit Material");
    EXPECT_EQ(seen->text, "'P' has no category (steel, magnet or winding) and cannot be edited.");
    EXPECT_EQ(lib_text(), before);
}

TEST_F(LibraryDialog, AFailedSaveLeavesNoTrace) {
    namespace fs = std::filesystem;
    Json lib = materials::empty_material_lib();
    lib["steel"] = Json::array({rec("steel", "A"), rec("steel", "B")});
    write_lib(lib);
    Recorder solver;
    MaterialLibraryDialog d;
    d.set_femm_opener(solver.opener());
    fs::permissions(lib_file(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    select(d, 0, 0);
    auto seen = delete_selected(d, QMessageBox::Yes);
    EXPECT_EQ(seen->title, "Save Error");
    EXPECT_TRUE(seen->text.startsWith("Could not save material_lib.json:\n")) << seen->text.toStdString();
    EXPECT_GT(seen->text.size(), QString("Could not save material_lib.json:\n").size());
    // The file is saved before the solver is opened, so a failed save leaves the solver alone, and
    // the list still has both rows.
    EXPECT_EQ(solver.opened, 0);
    EXPECT_EQ(d._lists.at("steel")->rowCount(), 2);

    fs::permissions(lib_file(), fs::perms::owner_write, fs::perm_options::add);
    // B is deleted this time. Had the failed delete of A stayed in memory, this save would have
    // dropped A as well and left nothing.
    select(d, 0, 1);
    EXPECT_EQ(delete_selected(d, QMessageBox::Yes)->title, "Deleted");
    const Json saved = lib_json();
    ASSERT_EQ(saved["steel"].size(), 1u);
    EXPECT_EQ(saved["steel"][0]["name"], "A");
}

TEST_F(LibraryDialog, ClearingTheSelectionKeepsTheCardAndDisablesTheButtons) {
    Json lib = materials::empty_material_lib();
    lib["steel"].push_back(rec("steel", "S", {{"density", 7650.0}}));
    write_lib(lib);
    MaterialLibraryDialog d;
    select(d, 0, 0);
    QWidget* card = d._detail_scroll->widget();
    ASSERT_NE(card, d._detail_placeholder);
    d._lists.at("steel")->clearSelection();
    EXPECT_FALSE(d._edit_btn->isEnabled());
    EXPECT_FALSE(d._delete_btn->isEnabled());
    EXPECT_EQ(d._detail_scroll->widget(), card);
    ModalScript script;  // nothing selected: neither action asks anything
    auto seen = seen_box();
    script.box(seen);
    // Called directly, past the disabled buttons, so both methods have to notice the empty
    // selection themselves.
    d._on_delete();
    d._on_edit();
    EXPECT_EQ(script.handled(), 0);
}
