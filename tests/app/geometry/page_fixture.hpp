/*
 * Gives each test a new page over its own temporary folder, which also serves as the materials
 * resource folder. The form helpers go from a section's content widget to its form layout and scan
 * the rows; typing and reading both rest on the same label lookup. A section without a form yields
 * null, zero or an empty list instead of a crash.
 */
#pragma once
// A geometry page in a temporary resource folder, with helpers to reach its fields the
// way a user sees them: by section and row label.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>

#include "app/geometry/collapsible_section.hpp"
#include "app/geometry/geometry_page.hpp"
#include "core/materials/library.hpp"

namespace geom_test {

inline Json config(const std::string& family, const std::string& io, const std::string& type) {
    return Json{{"Mot_Family", family}, {"Inner_Outer", io}, {"Motor_Type", type}};
}

inline QFormLayout* form_of(geom::CollapsibleSection* s) {
    QWidget* w = s->content_area->widget();
    return w ? qobject_cast<QFormLayout*>(w->layout()) : nullptr;
}

// The field widget of the row labelled `key` + ":" in a section, or null.
inline QWidget* field(geom::CollapsibleSection* s, const QString& key) {
    QFormLayout* f = form_of(s);
    if (!f) return nullptr;
    for (int r = 0; r < f->rowCount(); ++r) {
        auto* li = f->itemAt(r, QFormLayout::LabelRole);
        auto* fi = f->itemAt(r, QFormLayout::FieldRole);
        // A row spanning both columns has no label item, so buttons and notices are passed over.
        if (!li || !fi) continue;
        auto* l = qobject_cast<QLabel*>(li->widget());
        // The match is exact, colon included, and the first one from the top wins: "NumPoles"
        // finds only "NumPoles:".
        if (l && l->text() == key + ':') return fi->widget();
    }
    return nullptr;
}

inline int field_rows(geom::CollapsibleSection* s) {
    QFormLayout* f = form_of(s);
    int n = 0;
    for (int r = 0; f && r < f->rowCount(); ++r)
        if (f->itemAt(r, QFormLayout::LabelRole) && f->itemAt(r, QFormLayout::FieldRole)) ++n;
    return n;
}

// Widgets spanning a whole row (buttons, notices, prompts), in order.
inline std::vector<QWidget*> spanning(geom::CollapsibleSection* s) {
    std::vector<QWidget*> out;
    QFormLayout* f = form_of(s);
    for (int r = 0; f && r < f->rowCount(); ++r)
        if (auto* it = f->itemAt(r, QFormLayout::SpanningRole)) out.push_back(it->widget());
    return out;
}

inline void type_into(geom::CollapsibleSection* s, const QString& key, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(field(s, key));
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_NE(e, nullptr) << key.toStdString();
    e->clear();
    // Sends one key event per character, so validators and edit signals act as they do for a user,
    // which setting the text would bypass.
    QTest::keyClicks(e, text);
}

inline QString text_in(geom::CollapsibleSection* s, const QString& key) {
    QWidget* w = field(s, key);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "1" : "0";
    // Distinct from an empty string, which is what an empty line edit gives.
    return "<no field>";
}

// Button state, arrow and both height limits must agree, so a half-finished collapse does not
// count as closed.
inline bool closed(geom::CollapsibleSection* s) {
    return !s->toggle_button->isChecked() && s->toggle_button->arrowType() == Qt::RightArrow &&
           s->content_area->maximumHeight() == 0 && s->content_area->minimumHeight() == 0;
}

// Objects given to deleteLater wait for an event loop that a plain test body never returns to; the
// null receiver delivers the deletions for all objects.
inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvl-geom-XXXXXX").string();
        // Replaces the X's in place, so the path is only final after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // Set before the page is built, so its constructor already runs against the temporary
        // folder.
        materials::set_resource_folder(dir.string());
        page = std::make_unique<GeometryPage>();
    }
    void TearDown() override {
        page.reset();
        // Runs while the resource folder is still set, finishing deletions the page left pending.
        flush_deletes();
        materials::set_resource_folder({});
        std::error_code ec;
        // With an error code given, a failed removal does not throw and the test result stands.
        std::filesystem::remove_all(dir, ec);
    }
    // update_fields with its console output kept.
    std::string update(const Json& data) {
        // Only one stdout capture can be active at a time, so do not call this or values() inside
        // another capture.
        testing::internal::CaptureStdout();
        page->update_fields(data);
        return testing::internal::GetCapturedStdout();
    }
    Json values(std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        Json v = page->get_values();
        std::string o = testing::internal::GetCapturedStdout();
        if (out) *out = o;
        return v;
    }

    std::filesystem::path dir;
    std::unique_ptr<GeometryPage> page;
};

}  // namespace geom_test
