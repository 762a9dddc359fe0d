#pragma once
// The CAD import wizard in the real main window as a user drives it: the program's start-up
// registrations in place, and step 3's classing of regions by clicks.
#include <set>
#include <string>
#include <vector>

#include "../cadwizard/late_steps.hpp"
#include "app/cad/register_wizard.hpp"
#include "app/cad/wizard_registry.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/dxf/label_point.hpp"
#include "core/dxf/payload_writer.hpp"
#include "fem/io/fem_file.hpp"
#include "real_pages.hpp"

namespace simtest {

class WizardEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        // What the program registers at start-up.
        previous_writer = dxf::set_payload_writer({});
        dxf::register_dxf_writer();
        previous_factory = cad::set_cad_wizard_factory({});
        cad::register_cad_wizard();
    }
    void TearDown() override {
        cad::set_cad_wizard_factory(previous_factory);
        dxf::set_payload_writer(previous_writer);
        EndToEnd::TearDown();
    }

    dxf::PayloadWriter previous_writer;
    cad::CadWizardFactory previous_factory;
};

// The region of the wizard a label of the drawn model lies in.
inline dxf::Region* region_holding(const cad::CadImportWizard& w, const fem::model::BlockLabel& l) {
    for (const auto& r : w.regions)
        if (r->poly.contains(dxf::Point{l.x, l.y})) return r.get();
    return nullptr;
}

// Step 3 as a user does it: the regions of `labels` picked by clicks (Ctrl for all but the
// first) and given the role and material.
inline void tag(cad::CadImportWizard& w, const std::vector<const fem::model::BlockLabel*>& labels, const char* role,
                const std::string& material) {
    std::set<dxf::Region*> wanted;
    for (const auto* l : labels) {
        dxf::Region* r = region_holding(w, *l);
        ASSERT_NE(r, nullptr) << role << " at (" << l->x << ", " << l->y << ")";
        if (!wanted.insert(r).second) continue;
        const dxf::Point p = dxf::inner_label_point(r->poly);
        wizard_test::click_at(w.class_view, {p.x, p.y},
                              wanted.size() == 1 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
    }
    const std::vector<dxf::Region*> picked = w.scene->selected_regions();
    ASSERT_EQ(std::set<dxf::Region*>(picked.begin(), picked.end()), wanted) << role;
    w.tag_combo->setCurrentText(role);
    w.mat_combo->setCurrentText(QString::fromStdString(material));
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == "Apply to selected") QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace simtest
