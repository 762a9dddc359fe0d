#pragma once
// The add-material form filled from an existing record, locked to its category. OK
// builds a complete new record; keys the form does not show are carried over from the
// old record, in their old order.
#include "app/materials/add_material_dialog.hpp"

class QTableWidget;

class EditMaterialDialog : public AddMaterialDialog {
    Q_OBJECT

public:
    explicit EditMaterialDialog(const Json& mat, QWidget* parent = nullptr);

    static void _fill_bh_table(QTableWidget* table, const Json& bh_data);

private:
    void _populate(const Json& mat, const std::string& category);
    void _populate_thermal(const QString& prefix, const Json& mat);
};

// The form's category of a record: "steel", "magnet" or "winding"; empty for a type that
// is none of them (such a record cannot be edited).
std::string editable_category(const Json& mat);
