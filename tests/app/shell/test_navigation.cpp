/*
 * Clicks through a MainWindow built on recording fake pages and checks what each page is handed,
 * what stands on show at that moment and which button ends up checked. A test sets the fakes'
 * values, clicks a page button, and then reads the visits the fakes recorded in the shared
 * recorder, including the console text captured so far. Standard output is redirected for a whole
 * fixture test because the debug lines are part of the behaviour checked. The last test uses a
 * real GeometryPage without any window.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <functional>
#include <iostream>
#include <regex>

#include "app/geometry/geometry_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "fake_pages.hpp"
#include "message_boxes.hpp"

namespace {

// Reads all six buttons in page order, so comparing with only(n) shows both that page n's button
// is checked and that no other one is.
std::vector<bool> checked(const MainWindow& w) {
    return {w.page1_btn->isChecked(), w.page2_btn->isChecked(), w.page3_btn->isChecked(),
            w.page4_btn->isChecked(), w.page5_btn->isChecked(), w.page6_btn->isChecked()};
}
// Pages count from 1 and the index is not checked, so page must be 1 to 6: only(3) sets element 2
// and leaves the other five false.
std::vector<bool> only(int page) {
    std::vector<bool> v(6, false);
    v[static_cast<std::size_t>(page - 1)] = true;
    return v;
}
QPushButton* button(MainWindow& w, int page) {
    QPushButton* b[] = {w.page1_btn, w.page2_btn, w.page3_btn, w.page4_btn, w.page5_btn, w.page6_btn};
    return b[page - 1];
}

// A window on recording fakes, with standard output captured.
class Navigation : public testing::Test {
protected:
    void SetUp() override {
        // Redirected before the window is built, so whatever its construction prints is captured
        // too.
        saved = std::cout.rdbuf(console.rdbuf());
        window = std::make_unique<MainWindow>(&factory);
        // The window takes the factory in its constructor, so the recorder can learn of the window
        // only afterwards. A click must not come before this.
        factory.rec.window = window.get();
        factory.rec.console = &console;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, while its output still has a buffer to go to. The old buffer must be
    // back before console is destroyed, or std::cout would keep a dangling pointer.
    void TearDown() override {
        window.reset();
        std::cout.rdbuf(saved);
    }
    void click(int page) { QTest::mouseClick(button(*window, page), Qt::LeftButton); }
    MotorSelectionPage& page1() { return *window->motor_selection_page; }

    // Declared before window, which is given its address, so it is also destroyed after it.
    RecordingFactory factory;
    std::unique_ptr<MainWindow> window;
    std::ostringstream console;
    std::streambuf* saved = nullptr;
};

// The three identity entries without their braces, to be spliced in at the head of an expected
// object.
const char* const kP1 = R"("Mot_Family":"PMSM","Inner_Outer":"Inner Rotor","Motor_Type":"SPM")";

}  // namespace

TEST_F(Navigation, MergesFollowTheirPrecedenceAndKeepFirstKeyPositions) {
    // p2, p3 and p4 are the JSON the fake pages 2 to 4 give as their values, and want is the JSON
    // the target must be handed. on_page1 may be null when page 1 keeps its defaults.
    struct Case {
        const char* name;
        std::function<void(MotorSelectionPage&)> on_page1;
        const char *p2, *p3, *p4;
        int target;
        std::string want;
    };
    const std::string p1 = kP1;
    // In the first page 4 case, Corelength goes from page 2's "50" to page 4's "60", while page
    // 4's empty num_layers leaves page 3's "2". Skew is null on page 4, so page 2's "0" stands,
    // having already beaten page 3's "1". Page 3's empty Pfw loses to the "12" typed on page 1.
    const Case cases[] = {
        {"page 2 gets page 1 alone", [](auto& p) { QTest::keyClicks(p.pfw_input, " 12"); },
         R"({"NumSlots":"36"})", R"({"x":"1"})", "{}", 2,
         "{" + p1 + R"(,"Rated_Speed":"","Pfw":" 12"})"},
        // Page 3 keeps the page 1 entries it was handed on an earlier visit: page 1's own win.
        {"page 3: p1 < p3 < p2, page 1's entries last", [](auto& p) { QTest::keyClicks(p.speed_input, "900"); },
         R"({"Mot_Family":"PMSM","Inner_Outer":"Inner Rotor","Motor_Type":"SPM","MotorFamily":"PMSM",
             "InnerOuter":"Inner Rotor","MotorType":"SPM","NumSlots":"36","Corelength":"50"})",
         R"({"Rated_Speed":"1500","NumSlots":"24","num_layers":"2"})", "{}", 3,
         "{" + p1 + R"(,"Rated_Speed":"900","Pfw":"","MotorFamily":"PMSM","InnerOuter":"Inner Rotor",
             "MotorType":"SPM","NumSlots":"36","Corelength":"50","num_layers":"2","Mot_Type":"SPM"})"},
        {"page 4: p1 < p2 < p3 < p2 < clean p4, page 1's entries last",
         [](auto& p) { QTest::keyClicks(p.pfw_input, "12"); },
         R"({"NumSlots":"36","Skew":"0","Corelength":"50"})",
         R"({"NumSlots":"24","Skew":"1","num_layers":"2","Pfw":""})",
         R"({"Corelength":"60","num_layers":"","Skew":null,"Speed":"100"})", 4,
         "{" + p1 + R"(,"Rated_Speed":"","Pfw":"12","NumSlots":"36","Skew":"0","Corelength":"60",
             "num_layers":"2","Speed":"100","MotorFamily":"PMSM","InnerOuter":"Inner Rotor",
             "MotorType":"SPM","Mot_Type":"SPM"})"},
        {"page 4: false, 0, blanks and empty lists replace; empty text and null do not", nullptr, "{}",
         R"({"a":"x","b":"y","c":"z","d":"w","g":"v","h":"u"})",
         R"({"a":false,"b":0,"c":"","d":null,"e":"","f":null,"g":[],"h":"  "})", 4,
         "{" + p1 + R"(,"Rated_Speed":"","Pfw":"","a":false,"b":0,"c":"z","d":"w","g":[],"h":"  ",
             "MotorFamily":"PMSM","InnerOuter":"Inner Rotor","MotorType":"SPM","Mot_Type":"SPM"})"},
        {"empty motor type writes none of its keys", [](auto& p) { p.motor_type->clear(); },
         R"({"Motor_Type":"Flat IPM","MotorType":"Flat IPM","Mot_Type":"V IPM"})", "{}", "{}", 4,
         R"({"Mot_Family":"PMSM","Inner_Outer":"Inner Rotor","Motor_Type":"Flat IPM","Rated_Speed":"",
             "Pfw":"","MotorType":"Flat IPM","Mot_Type":"V IPM","MotorFamily":"PMSM","InnerOuter":"Inner Rotor"})"},
        {"stale geometry identity loses to page 1",
         [](auto& p) { p.motor_family->setCurrentText("Three phase Induction motor"); },
         R"({"Mot_Family":"PMSM","Inner_Outer":"Inner Rotor","Motor_Type":"SPM","MotorFamily":"PMSM",
             "InnerOuter":"Inner Rotor","MotorType":"SPM"})", "{}", "{}", 4,
         R"({"Mot_Family":"Three phase Induction motor","Inner_Outer":"Inner Rotor",
             "Motor_Type":"3 Phase Induction motor","Rated_Speed":"","Pfw":"",
             "MotorFamily":"Three phase Induction motor","InnerOuter":"Inner Rotor",
             "MotorType":"3 Phase Induction motor","Mot_Type":"3 Phase Induction motor"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all cases, so page 1 is reset and shown again each time. Otherwise
        // typed text would carry over and shown_at_call would not be 0.
        page1().reset_values();
        window->show_page1();
        if (c.on_page1) c.on_page1(page1());
        factory.geometry->values = Json::parse(c.p2);
        factory.winding->values = Json::parse(c.p3);
        factory.simulation->values = Json::parse(c.p4);
        // Drops the previous case's visit, so the single visit expected below is this click's.
        factory.rec.visits.clear();

        click(c.target);

        ASSERT_EQ(factory.rec.visits.size(), 1u);
        const Visit& v = factory.rec.visits[0];
        EXPECT_EQ(v.page, c.target);
        EXPECT_EQ(v.data, Json::parse(c.want)) << v.data.dump();
        EXPECT_EQ(v.shown_at_call, 0);  // handed over while page 1 was still on show
        // The stack counts from 0 and the pages from 1: page 4 stands at index 3.
        EXPECT_EQ(window->stack->currentIndex(), c.target - 1);
        EXPECT_EQ(checked(*window), only(c.target));
    }
}

TEST_F(Navigation, EveryVisitOfTheWindingPageIsPrecededByTheTwoDebugLines) {
    const std::regex pair(
        R"(DEBUG: WindingPage initialized, id=\d+\nDEBUG: winding_page has num_layers_input: True\n)");
    click(3);
    click(2);
    click(3);  // again from page 2: handed over while page 2 is on show
    ASSERT_EQ(factory.rec.visits.size(), 3u);
    // Visits 0 and 2 are the winding page's; visit 1 is page 2's.
    for (std::size_t i : {0u, 2u}) {
        const Visit& v = factory.rec.visits[i];
        EXPECT_EQ(v.page, 3);
        const auto found = std::distance(std::sregex_iterator(v.console.begin(), v.console.end(), pair),
                                         std::sregex_iterator());
        // The console is not cleared between clicks, so the second winding visit sees both pairs
        // of lines. Counting them at the visit also shows that each pair is printed before the
        // page is handed its data.
        EXPECT_EQ(found, i == 0 ? 1 : 2);
    }
    EXPECT_EQ(factory.rec.visits[2].shown_at_call, 1);
    EXPECT_EQ(checked(*window), only(3));
}

TEST(NavigationDebugLine, TellsWhenTheWindingPageHasNoLayerInput) {
    // The fixture's factory is default-constructed and leads to "True", so this test builds its
    // own with false and does its own redirecting.
    RecordingFactory factory(false);
    std::ostringstream console;
    auto* saved = std::cout.rdbuf(console.rdbuf());
    {
        // The inner scope ends the window before std::cout gets its old buffer back.
        MainWindow w(&factory);
        w.show_page3();
    }
    std::cout.rdbuf(saved);
    EXPECT_NE(console.str().find("DEBUG: winding_page has num_layers_input: False\n"), std::string::npos);
}

TEST_F(Navigation, ResultsFollowTheResultsFileNotTheRunInMemory) {
    // Gives the refused clicks a known page to stay on: index 2, with button 3 checked.
    click(3);
    factory.rec.visits.clear();
    // No file: no results, whatever the last run left in memory (New Project deletes the
    // file and keeps that run).
    for (const char* results : {"null", "{}", R"({"back_emf":{"RMS":1}})"}) {
        SCOPED_TRACE(results);
        factory.simulation->results = Json::parse(results);
        // Set up before the click, because a modal box holds the click until something closes it.
        auto seen = close_next_box();
        click(5);
        ASSERT_TRUE(seen->has_value());
        EXPECT_EQ((*seen)->title, "No Results");
        EXPECT_EQ((*seen)->text,
                  "No simulation results available yet.\n\nPlease run a simulation first by going to "
                  "'Simulation Setup' and clicking the 'Simulate' button.");
        EXPECT_EQ((*seen)->icon, QMessageBox::Warning);
        EXPECT_EQ((*seen)->buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        EXPECT_EQ(window->stack->currentIndex(), 2);
        EXPECT_EQ(checked(*window), only(3));
        // A refused click must not reach the results page at all.
        EXPECT_TRUE(factory.rec.visits.empty());
    }

    // A file and no run since the start (an opened project), or a run whose studies failed.
    factory.results->results_file = true;
    for (const char* results : {"null", R"({"back_emf":{"error":"failed"}})"}) {
        SCOPED_TRACE(results);
        factory.rec.visits.clear();
        factory.simulation->results = Json::parse(results);
        // The pass before ended on page 5, so going back to page 3 makes shown_at_call 2 each
        // time. Its own visit is then cleared, leaving page 5's as the only one.
        click(3);
        factory.rec.visits.clear();
        click(5);
        ASSERT_EQ(factory.rec.visits.size(), 1u);
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces. Null results are still handed on, as a null under the key.
        EXPECT_EQ(factory.rec.visits[0].data, (Json{{"simulation_results", Json::parse(results)}}));
        EXPECT_EQ(factory.rec.visits[0].shown_at_call, 2);
        EXPECT_EQ(window->stack->currentIndex(), 4);
        EXPECT_EQ(checked(*window), only(5));
    }
}

TEST_F(Navigation, GraphsAreHandedNullAndPageOneNothing) {
    click(6);
    ASSERT_EQ(factory.rec.visits.size(), 1u);
    EXPECT_EQ(factory.rec.visits[0].page, 6);
    EXPECT_TRUE(factory.rec.visits[0].data.is_null());
    EXPECT_EQ(window->stack->currentIndex(), 5);
    click(1);
    // Still the one visit of page 6: going to page 1 records nothing.
    EXPECT_EQ(factory.rec.visits.size(), 1u);
    EXPECT_EQ(window->stack->currentIndex(), 0);
    // Clicking the page on show runs it again and leaves its button checked.
    click(1);
    EXPECT_EQ(checked(*window), only(1));
}

TEST_F(Navigation, FailingPageLeavesThePreviousPageOnShow) {
    click(2);
    factory.winding->fail = true;
    // Called directly instead of clicked, since Qt does not support exceptions thrown through its
    // event handling. The stack and the buttons may change only once the page has taken its data,
    // or the checks below would find page 3.
    EXPECT_THROW(window->show_page3(), std::runtime_error);
    EXPECT_EQ(window->stack->currentIndex(), 1);
    EXPECT_EQ(checked(*window), only(2));
}

TEST(GeometryPageIdentity, CachesTheIdentityItIsHandedAndPrintsIt) {
    std::ostringstream console;
    auto* saved = std::cout.rdbuf(console.rdbuf());
    GeometryPage page;
    // Before any update the page gives just the six identity keys, each with empty text.
    EXPECT_EQ(page.get_values(), Json::parse(R"({"Mot_Family":"","Inner_Outer":"","Motor_Type":"",
        "MotorFamily":"","InnerOuter":"","MotorType":""})"));
    page.update_fields(Json::parse(R"({"Mot_Family":"SRM","Inner_Outer":"Outer Rotor","Rated_Speed":"1"})"));
    std::cout.rdbuf(saved);
    // rfind from position 0 tests for a prefix, so later output is ignored. Motor_Type was not
    // handed over and prints as empty text, which leaves the space before the line end.
    EXPECT_EQ(console.str().rfind("update_fields: SRM Outer Rotor \n", 0), 0u) << console.str();
    Json head = Json::object();
    const Json v = page.get_values();
    // After the update other values may follow, so only the first six entries are compared; the
    // identity has to come first.
    for (auto it = v.begin(); it != v.end() && head.size() < 6; ++it) head[it.key()] = it.value();
    EXPECT_EQ(head, Json::parse(R"({"Mot_Family":"SRM","Inner_Outer":"Outer Rotor","Motor_Type":"",
        "MotorFamily":"SRM","InnerOuter":"Outer Rotor","MotorType":""})"));
}
