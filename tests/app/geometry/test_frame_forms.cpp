// The page frame, the foldable sections, the field catalogue and the rebuild.
#include <QGroupBox>
#include <QSplitter>

#include "page_fixture.hpp"

using namespace geom_test;

TEST_F(PageTest, NewPageShowsSourceBoxFourClosedSectionsAndPictures) {
    EXPECT_EQ(page->_geom_source_box->title(), "Geometry source");
    EXPECT_EQ(page->_btn_custom_geom->text(), QString::fromUtf8("Build / edit custom DXF geometry…"));
    EXPECT_TRUE(page->_btn_custom_geom->isEnabled());
    EXPECT_FALSE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text(), "Using parametric form fields below.");
    auto* box = qobject_cast<QVBoxLayout*>(page->_geom_source_box->layout());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->itemAt(0)->layout(), nullptr);  // buttons first
    EXPECT_EQ(box->itemAt(1)->widget(), page->_geom_status);

    const std::vector<std::pair<geom::CollapsibleSection*, QString>> sections = {
        {page->material_selection, "Material"},
        {page->stator_section, "Stator"},
        {page->rotor_section, "Rotor"},
        {page->skew_selection, "Skew"}};
    // The sections follow one other item in the left column, so section i sits at index i + 1.
    for (int i = 0; i < 4; ++i) {
        auto [s, title] = sections[i];
        EXPECT_EQ(page->left_layout->itemAt(i + 1)->widget(), s);
        EXPECT_EQ(s->toggle_button->text(), title);
        EXPECT_TRUE(closed(s));
        // Before the first update a section holds no content widget at all, not an empty form.
        // Code that looks into a section must allow for null here.
        EXPECT_EQ(s->content_area->widget(), nullptr);
    }
    EXPECT_EQ(page->stator_image_label->text(), "Stator Image");
    EXPECT_EQ(page->rotor_image_label->text(), "Rotor Image");
    EXPECT_GE(page->stator_image_label->minimumHeight(), 300);
    EXPECT_GE(page->rotor_image_label->minimumHeight(), 300);

    auto* splitter = page->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_EQ(splitter->widget(0), page->left_widget);
    EXPECT_EQ(splitter->widget(1), page->picture_area);
    // 350 / 650 on a splitter 1000 wide, except that the left pane never goes below the
    // width its source buttons need.
    const QMargins m = page->layout()->contentsMargins();
    // The page width is worked out backwards from the splitter: 1000 for the two panes, plus the
    // handle, plus the layout margins on both sides. The assertion on the splitter width below
    // confirms that sum before any pane is measured.
    page->resize(1000 + splitter->handleWidth() + m.left() + m.right(), 700);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(splitter->width(), 1000 + splitter->handleWidth());
    // The right pane gets whatever the left one leaves. If the left pane's minimum hint were 380,
    // the expected sizes would be 380 and 620 instead of 350 and 650.
    const int left = std::max(350, page->left_widget->minimumSizeHint().width());
    EXPECT_EQ(splitter->sizes(), QList<int>({left, 1000 - left}));

    // The match is on the exact family name. "PmaSynRM" with a small m is how the motor type texts
    // spell it, and it does not count as a family.
    EXPECT_TRUE(GeometryPage::is_dxf_only("PMaSynRM"));
    EXPECT_TRUE(GeometryPage::is_dxf_only("SRM"));
    EXPECT_FALSE(GeometryPage::is_dxf_only("PmaSynRM"));
    EXPECT_FALSE(GeometryPage::is_dxf_only(""));
}

TEST(CollapsibleSection, StateTable) {
    geom::CollapsibleSection s(QStringLiteral("Stator"));
    s.show();
    // Opening an empty section turns the arrow only.
    s.toggle_button->click();
    EXPECT_EQ(s.toggle_button->arrowType(), Qt::DownArrow);
    // With no content there is no height to open to, so the area stays at 0 although the arrow
    // points down.
    EXPECT_EQ(s.content_area->maximumHeight(), 0);
    s.toggle_button->click();
    EXPECT_TRUE(closed(&s));

    // Content set into an open section closes it.
    s.toggle_button->click();
    // The section takes the layout over, but the test keeps this pointer so that it can add rows
    // to the live form further down.
    auto* form = new QFormLayout;
    for (int i = 0; i < 5; ++i) form->addRow(QString("R%1:").arg(i), new QLineEdit);
    s.setContentLayout(form);
    EXPECT_TRUE(closed(&s));

    s.expand();
    // The open height is the content's own size hint. Minimum and maximum are both set to it,
    // which fixes the area at that height instead of leaving it to the surrounding layout.
    const int h = s.content_area->widget()->sizeHint().height();
    EXPECT_GT(h, 0);
    EXPECT_EQ(s.content_area->maximumHeight(), h);
    EXPECT_EQ(s.content_area->minimumHeight(), h);
    EXPECT_EQ(s.toggle_button->arrowType(), Qt::DownArrow);
    s.expand();  // already open: nothing changes
    EXPECT_EQ(s.content_area->maximumHeight(), h);

    // Growing content keeps the height until the next toggle.
    for (int i = 0; i < 5; ++i) form->addRow(QString("X%1:").arg(i), new QLineEdit);
    EXPECT_EQ(s.content_area->maximumHeight(), h);
    // Adding rows posts layout requests. They are run here to show that even a finished relayout
    // does not stretch the open section.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.content_area->maximumHeight(), h);
    // Closing and opening again measures the content afresh, now with ten rows instead of five.
    s.toggle_button->click();
    s.toggle_button->click();
    EXPECT_GT(s.content_area->maximumHeight(), h);

    // The replaced content lives until control is back in the event loop.
    QPointer<QWidget> old = s.content_area->widget();
    s.setContentLayout(new QFormLayout);
    // A QPointer turns null when its widget is destroyed, so the checks before and after the flush
    // prove a deferred deletion. The magnet layer rows depend on it: they are replaced from a
    // signal of a combo inside the old content, and an immediate delete would destroy the sender
    // while it is still emitting.
    EXPECT_FALSE(old.isNull());
    flush_deletes();
    EXPECT_TRUE(old.isNull());
}

TEST(GeometryCatalogue, FieldListsPerConfiguration) {
    struct Case {
        std::string family, io, type;
        std::size_t stator, rotor;
    };
    // The table mixes real configurations with mismatched ones. An outer rotor PMSM with the type
    // "SPM" keeps its 11 stator fields but gets no rotor fields, while an outer three phase
    // induction motor gets its 15 even with an empty type. Names match by case, so "pmsm" gets
    // nothing. V IPM lists only 4 rotor fields because its layer rows, 9 for each layer, are added
    // when the form is built.
    const std::vector<Case> cases = {
        {"PMSM", "Inner Rotor", "SPM", 11, 6},
        {"PMSM", "Inner Rotor", "Flat IPM", 11, 11},
        {"PMSM", "Inner Rotor", "V IPM", 11, 4},
        {"PMSM", "Inner Rotor", "Spoke Motor", 11, 10},
        {"PMSM", "Outer Rotor", "Outer Rotor PMSM", 11, 6},
        {"Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor", 11, 15},
        {"Three phase Induction motor", "Outer Rotor", "", 11, 15},
        {"Single phase Induction motor", "Inner Rotor", "Single phase Induction motor", 11, 15},
        {"Single phase Induction motor", "Outer Rotor", "Outer Rotor Induction motor (PSC)", 11, 15},
        {"Single phase Induction motor", "Outer Rotor", "Ceiling fan stator Induction motor (PSC)", 20, 15},
        {"SynRM", "Inner Rotor", "SynRM: 'U' shaped rotor", 0, 0},
        {"PMaSynRM", "Inner Rotor", "PmaSynRM: 'U' shaped rotor", 0, 0},
        {"SRM", "Inner Rotor", "Inner rotor SRM", 0, 0},
        {"SRM", "Outer Rotor", "Outer rotor SRM", 0, 0},
        {"PMSM", "Outer Rotor", "SPM", 11, 0},
        {"PMSM", "Inner Rotor", "Ceiling fan stator Induction motor (PSC)", 0, 0},
        {"pmsm", "Inner Rotor", "SPM", 0, 0},
        {"", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family + "/" + c.io + "/" + c.type);
        EXPECT_EQ(GeometryPage::get_stator_vars(c.family, c.io, c.type).size(), c.stator);
        EXPECT_EQ(GeometryPage::get_rotor_vars(c.family, c.io, c.type).size(), c.rotor);
    }
    auto flat = GeometryPage::get_rotor_vars("PMSM", "Inner Rotor", "Flat IPM");
    // The table above checks sizes only. These lookups pin the order and the exact key text as
    // well: saved records and forms find a field by that text, so a changed letter would lose its
    // value.
    EXPECT_EQ(flat[8], "MagnetSeperation");
    auto spoke = GeometryPage::get_rotor_vars("PMSM", "Inner Rotor", "Spoke Motor");
    EXPECT_EQ(spoke[3], "mag_ir");
    EXPECT_EQ(spoke[9], "hol_r");
    auto fan = GeometryPage::get_stator_vars("Single phase Induction motor", "Outer Rotor",
                                             "Ceiling fan stator Induction motor (PSC)");
    EXPECT_EQ(fan.back(), "R3_a");
    fan.clear();  // the caller's copy
    EXPECT_EQ(GeometryPage::get_stator_vars("Single phase Induction motor", "Outer Rotor",
                                            "Ceiling fan stator Induction motor (PSC)")
                  .size(),
              20u);
}

TEST_F(PageTest, DxfPromptTextIsExact) {
    // The label is never put into a layout that would own it, so the test deletes it.
    std::unique_ptr<QLabel> label(page->_dxf_prompt_label("rotor"));
    // Compared as UTF-8, since the text holds curly quotes and an ellipsis character.
    EXPECT_EQ(label->text().toStdString(),
              "Geometry for this motor family is defined by DXF import.\n"
              "Use the \u201CBuild / edit custom DXF geometry\u2026\u201D button at the top of this "
              "panel to import the rotor.");
    EXPECT_TRUE(label->wordWrap());
}

TEST_F(PageTest, SpmRebuildPrintsAndShowsClosedForms) {
    const std::string out = update(config("PMSM", "Inner Rotor", "SPM"));
    EXPECT_NE(out.find("update_fields: PMSM Inner Rotor SPM\n"), std::string::npos) << out;
    // A slice count the record does not have is printed as None, while the line edit itself shows
    // an empty text.
    EXPECT_NE(out.find("[LOAD->FORM] merged 'Number of Slices'=None | numslices_le now shows ''\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(field_rows(page->stator_section), 11);
    EXPECT_EQ(field_rows(page->rotor_section), 6);
    for (const char* k : {"NumSlots", "R2"}) EXPECT_EQ(text_in(page->stator_section, k), "");
    // The preview button spans its row and is not counted by field_rows, so the stator form has 11
    // fields and one button below them.
    auto sb = spanning(page->stator_section);
    ASSERT_EQ(sb.size(), 1u);
    EXPECT_EQ(qobject_cast<QPushButton*>(sb[0])->text(), "Stator Preview");
    auto rb = spanning(page->rotor_section);
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(qobject_cast<QPushButton*>(rb[0])->text(), "Rotor Preview");
    for (auto* s : {page->material_selection, page->stator_section, page->rotor_section,
                    page->skew_selection})
        EXPECT_TRUE(closed(s));
    EXPECT_EQ(page->current_motor_type, "SPM");
}

// A visit rebuilds the forms but opens each section as the user left it, at the height of
// its new form; the layer restore of a V-magnet rotor does not open a closed rotor section.
TEST_F(PageTest, SectionsKeepTheirOpenOrClosedStateAcrossVisits) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    page->stator_section->toggle_button->click();
    // Two sections are opened and two left closed, so each visit below checks that neither state
    // leaks into the other.
    page->skew_selection->toggle_button->click();
    struct Visit {
        const char* what;
        Json data;
    };
    // Two layers make the page rebuild the rotor form while it restores the record. That is the
    // one path here that could open the rotor section by itself.
    Json vipm = config("PMSM", "Inner Rotor", "V IPM");
    vipm["NumMagnetLayers"] = "2";
    const Visit visits[] = {
        {"the same configuration", config("PMSM", "Inner Rotor", "SPM")},
        {"another motor type", config("PMSM", "Inner Rotor", "Flat IPM")},
        {"a V-magnet rotor of two layers", vipm},
        {"an induction motor", config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor")},
    };
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.what);
        update(v.data);
        // Destroys the replaced forms first, so the checks run on what remains after the old
        // widgets are gone.
        flush_deletes();
        for (auto* s : {page->stator_section, page->skew_selection}) {
            EXPECT_TRUE(s->toggle_button->isChecked());
            EXPECT_EQ(s->toggle_button->arrowType(), Qt::DownArrow);
            ASSERT_NE(s->content_area->widget(), nullptr);
            // Setting new content closes a section, as the state table shows. The page therefore
            // has to note which sections were open before it rebuilds them and expand those
            // afterwards, which also measures the new form.
            EXPECT_EQ(s->content_area->maximumHeight(), s->content_area->widget()->sizeHint().height());
            EXPECT_GT(s->content_area->maximumHeight(), 0);
        }
        EXPECT_TRUE(closed(page->rotor_section));
        EXPECT_TRUE(closed(page->material_selection));
    }
    // Closed by the user, closed at the next visit.
    page->stator_section->toggle_button->click();
    update(config("PMSM", "Inner Rotor", "SPM"));
    EXPECT_TRUE(closed(page->stator_section));
    // The state is kept for each section: closing the stator leaves the skew section open.
    EXPECT_TRUE(page->skew_selection->toggle_button->isChecked());
}

TEST_F(PageTest, SharedFieldsSurviveAConfigurationChange) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    type_into(page->stator_section, "StatorOD", "100");
    type_into(page->rotor_section, "NumPoles", "8");
    type_into(page->rotor_section, "MagThickness", "3");
    type_into(page->rotor_section, "MagReduction", "0.5");
    update(config("PMSM", "Inner Rotor", "Flat IPM"));
    EXPECT_EQ(text_in(page->stator_section, "StatorOD"), "100");
    EXPECT_EQ(text_in(page->rotor_section, "NumPoles"), "8");
    EXPECT_EQ(text_in(page->rotor_section, "MagThickness"), "3");
    // Flat IPM has this field and SPM does not, so there is no earlier text to carry over and it
    // starts empty.
    EXPECT_EQ(text_in(page->rotor_section, "MagWidth"), "");

    // A field the intermediate form lacks is dropped.
    update(config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"));
    update(config("PMSM", "Inner Rotor", "SPM"));
    // Typed texts pass from one form to the next by key and are not remembered beyond that.
    // MagReduction was typed as 0.5, found no row in a form on the way, and comes back empty.
    // StatorOD had a row in each form, so its 100 is still there.
    EXPECT_EQ(text_in(page->rotor_section, "MagReduction"), "");
    EXPECT_EQ(text_in(page->stator_section, "StatorOD"), "100");
}

TEST_F(PageTest, SinglePhaseWindingFillsBothRowsWithoutTouchingTheInput) {
    Json data = config("Single phase Induction motor", "Inner Rotor", "Single phase Induction motor");
    data["Winding"] = "Aluminum 1100";
    // A copy to compare with. The record has one "Winding" key while the form has two rows, so the
    // page must spread the value without adding keys to the caller's data.
    const Json before = data;
    update(data);
    EXPECT_EQ(text_in(page->material_selection, "Winding_Main"), "Aluminum 1100");
    EXPECT_EQ(text_in(page->material_selection, "Winding_Aux"), "Aluminum 1100");
    EXPECT_EQ(data, before);
}

TEST_F(PageTest, FamiliesWithoutFormsShowPromptsOrNotices) {
    update(config("SynRM", "Inner Rotor", "SynRM: 'U' shaped rotor"));
    // The prompt ends with the name of the part, so the ending shows that each section received
    // its own text.
    for (auto [s, which] : {std::pair{page->stator_section, "stator."}, {page->rotor_section, "rotor."}}) {
        auto w = spanning(s);
        ASSERT_EQ(w.size(), 1u);
        auto* l = qobject_cast<QLabel*>(w[0]);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->text().endsWith(which));
        EXPECT_EQ(field_rows(s), 0);
    }
    // Materials are still chosen in the form when the shape comes from a DXF file.
    EXPECT_EQ(field_rows(page->material_selection), 3);

    // An empty configuration is not an error: each of these sections shows a notice in place of
    // its fields.
    update(config("", "", ""));
    auto st = spanning(page->stator_section);
    auto ro = spanning(page->rotor_section);
    ASSERT_EQ(st.size(), 1u);
    ASSERT_EQ(ro.size(), 1u);
    EXPECT_EQ(qobject_cast<QLabel*>(st[0])->text(), "No stator parameters for this configuration");
    EXPECT_EQ(qobject_cast<QLabel*>(ro[0])->text(), "This rotor type is currently not supported");
    auto mat = spanning(page->material_selection);
    ASSERT_EQ(mat.size(), 2u);
    EXPECT_EQ(qobject_cast<QLabel*>(mat[0])->text(), "No material options available for this motor type");
}

TEST_F(PageTest, StoredValuesShowInTheirTextForms) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    struct Case {
        Json stored;
        QString line, check;  // what NumSlots shows, and the skew box ("keep" = as built)
    };
    // Line edits show a number with its type visible: 36.0 keeps its decimal, 1e-5 reads "1e-05"
    // and true reads "True". Texts are trimmed. The box is ticked by true, the integer 1, and the
    // texts 1, on and yes in either case, but not by 1.0, which reads as "1.0". Null, an empty
    // text, arrays and objects leave the box alone.
    const std::vector<Case> cases = {
        {36, "36", "0"},          {36.0, "36.0", "0"},      {1e-5, "1e-05", "0"},
        {true, "True", "1"},      {1, "1", "1"},            {1.0, "1.0", "0"},
        {"1", "1", "1"},          {" ON ", "ON", "1"},      {"Yes", "Yes", "1"},
        {"0", "0", "0"},          {"2", "2", "0"},
        {Json::array({1}), "", "keep"}, {Json::object(), "", "keep"}, {nullptr, "", "keep"},
        {"", "", "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // Each value is tried on a box that starts clear and on one that starts ticked. Only the
        // pair can tell "left as it was" from "set to off".
        for (bool start : {false, true}) {
            QFormLayout* form = page->create_form({"NumSlots"});
            QWidget holder;
            // The holder lives on the stack and takes over the form with its widgets, so each
            // round cleans up after itself.
            holder.setLayout(form);
            auto* box = new QCheckBox;
            box->setChecked(start);
            // The key is the row label without its colon, so "Skew:" is filled from, and read back
            // as, "Skew".
            form->addRow("Skew:", box);
            GeometryPage::_repopulate_form(form, Json{{"NumSlots", c.stored}, {"Skew", c.stored}});
            // Everything is read back as a string, the check box included, which gives "1" or "0".
            const Json read = GeometryPage::get_form_values(&holder);
            EXPECT_EQ(QString::fromStdString(read["NumSlots"].get<std::string>()), c.line);
            const QString want = c.check == "keep" ? (start ? "1" : "0") : c.check;
            EXPECT_EQ(QString::fromStdString(read["Skew"].get<std::string>()), want);
        }
    }
    // Combos: read with their colon, unknown text leaves them.
    GeometryPage::_repopulate_form(form_of(page->material_selection), Json{{"Magnet", "SmCo18(1:5)"}});
    EXPECT_EQ(page->get_values()["Magnet"], "SmCo18(1:5)");
    GeometryPage::_repopulate_form(form_of(page->material_selection), Json{{"Magnet", "Unobtainium"}});
    EXPECT_EQ(page->get_values()["Magnet"], "SmCo18(1:5)");
    // A number matches no entry either, so the earlier choice stays.
    GeometryPage::_repopulate_form(form_of(page->material_selection), Json{{"Magnet", 1.0}});
    EXPECT_EQ(page->get_values()["Magnet"], "SmCo18(1:5)");
}
