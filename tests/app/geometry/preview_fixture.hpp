#pragma once
// The geometry page with recording stand-ins for the builders, a watcher that answers
// message boxes, and helpers to fill a form the way a user does.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "page_fixture.hpp"
#include "support/message_box_log.hpp"

namespace geom_test {

struct Call {
    std::string builder;
    Json args;  // in the builder's order; a V layer as its nine numbers
};

inline Json arg_json(double v) { return v; }
inline Json arg_json(int v) { return v; }
inline Json arg_json(const std::string& s) { return s; }
inline Json arg_json(const builders::VLayer& l) {
    return Json::array({l.MagVAngle, l.MagCAngle, l.BridgeLength, l.WebLength, l.WebThickness, l.MagLength,
                        l.MagThickness, l.MagSeparation, l.MagPost});
}

template <class... P>
void record_into(std::function<void(P...)>& slot, std::string name, std::vector<Call>& calls) {
    slot = [name, &calls](P... a) { calls.push_back({name, Json::array({arg_json(a)...})}); };
}

inline void record_all(geom::PreviewBuilders& b, std::vector<Call>& calls) {
    record_into(b.Geo_Stator_IR, "Geo_Stator_IR", calls);
    record_into(b.Geo_Stator_OR, "Geo_Stator_OR", calls);
    record_into(b.Geo_Stator_CF, "Geo_Stator_CF", calls);
    record_into(b.Geo_Rotor_IR_SPM, "Geo_Rotor_IR_SPM", calls);
    record_into(b.Geo_Rotor_IR_FlatIPM, "Geo_Rotor_IR_FlatIPM", calls);
    record_into(b.Geo_Rotor_IR_VIPM, "Geo_Rotor_IR_VIPM", calls);
    record_into(b.Geo_Rotor_IR_SpokePM, "Geo_Rotor_IR_SpokePM", calls);
    record_into(b.Geo_Rotor_OR_PMSM, "Geo_Rotor_OR_PMSM", calls);
    record_into(b.Geo_Rotor_IR_IM, "Geo_Rotor_IR_IM", calls);
    record_into(b.Geo_Rotor_OR_IM, "Geo_Rotor_OR_IM", calls);
}

using SeenBox = test_support::MessageBoxLog::Box;
using BoxWatch = test_support::MessageBoxLog;  // closes every modal message box while it lives

// The push button spanning a row of a section's form, by its text; null when absent.
inline QPushButton* row_button(geom::CollapsibleSection* s, const QString& text) {
    for (QWidget* w : spanning(s))
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == text) return b;
    return nullptr;
}

inline void choose(geom::CollapsibleSection* s, const QString& key, const QString& item) {
    auto* c = qobject_cast<QComboBox*>(field(s, key));
    ASSERT_NE(c, nullptr) << key.toStdString();
    const int at = c->findText(item);
    ASSERT_GE(at, 0) << item.toStdString();
    c->setCurrentIndex(at);
}

// Clicks a section's button and returns what the console got meanwhile.
inline std::string press_button(geom::CollapsibleSection* s, const QString& text) {
    QPushButton* b = row_button(s, text);
    EXPECT_NE(b, nullptr) << text.toStdString();
    if (!b) return {};
    testing::internal::CaptureStdout();
    QTest::mouseClick(b, Qt::LeftButton);
    return testing::internal::GetCapturedStdout();
}

class PreviewTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        record_all(page->preview_builders, calls);
        page->show();
    }
    std::string press(geom::CollapsibleSection* s, const QString& text) { return press_button(s, text); }
    std::string press_stator() { return press(page->stator_section, "Stator Preview"); }
    std::string press_rotor() { return press(page->rotor_section, "Rotor Preview"); }

    std::vector<Call> calls;
};

}  // namespace geom_test
