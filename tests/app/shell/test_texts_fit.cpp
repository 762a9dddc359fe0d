// Pages 1 to 4 and 6 at the window's own size, in both themes: every label, button and combo box
// on show has room for its whole text, texts hold no shortcut marker where an ampersand is
// meant, and every character has a glyph in some installed font. Then the shortcut marks
// of every page and dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>

#include "app/geometry/collapsible_section.hpp"
#include "app/materials/add_material_dialog.hpp"
#include "app/materials/core_loss_calculator_dialog.hpp"
#include "app/materials/edit_material_dialog.hpp"
#include "app/materials/material_library_dialog.hpp"
#include "app/geometry/geometry_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"
#include "app/simulation/simulation_page.hpp"
#include "temp_home.hpp"

namespace {

// The texts the user reads on a widget (tooltips aside).
QString shown_text(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

// A single "&" in a button, or in a label that names a buddy, is taken as a shortcut mark.
bool has_stray_mnemonic(QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() && !Qt::mightBeRichText(l->text())) text = l->text();
    return text.replace(QStringLiteral("&&"), QString()).contains(QLatin1Char('&'));
}

class Glyphs {
public:
    Glyphs() {
        for (const QString& family : QFontDatabase::families()) fonts_.push_back(QRawFont::fromFont(QFont(family)));
    }
    // The first character no installed font can draw, or 0.
    char32_t missing_in(const QString& text) const {
        for (char32_t c : text.toUcs4()) {
            if (c < 0x20 || c == 0x2028) continue;
            bool found = false;
            for (const QRawFont& f : fonts_) found = found || f.supportsCharacter(c);
            if (!found) return c;
        }
        return 0;
    }

private:
    std::vector<QRawFont> fonts_;
};

// The width every entry of a combo box needs, as the style sizes a combo around its text.
int combo_width_needed(QComboBox* c) {
    int widest = 0;
    for (int i = 0; i < c->count(); ++i) widest = std::max(widest, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, c->fontMetrics().height()), c).width();
}

// Whether a parent cuts the widget off; a scroll area's viewport may, the user scrolls it.
bool cut_by_a_parent(QWidget* w, QWidget* page) {
    for (QWidget* p = w->parentWidget(); p && p != page->parentWidget(); p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(p->parentWidget()) &&
            static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport() == p)
            return false;
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        if (r.left() < 0 || r.right() >= p->width()) return true;
    }
    return false;
}

// What is wrong with how `w` shows its text at its present size, or nothing.
std::string misfit(QWidget* w, QWidget* page, const Glyphs& glyphs) {
    const QString text = shown_text(w);
    if (text.isEmpty()) return {};
    if (has_stray_mnemonic(w)) return "a single '&' in \"" + text.toStdString() + "\"";
    if (char32_t c = glyphs.missing_in(text)) return "no font has U+" + QString::number(c, 16).toStdString();
    if (auto* l = qobject_cast<QLabel*>(w); l && (l->wordWrap() || !l->pixmap().isNull())) return {};
    // Text cut on purpose keeps the whole of it in the tooltip.
    if (w->toolTip() == text) return {};
    if (cut_by_a_parent(w, page)) return "cut off by its parent";
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Every entry must fit, not only the current one.
        if (c->width() < combo_width_needed(c))
            return "combo " + std::to_string(c->width()) + " px for " + std::to_string(combo_width_needed(c));
        return {};
    }
    if (w->width() < w->sizeHint().width())
        return std::to_string(w->width()) + " px for " + std::to_string(w->sizeHint().width());
    return {};
}

// A hint saying what a blank field stands for, cut off: the room the line edit has for it.
std::string cut_hint(QLineEdit* e) {
    const QString hint = e->placeholderText();
    if (!hint.contains(QStringLiteral("blank:"))) return {};
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    const QMargins tm = e->textMargins();
    // QLineEdit keeps 2 pixels on either side of its text.
    const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - tm.left() - tm.right() - 4;
    const int needed = e->fontMetrics().horizontalAdvance(hint);
    if (needed <= room) return {};
    return "hint \"" + hint.toStdString() + "\" " + std::to_string(room) + " px for " + std::to_string(needed);
}

class TextsFit : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { theme::apply_theme(qApp, std::string(GetParam())); }
    void TearDown() override { theme::apply_theme(qApp, std::string("light")); }

    // Every problem on the page on show, one line each.
    std::vector<std::string> problems(MainWindow& w, const std::string& where) {
        QApplication::processEvents();
        std::vector<std::string> out;
        // No page may push the window beyond its own size.
        if (w.size() != QSize(1000, 700))
            out.push_back(where + ": the window grew to " + std::to_string(w.width()) + " x " +
                          std::to_string(w.height()));
        QWidget* page = w.stack->currentWidget();
        // The geometry and winding pages' hints of what a blank stands for are read whole.
        if (w.stack->currentIndex() == 1 || w.stack->currentIndex() == 2)
            for (QLineEdit* e : page->findChildren<QLineEdit*>())
                if (e->isVisible())
                    if (const std::string m = cut_hint(e); !m.empty()) out.push_back(where + ": " + m);
        for (QWidget* c : page->findChildren<QWidget*>()) {
            if (!c->isVisible() || (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c) &&
                                    !qobject_cast<QComboBox*>(c)))
                continue;
            if (qobject_cast<QToolButton*>(c->parentWidget())) continue;
            const std::string m = misfit(c, page, glyphs);
            if (!m.empty()) out.push_back(where + ": " + shown_text(c).toStdString() + ": " + m);
        }
        return out;
    }

    TempHome home;
    Glyphs glyphs;
};

}  // namespace

TEST_P(TextsFit, PagesOneToFourAndTheGraphsAtTheDefaultSize) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.size(), QSize(1000, 700));
    const struct {
        const char* family;
        const char* rotor;
        const char* type;
    } configs[] = {
        {"PMSM", "Inner Rotor", "V IPM"},
        {"PMSM", "Outer Rotor", "Outer Rotor PMSM"},
        {"Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"},
        {"Single phase Induction motor", "Outer Rotor", "Ceiling fan stator Induction motor (PSC)"},
        {"SRM", "Inner Rotor", nullptr},
    };
    std::vector<std::string> found;
    for (const auto& c : configs) {
        const std::string where = std::string(c.family) + (c.type ? std::string(" / ") + c.type : "");
        w.show_page1();
        MotorSelectionPage& p1 = *w.motor_selection_page;
        p1.motor_family->setCurrentText(c.family);
        p1.rotor_type->setCurrentText(c.rotor);
        if (c.type) p1.motor_type->setCurrentText(c.type);
        for (const auto& p : problems(w, where + ", page 1")) found.push_back(p);
        w.show_page2();
        if (auto* g = dynamic_cast<GeometryPage*>(w.geometry_page))
            for (auto* s : {g->material_selection, g->stator_section, g->rotor_section, g->skew_selection})
                if (!s->toggle_button->isChecked()) s->toggle_button->click();
        QTest::qWait(350);  // the sections open with an animation
        for (const auto& p : problems(w, where + ", page 2")) found.push_back(p);
        w.show_page3();
        for (const auto& p : problems(w, where + ", page 3")) found.push_back(p);
        w.show_page4();
        if (auto* s = dynamic_cast<SimulationPage*>(w.simulation_page); s && s->pmsm)
            for (QCheckBox* b : {s->pmsm->back_emf_cb, s->pmsm->ripple_cb, s->pmsm->eff_map_cb}) b->setChecked(true);
        for (const auto& p : problems(w, where + ", page 4")) found.push_back(p);
        w.show_page6();
        for (const auto& p : problems(w, where + ", page 6")) found.push_back(p);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::string all;
    for (const auto& f : found) all += f + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(Themes, TextsFit, testing::Values("light", "dark"));

// Every label and button of the pages and the dialogs: an ampersand that is meant is
// written "&&"; a standard dialog button's shortcut is the toolkit's own.
TEST(ShortcutMarks, NoneWhereAnAmpersandIsMeant) {
    TempHome home;
    MainWindow window;
    AddMaterialDialog add;
    EditMaterialDialog edit(Json::parse(R"({"type": "magnet", "name": "N42", "Br": 1.3, "Hc": 990000})"));
    MaterialLibraryDialog library;
    CoreLossCalculatorDialog calculator;
    std::vector<std::string> found;
    for (QWidget* top : std::initializer_list<QWidget*>{&window, &add, &edit, &library, &calculator})
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (qobject_cast<QDialogButtonBox*>(w->parentWidget())) continue;
            if (has_stray_mnemonic(w)) found.push_back(shown_text(w).toStdString());
        }
    std::string all;
    for (const auto& f : found) all += f + "\n";
    EXPECT_TRUE(found.empty()) << all;
}
