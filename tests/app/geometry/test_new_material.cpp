// "Add New Material" from the material section: a curve the solver cannot use never
// reaches the library file; a good one is filed, sorted, and offered in the combos.
#include <QComboBox>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/materials/add_material_dialog.hpp"
#include "app/materials/modal_script.hpp"
#include "core/infra/json/reader.hpp"
#include "page_fixture.hpp"

using namespace geom_test;

namespace {

// Read in binary mode, so that line endings are not translated and the comparison covers the file
// exactly as stored.
std::string bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The dialog's steel tab filled with a nonlinear curve, then OK.
ModalScript::Handler steel_with(std::vector<std::pair<const char*, const char*>> points, bool then_cancel) {
    // The points are captured by value, since the handler runs only when the dialog opens, after
    // this function has returned.
    return [points, then_cancel](QWidget* w) {
        auto* d = qobject_cast<AddMaterialDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->s_name->setText("Test Steel");
        d->s_bh_table->setRowCount(int(points.size()));
        for (int r = 0; r < int(points.size()); ++r) {
            // The table takes ownership of the items.
            d->s_bh_table->setItem(r, 0, new QTableWidgetItem(points[r].first));
            d->s_bh_table->setItem(r, 1, new QTableWidgetItem(points[r].second));
        }
        d->_on_accept();
        // A refused dialog stays open, so it must be cancelled for the page's call to return.
        if (then_cancel) d->reject();
    };
}

}  // namespace

TEST_F(PageTest, ACurveTheSolverCannotUseIsNotAdded) {
    const std::filesystem::path lib = dir / "material_lib.json";
    std::ofstream(lib) << R"({"steel": [{"type": "steel", "name": "M-19 Steel"}], "magnet": [], "winding": []})" << "\n";
    const std::string before = bytes_of(lib);
    update(config("PMSM", "Inner Rotor", "SPM"));

    auto refused = seen_box();
    ModalScript bad;
    // Rows are B, then H. The drop from 1.0 to 0.8 is not what is refused, as points may come in
    // any order. The message names row 3 as typed and stops there, without mentioning the negative
    // H in row 4.
    bad.then(steel_with({{"1.0", "100"}, {"0.8", "200"}, {"-0.5", "300"}, {"1.5", "-50"}, {"2.0", "1000"}}, true))
        .box(refused);
    page->_on_add_material();
    EXPECT_TRUE(bad.done());
    EXPECT_EQ(refused->title, "Validation");
    EXPECT_EQ(refused->text, "Point 3: B must not be negative (-0.5 T).");
    EXPECT_EQ(bytes_of(lib), before);

    auto added = seen_box();
    ModalScript good;
    good.then(steel_with({{"1.5", "1000"}, {"0", "0"}, {"1.0", "200"}}, false)).box(added);
    page->_on_add_material();
    EXPECT_TRUE(good.done());
    EXPECT_EQ(added->title, "Material Added");
    const Json saved = infra::read_json(bytes_of(lib));
    ASSERT_EQ(saved["steel"].size(), 2u);
    // The rows were typed as 1.5, 0, 1.0 and are stored by rising B.
    EXPECT_EQ(saved["steel"][1]["bh_data"], Json::parse("[[0.0, 0.0], [1.0, 200.0], [1.5, 1000.0]]"));
    // The combo is read without another update, so adding the steel must itself refresh the list.
    auto* steel = qobject_cast<QComboBox*>(field(page->material_selection, "StatorSteel"));
    ASSERT_NE(steel, nullptr);
    EXPECT_GE(steel->findText("Test Steel"), 0);
}
