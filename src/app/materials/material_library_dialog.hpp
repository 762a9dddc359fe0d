#pragma once
// Browser of material_lib.json: a name table per category, a read-only card of the
// selected record with its B-H view, and Edit and Delete, which change the dialog's copy
// of the library, save it at once and then bring the solver's library in line.
#include <QDialog>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/materials/sync.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

class MaterialLibraryDialog : public QDialog {
    Q_OBJECT

public:
    explicit MaterialLibraryDialog(QWidget* parent = nullptr);

    // The connection opener of the solver sync (tests pass recording or failing ones).
    void set_femm_opener(materials::FemmClientOpener opener) { opener_ = std::move(opener); }

    Json _lib;
    QTabWidget* _tabs = nullptr;
    std::map<std::string, QTableWidget*> _lists;
    QPushButton* _edit_btn = nullptr;
    QPushButton* _delete_btn = nullptr;
    QScrollArea* _detail_scroll = nullptr;
    QLabel* _detail_placeholder = nullptr;

    std::string _current_category() const;
    QTableWidgetItem* _selected_item() const;
    // The selected row's record as the table was last filled; none without a selection.
    std::optional<Json> _selected_mat() const;
    void _populate_list(QTableWidget* table, const std::string& category);
    void _show_detail(const Json& mat);
    void _on_edit();
    void _on_delete();

private:
    QTableWidget* _make_name_list(const std::string& category);
    void _on_tab_changed(int index);
    void _on_selection(QTableWidget* table);
    void release_detail();
    void show_placeholder();
    bool save_or_restore(const Json& before);

    materials::FemmClientOpener opener_ = materials::default_femm_opener();
};
