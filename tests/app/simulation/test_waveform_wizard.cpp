// The waveform wizard's tables, preview, OK check and results, and the column mapping.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTabWidget>
#include <cmath>

#include "app/simulation/waveform/column_map_dialog.hpp"
#include "core/infra/json/reader.hpp"
#include "core/inputs/run_inputs.hpp"
#include "support/comma_locale.hpp"
#include "support/message_box_log.hpp"
#include "wizard_helpers.hpp"

namespace {

using waveform::CurrentWaveformWizard;
using wizard_test::cells;
using wizard_test::click;
using wizard_test::preview;
using wizard_test::type_rows;
using Cells = std::vector<std::pair<std::string, std::string>>;

// Drives the wizard's window as a user would, typing cells and clicking buttons, and compares the
// tables, the plot, the message boxes and the payload it returns. A stored record or typed rows
// fill one table per phase; the preview draws the usable phases from them, and OK either refuses
// with one box and stays open or accepts and yields the payload. Two tests also pass the same
// samples to the run's own checks, so that both sides give the same verdict in the same words. The
// last test covers the dialog that matches spreadsheet headers to time and phases.
const Cells kDefaults = {{"0.0", "0.0"}, {"1.0", "0.0"}};

Json parsed(const char* text) { return infra::read_json(text); }

// A torque-ripple run on phase A's custom waveform as the page hands it to the run checks.
Json ripple_run(const Json& times, const Json& currents) {
    // Times and currents go in as given, so a caller can store numbers or the raw cell texts. The
    // other fields are filled so that a good waveform leaves no refusal at all.
    return Json{{"TorqueRipple_Enabled", true},
                {"Num Steps_TorqueSim", "4"},
                {"Speed_RPM", "3000"},
                {"Motor_Temperature", "20"},
                {"Drive_Method", "custom"},
                {"Excitation_Mode", "waveform"},
                {"CustomWaveform", Json{{"phases", Json{{"Phase A", Json{{"time", times}, {"current", currents}}}}}}}};
}

TEST(WaveformWizard, TablesLoadTheRecordOrStartWithTwoRows) {
    // Given no phase list, the wizard takes Phase A, B and C.
    CurrentWaveformWizard plain;
    EXPECT_EQ(plain.windowTitle(), "Custom Current Waveform");
    ASSERT_EQ(plain.tabs->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plain.tabs->tabText(i), QString("Phase %1").arg(QChar('A' + i)));
        EXPECT_EQ(cells(plain._tables.at(plain._phases[std::size_t(i)])), kDefaults);
    }

    // Each phase tries one shape of record: B has no times and falls back to the default rows, C
    // has three times but two currents and is cut to two rows, Main has times but no currents and
    // ends up empty. U has no entry and gets the defaults; Elsewhere has no tab and is left out.
    const Json record = parsed(R"({"phases": {
        "Phase A": {"time": [0.0, 0.25, 0.5], "current": [1.0, -1.0, 1.0]},
        "Phase B": {"time": [], "current": [4.0]},
        "Phase C": {"time": [0.0, 1.0, 2.0], "current": [3.0, 4.0]},
        "Main": {"time": [0.0, 1.0], "current": []},
        "Aux": {"time": [null, 0.00001, 2, 2.0, 2.5e16, "x", true], "current": [1, 1, 1, 1, 1, 1, 1]},
        "Elsewhere": {"time": [1.0], "current": [2.0]}}})");
    CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B", "Phase C", "Main", "Aux", "U"}, record);
    EXPECT_EQ(cells(w._tables.at("Phase A")), (Cells{{"0.0", "1.0"}, {"0.25", "-1.0"}, {"0.5", "1.0"}}));
    EXPECT_EQ(cells(w._tables.at("Phase B")), kDefaults);
    EXPECT_EQ(cells(w._tables.at("Phase C")), (Cells{{"0.0", "3.0"}, {"1.0", "4.0"}}));
    EXPECT_EQ(cells(w._tables.at("Main")), Cells{});
    // The cell text keeps the kind of the stored value: the integer 2 stays "2" while 2.0 stays
    // "2.0", null becomes an empty cell and true becomes "True". Very small and very large numbers
    // take an exponent.
    EXPECT_EQ(cells(w._tables.at("Aux")),
              (Cells{{"", "1"}, {"1e-05", "1"}, {"2", "1"}, {"2.0", "1"}, {"2.5e+16", "1"}, {"x", "1"}, {"True", "1"}}));
    EXPECT_EQ(cells(w._tables.at("U")), kDefaults);
    EXPECT_EQ(w._tables.count("Elsewhere"), 0u);

    // A phase at the top level, outside "phases", is not read, so the table starts with the
    // default rows.
    CurrentWaveformWizard keyed(nullptr, {"Phase A"}, parsed(R"({"Phase A": {"time": [5.0], "current": [1.0]}})"));
    EXPECT_EQ(cells(keyed._tables.at("Phase A")), kDefaults);
    // A missing "phases" key gives defaults as above, but one that is present and not a map makes
    // the constructor throw.
    EXPECT_THROW(CurrentWaveformWizard(nullptr, {}, parsed(R"({"phases": null})")), std::invalid_argument);
}

// Times of a fine sampling read by their exponent: the column shows every time whole.
TEST(WaveformWizard, ATimeShowsWholeWithItsExponent) {
    // The times are long on purpose: cut at the right edge they would lose the exponent, and
    // 5.0002500125e-05 would read as about 5.
    const Json record = parsed(R"({"phases": {"Phase A": {"time": [0.0, 5.0002500125e-05, 0.000100005000250012],
                                                          "current": [0.0, 12.5, -3.75]}}})");
    CurrentWaveformWizard w(nullptr, {"Phase A"}, record);
    w.show();
    // Column widths and font metrics mean something only once the window is laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTableWidget* t = w._tables.at("Phase A");
    QApplication::processEvents();
    // What the item delegate has for the text: the cell less its focus-frame margins.
    const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QString text = t->item(r, 0)->text();
        if (r == 1) {
            EXPECT_EQ(text, "5.0002500125e-05");
        }
        // elidedText returns the text unchanged only when it fits, so equality means nothing was
        // cut. The margin is taken off on both sides of the column.
        EXPECT_EQ(t->fontMetrics().elidedText(text, Qt::ElideRight, t->columnWidth(0) - 2 * margin), text)
            << "row " << r << " is cut to " << t->columnWidth(0) << " px";
    }
}

TEST(WaveformWizard, RowActionsEditTheTableOnShow) {
    CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B"});
    QTableWidget* a = w._tables.at("Phase A");
    // Counters on the table's change signal and on the plot's redraw show how much work each
    // action sets off.
    int changes = 0, redraws = 0;
    QObject::connect(a, &QTableWidget::itemChanged, [&] { ++changes; });
    QObject::connect(w._canvas, &QCustomPlot::afterReplot, [&] { ++redraws; });

    // Filling must not announce its ten cells one by one, so no change is counted, and the signals
    // must be on again afterwards or typed edits would go unnoticed.
    w._fill_table(a, {0, 1, 2, 3, 4}, {10, 11, 12, 13, 14});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(a->signalsBlocked(), false);

    click(&w, "Add Row");
    EXPECT_EQ(a->rowCount(), 6);
    // The added row has no items yet, so item() gives null there and code reading the table has to
    // allow for that.
    EXPECT_EQ(a->item(5, 0), nullptr);
    // An empty row adds no point, so the preview is left alone.
    EXPECT_EQ(redraws, 0);

    // Filled cells of rows 1 and 3 selected (both of row 3): 3 goes, then 1.
    a->clearSelection();
    // Working from the highest row down keeps the lower index valid: with row 1 gone first, the
    // old row 3 would sit at 2 and the wrong row would go. Row 3 has two selected cells but must
    // be removed once.
    a->item(1, 1)->setSelected(true);
    a->item(3, 0)->setSelected(true);
    a->item(3, 1)->setSelected(true);
    click(&w, "Remove Row");
    EXPECT_EQ(cells(a), (Cells{{"0", "10"}, {"2", "12"}, {"4", "14"}, {"<none>", "<none>"}}));
    // Two rows were removed with a single redraw.
    EXPECT_EQ(redraws, 1);

    // Nothing selected, or only cells never filled: the last row.
    a->clearSelection();
    click(&w, "Remove Row");
    EXPECT_EQ(a->rowCount(), 3);
    click(&w, "Add Row");
    a->clearSelection();
    // This selects a cell without an item, which QTableWidget does not list among its selected
    // items, so the removal falls back to the last row.
    a->setCurrentCell(3, 0);
    click(&w, "Remove Row");
    EXPECT_EQ(cells(a), (Cells{{"0", "10"}, {"2", "12"}, {"4", "14"}}));

    click(&w, "Clear Phase");
    EXPECT_EQ(a->rowCount(), 0);
    EXPECT_EQ(cells(w._tables.at("Phase B")), kDefaults);
    const int before = redraws;
    // With no rows left the button changes nothing in the table, yet the preview is still redrawn
    // once.
    click(&w, "Remove Row");
    EXPECT_EQ(a->rowCount(), 0);
    EXPECT_EQ(redraws, before + 1);

    const auto [times, currents] = w._read_table(w._tables.at("Phase B"));
    EXPECT_EQ(times, (std::vector<std::string>{"0.0", "1.0"}));
    // Reading returns the texts as typed: the blanks around 7 survive and "abc" is not judged,
    // since checking is left to OK.
    w._tables.at("Phase B")->setItem(1, 1, new QTableWidgetItem(" 7 "));
    w._tables.at("Phase B")->insertRow(2);
    w._tables.at("Phase B")->setItem(2, 0, new QTableWidgetItem("abc"));
    // Row 2 has a time but no item for its current, which reads as an empty text and so keeps both
    // lists equally long.
    EXPECT_EQ(w._read_table(w._tables.at("Phase B")).second, (std::vector<std::string>{"0.0", " 7 ", ""}));
    EXPECT_EQ(w._read_table(w._tables.at("Phase B")).first[2], "abc");
}

TEST(WaveformWizard, PreviewDrawsEachUsablePhaseOverOneCycle) {
    // The same triangle in two typing orders: the curve must come out the same, while the payload
    // keeps the order of the rows.
    for (const bool shuffled : {false, true}) {
        CurrentWaveformWizard w(nullptr, {"Phase A"});
        w.show();
        if (shuffled)
            type_rows(w, 0, {{"30", "0"}, {"10", "0"}, {"20", "5"}});
        else
            type_rows(w, 0, {{"10", "0"}, {"20", "5"}, {"30", "0"}});
        plot::Axes& ax = preview(w);
        ASSERT_EQ(ax.lines().size(), 1u);
        const auto* data = ax.lines()[0]->data().data();
        // 201 samples from 0 to 1 are 0.005 apart, so index 100 is the middle of the cycle. The
        // times 10 to 30 span 20: fraction 0.5 is time 20 with current 5, and fraction 0.25 is
        // time 15, halfway up the flank, with 2.5.
        ASSERT_EQ(data->size(), 201);
        EXPECT_EQ(data->at(0)->key, 0.0);
        EXPECT_EQ(data->at(200)->key, 1.0);
        EXPECT_DOUBLE_EQ(data->at(100)->value, 5.0);
        EXPECT_DOUBLE_EQ(data->at(50)->value, 2.5);
        // The last sample repeats the first, so the drawn cycle closes.
        EXPECT_EQ(data->at(200)->value, data->at(0)->value);

        test_support::MessageBoxLog boxes;
        click(&w, "OK");
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(w.result(), QDialog::Accepted);
        const Json want = shuffled ? parsed(R"({"Phase A": {"time": [30.0, 10.0, 20.0], "current": [0.0, 0.0, 5.0]}})")
                                   : parsed(R"({"Phase A": {"time": [10.0, 20.0, 30.0], "current": [0.0, 5.0, 0.0]}})");
        EXPECT_EQ(w.get_payload(), want);
        EXPECT_EQ(w.get_values(), Json({{"CustomWaveform", {{"phases", want}}}}));
    }
}

TEST(WaveformWizard, PreviewColoursLegendAndNote) {
    CurrentWaveformWizard w(nullptr, {"Phase B", "Aux", "U", "Empty"});
    // The fourth phase is emptied so that it drops out of both the curves and the legend; the
    // other three count as usable with their default rows, zero currents included.
    w.tabs->setCurrentIndex(3);
    click(&w, "Clear Phase");
    plot::Axes& ax = preview(w);
    ASSERT_EQ(ax.lines().size(), 3u);
    // The colour goes with the phase, not with its place among the tabs; U gets the same grey as
    // the note further down.
    const char* colours[] = {"#2ca02c", "#1f77b4", "#888888"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ax.lines()[i]->pen().color().name(), colours[i]);
        EXPECT_DOUBLE_EQ(ax.lines()[i]->pen().widthF(), 1.6 * 100 / 72);
    }
    ASSERT_EQ(ax.hlines().size(), 1u);
    EXPECT_EQ(ax.hlines()[0]->pen().color().name(), "#aaaaaa");
    ASSERT_NE(ax.legend_box(), nullptr);
    EXPECT_EQ(ax.legend_box()->itemCount(), 3);
    EXPECT_EQ(w._canvas->itemCount(), 1);  // the zero line, no note

    // The fourth table is already empty, so clearing the first three leaves nothing to draw.
    for (int tab = 0; tab < 3; ++tab) {
        w.tabs->setCurrentIndex(tab);
        click(&w, "Clear Phase");
    }
    plot::Axes& empty = preview(w);
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_EQ(empty.legend_box(), nullptr);
    // The zero line is still the first item, which puts the note at index 1.
    ASSERT_EQ(w._canvas->itemCount(), 2);
    auto* note = qobject_cast<QCPItemText*>(w._canvas->item(1));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Enter at least 2 points per phase");
    EXPECT_EQ(note->color().name(), "#888888");
    EXPECT_EQ(empty.rect()->axis(QCPAxis::atBottom)->label(), QString::fromUtf8("Cycle fraction (0\u20131 = one electrical period)"));
}

TEST(WaveformWizard, OkWantsOneUsablePhaseAndKeepsEveryPhase) {
    const QString warning = "Enter at least two valid (time, current) points for at least one phase, or cancel.";
    {
        CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B"});
        w.show();
        for (int tab = 0; tab < 2; ++tab) {
            w.tabs->setCurrentIndex(tab);
            click(&w, "Clear Phase");
        }
        // Neither phase is usable: the first has one point and a blank row, the second has two
        // points at the same time 2.5.
        type_rows(w, 0, {{"0", "1"}, {"", ""}});
        type_rows(w, 1, {{"2.5", "1"}, {"2.5", "2"}});
        test_support::MessageBoxLog boxes;
        click(&w, "OK");
        // A second click must warn again, which shows that the first refusal left the wizard open
        // and working.
        click(&w, "OK");
        ASSERT_EQ(boxes.seen.size(), 2u);
        for (const auto& b : boxes.seen) {
            EXPECT_EQ(b.title, "No usable waveform");
            EXPECT_EQ(b.text, warning);
            EXPECT_EQ(b.icon, QMessageBox::Warning);
        }
        EXPECT_TRUE(w.isVisible());
        // After a refused OK the payload is still an empty object, so nothing half-checked can be
        // handed on.
        EXPECT_EQ(w.get_payload(), Json::object());
        click(&w, "Cancel");
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_EQ(w.get_values(), parsed(R"({"CustomWaveform": {"phases": {}}})"));
    }
    test_support::CommaLocale comma;  // a decimal-comma desktop reads the same
    CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B", "Phase C"});
    w.show();
    // Every cell that is not a number is refused by its phase and row; a blank row is none.
    struct Bad {
        // Tab and row count from 0, while the message counts rows from 1: row 1 here is "row 2"
        // there.
        int tab, row;
        const char* time;
        const char* current;
        const char* message;
    };
    // "1,5" is refused even though this locale writes decimals with a comma, and "inf" is refused
    // although number parsers commonly accept it.
    const Bad bad[] = {{0, 1, "abc", "2", "Phase A, row 2: the time 'abc' is not a number."},
                       {0, 1, "0.5", "", "Phase A, row 2: the current is empty."},
                       {1, 1, "4", "1,5", "Phase B, row 2: the current '1,5' is not a number."},
                       {1, 1, "4", "inf", "Phase B, row 2: the current 'inf' is not a number."}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        // The tables are typed anew for each case; otherwise the bad cell of the case before would
        // be reported in place of this one.
        type_rows(w, 0, {{"0", "1"}, {"0.25", "2"}, {"", ""}});
        type_rows(w, 1, {{" 3 ", "1e-3"}, {"4", "3"}, {"5", "-2"}});
        type_rows(w, 2, {{"2.5", "1"}, {"2.5", "2"}});
        using Rows = std::vector<std::pair<QString, QString>>;
        const std::pair<QString, QString> odd{QString::fromUtf8(b.time), QString::fromUtf8(b.current)};
        // The bad pair becomes the second row with good rows around it, so the message has to find
        // the right row and not merely the first.
        type_rows(w, b.tab, b.tab == 0 ? Rows{{"0", "1"}, odd} : Rows{{" 3 ", "1e-3"}, odd, {"5", "-2"}});
        test_support::MessageBoxLog boxes;
        click(&w, "OK");
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Unreadable waveform point");
        EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(b.message));
        EXPECT_TRUE(w.isVisible());
    }
    type_rows(w, 0, {{"0", "1"}, {"0.25", "2"}, {"", ""}});
    type_rows(w, 1, {{" 3 ", "1e-3"}, {"4", "3"}, {"5", "-2"}});
    // Two points at one time do not make a usable phase, but A and B are usable, so OK passes and
    // Phase C is still kept in the payload.
    type_rows(w, 2, {{"2.5", "1"}, {"2.5", "2"}});
    test_support::MessageBoxLog boxes;
    click(&w, "OK");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The blank row of Phase A is gone, " 3 " is read as 3.0 and "1e-3" as 0.001.
    EXPECT_EQ(w.get_payload(), parsed(R"({"Phase A": {"time": [0.0, 0.25], "current": [1.0, 2.0]},
                                         "Phase B": {"time": [3.0, 4.0, 5.0], "current": [0.001, 3.0, -2.0]},
                                         "Phase C": {"time": [2.5, 2.5], "current": [1.0, 2.0]}})"));
}

// Each entered cell value has one verdict: the wizard's OK refuses it by phase, row and
// column, and a run handed a stored waveform holding it refuses it in the same words; a
// value both take runs.
TEST(WaveformWizard, EveryCellValueGetsTheVerdictOfTheRun) {
    CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B", "Phase C"});
    w.show();
    // Each value is tried once as a time and once as a current. Of the five only "-3000" is a
    // usable number; "1e400" has the form of one but is beyond the range of a double.
    for (const int column : {0, 1})
        for (const char* value : {"", "abc", "1,5", "-3000", "1e400"}) {
            const char* what = column == 0 ? "time" : "current";
            SCOPED_TRACE(std::string(what) + " = '" + value + "'");
            std::pair<QString, QString> odd{"0.5", "2"};
            (column == 0 ? odd.first : odd.second) = QString::fromUtf8(value);
            type_rows(w, 0, {{"0", "1"}, odd, {"0.75", "-1"}});
            // An empty value is reported as "is empty." without quotes; any other bad value is
            // quoted as typed.
            const std::string cell = value, blank = *value ? "'" + cell + "' is not a number." : "is empty.";
            const std::optional<std::string> want =
                std::string(value) == "-3000" ? std::nullopt
                                              : std::optional<std::string>("Phase A, row 2: the " + std::string(what) + " " + blank);

            // The stored lists hold the same texts as the cells, so the wizard and the run judge
            // identical input.
            Json times = Json::array({"0", odd.first.toStdString(), "0.75"});
            Json currents = Json::array({"1", odd.second.toStdString(), "-1"});
            const std::vector<std::string> driver = inputs::pm_run_refusals(ripple_run(times, currents));

            test_support::MessageBoxLog boxes;
            click(&w, "OK");
            if (want) {
                ASSERT_EQ(boxes.seen.size(), 1u);
                EXPECT_EQ(boxes.seen[0].text.toStdString(), *want);
                EXPECT_TRUE(w.isVisible());
                // Exactly one refusal in the wizard's own words: another one from the run, or a
                // different wording, fails the test.
                EXPECT_EQ(driver, std::vector<std::string>{*want});
            } else {
                EXPECT_TRUE(boxes.seen.empty());
                EXPECT_EQ(w.result(), QDialog::Accepted);
                EXPECT_TRUE(driver.empty()) << driver.front();
                // OK has closed the dialog, so it is shown again for the next value; after a
                // refusal it is still open.
                w.show();
            }
        }
}

TEST(WaveformWizard, APhaseOfMoreSamplesThanAProjectKeepsIsRefusedByTheWizardAndTheRun) {
    CurrentWaveformWizard w(nullptr, {"Phase A", "Phase B", "Phase C"});
    w.show();
    // A sampled cycle as an import leaves it in the table: one row a sample.
    const auto fill = [&](std::size_t samples) {
        // _current_table follows the selected tab, so Phase A has to be in front first.
        w.tabs->setCurrentIndex(0);
        QTableWidget* t = w._current_table();
        const QSignalBlocker quiet(t);  // as an import fills it: one preview afterwards
        t->setRowCount(static_cast<int>(samples));
        Json times = Json::array(), currents = Json::array();
        for (std::size_t k = 0; k < samples; ++k) {
            // Times rise from 0 to just under 1: with 4 samples they are 0, 0.25, 0.5 and 0.75, so
            // the end of the cycle does not repeat its start.
            const double time = static_cast<double>(k) / static_cast<double>(samples);
            const double current = 10.0 * std::sin(2 * M_PI * time);
            // 17 significant digits bring a double back unchanged, so the cells and the lists
            // built for the run hold the same numbers.
            t->setItem(static_cast<int>(k), 0, new QTableWidgetItem(QString::number(time, 'g', 17)));
            t->setItem(static_cast<int>(k), 1, new QTableWidgetItem(QString::number(current, 'g', 17)));
            times.push_back(time);
            currents.push_back(current);
        }
        return ripple_run(times, currents);
    };
    const std::size_t most = inputs::kMostWaveformPoints;
    const std::string refusal = "Phase A holds " + std::to_string(most + 1) + " points, more than the " +
                                std::to_string(most) +
                                " a phase of the current waveform may hold (a project file keeps them all): enter or "
                                "import it sampled more coarsely.";
    {
        // One sample above the limit, the smallest count that must be refused.
        const Json run = fill(most + 1);
        test_support::MessageBoxLog boxes;
        click(&w, "OK");
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Waveform too long");
        EXPECT_EQ(boxes.seen[0].text.toStdString(), refusal);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(inputs::pm_run_refusals(run), std::vector<std::string>{refusal});
    }
    // Exactly the limit must pass. The same table is filled again with one row fewer, so only the
    // count differs from the refused case.
    const Json run = fill(most);
    test_support::MessageBoxLog boxes;
    click(&w, "OK");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The full count comes back, so accepting does not thin out or cut the samples.
    EXPECT_EQ(w.get_payload()["Phase A"]["time"].size(), most);
    EXPECT_EQ(inputs::pm_run_refusals(run), std::vector<std::string>{});
}

TEST(WaveformColumnMap, PresetsFollowTheHeaders) {
    using Idx = std::optional<std::size_t>;
    // An empty index stands for a role that no header matches.
    struct Case {
        std::vector<std::string> headers, phases;
        Idx time;
        std::vector<Idx> phase_idx;
    };
    // A header matches when it contains the name in any letter case, and the first such header
    // wins: "PHASE A [A]" serves "Phase A", and phase "C" takes "Column 1" for its first letter.
    // "Elapsed time" comes before an exact "time", a bare "t" is not a time, and one column may
    // serve as both time and phase. An empty phase name matches nothing.
    const std::vector<Case> cases = {
        {{"Time (s)", "Phase A", "Phase B", "Phase C"}, {"Phase A", "Phase B", "Phase C"}, 0, {1, 2, 3}},
        {{"Column 1", "Column 2", "Column 3"}, {"Phase A", "Phase B", "Phase C"}, {}, {{}, {}, {}}},
        {{"Column 1", "Column 2", "Column 3"}, {"A", "B", "C"}, {}, {{}, {}, 0}},
        {{"Elapsed time", "time"}, {"Phase A"}, 0, {{}}},
        {{"t", "PHASE A [A]"}, {"Phase A"}, {}, {1}},
        {{"t", "Main winding", "Aux winding"}, {"Main", "Aux"}, {}, {1, 2}},
        {{"Time", "Phase B", "Phase A"}, {"A"}, 0, {1}},
        {{"Phase A time", "Phase A"}, {"Phase A"}, 0, {0}},
        {{"Time", "Phase A"}, {""}, 0, {{}}},
        {{}, {"Phase A"}, {}, {{}}},
    };
    for (const Case& c : cases) {
        waveform::_ColumnMapDialog d(nullptr, c.headers, c.phases);
        const auto [time, phases] = d.mapping();
        EXPECT_EQ(time, c.time) << c.headers.size();
        ASSERT_EQ(phases.size(), c.phases.size());
        // The phases come back in the order they were given, not in that of the columns.
        for (std::size_t i = 0; i < phases.size(); ++i) {
            EXPECT_EQ(phases[i].first, c.phases[i]);
            EXPECT_EQ(phases[i].second, c.phase_idx[i]) << c.phases[i];
        }
    }
    // A column with a blank header stays in the choices, since dropping it would shift the numbers
    // of the columns after it.
    waveform::_ColumnMapDialog d(nullptr, {"Time (s)", "", "Phase A"}, {"Phase A", "Phase B"});
    EXPECT_EQ(d.windowTitle(), "Map Excel Columns");
    QComboBox* a = d._combos.at("Phase A");
    QStringList items;
    for (int i = 0; i < a->count(); ++i) items << a->itemText(i);
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("\u2014 none \u2014"), "1: Time (s)", "2: ", "3: Phase A"}));
    a->setCurrentIndex(0);
    // Entry 0 is "none", so a combo index is one above the column index: entry 2, labelled "2: ",
    // is column 1.
    d._combos.at("Phase B")->setCurrentIndex(2);
    const auto [time, phases] = d.mapping();
    // Choosing phases by hand leaves the preset time column as it was.
    EXPECT_EQ(time, Idx(0));
    EXPECT_EQ(phases[0].second, Idx());
    EXPECT_EQ(phases[1].second, Idx(1));
}

}  // namespace
