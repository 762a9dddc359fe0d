#pragma once
// The geometry page shown with the real builders and engine behind the connection, the
// engine's viewer windows installed, in a scratch working folder of its own.
#include <QApplication>

#include <memory>
#include <vector>

#include "app/femview/fem_viewer.hpp"
#include "preview_fixture.hpp"
#include "support/engine_folder.hpp"

namespace geom_test {

inline std::vector<femview::FemViewer*> viewers() {
    std::vector<femview::FemViewer*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<femview::FemViewer*>(w)) out.push_back(v);
    return out;
}

class RealPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        previous_viewers = femm::set_viewer_factory({});
        femview::install_viewer_factory();
        page->show();
    }
    void TearDown() override {
        for (auto* v : viewers()) delete v;
        engine.reset();
        femm::set_viewer_factory(previous_viewers);
        PageTest::TearDown();
    }
    // Presses a section's button, its console lines dropped.
    void click(geom::CollapsibleSection* s, const QString& text) { press_button(s, text); }
    femm::ViewerFactory previous_viewers;
    std::unique_ptr<test_support::EngineFolder> engine = std::make_unique<test_support::EngineFolder>("realpage");
};

}  // namespace geom_test
