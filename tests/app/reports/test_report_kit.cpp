// The reports' shared kit: the value formatter, the solution lookup, the footers, and the
// fonts and plain text of a written PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/reports/report_images.hpp"
#include "app/reports/report_kit.hpp"
#include "support/pdf_probe.hpp"

namespace fs = std::filesystem;
using reports::report_fmt;

// An integer ignores the decimals argument, while a real gets that many places even when whole:
// 1500 gives "1500" and 1500.0 gives "1500.0000". An exact tie goes to the even digit, so 2.5 at 0
// decimals is "2". The double nearest 0.00005 lies just above the tie and becomes "0.0001". NaN,
// both infinities and null share the dash, and the sign of negative zero is kept.
TEST(ReportKit, FormatterGivesTheCellTexts) {
    struct Case {
        Json value;
        int decimals;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3.14159, 4, "3.1416"},  {0.00005, 4, "0.0001"}, {2.5, 0, "2"},         {-0.0, 4, "-0.0000"},
        {2.0, 1, "2.0"},         {std::nan(""), 4, "\u2014"}, {inf, 4, "\u2014"}, {-inf, 4, "\u2014"},
        {true, 4, "Yes"},        {false, 4, "No"},        {nullptr, 4, "\u2014"}, {1500, 4, "1500"},
        {1500.0, 4, "1500.0000"}, {"", 4, ""},            {"abc", 4, "abc"},    {7, 4, "7"},
        {1234567.891, 2, "1234567.89"},
    };
    // The same under a decimal-comma locale, whatever the process runs under.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // The returned pointer refers to storage that a later setlocale call may overwrite, so the
        // name is copied before the locale changes.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        // A locale that isn't installed makes setlocale return null and leaves the current one in
        // force, so there is nothing to restore before moving on.
        if (!std::setlocale(LC_ALL, locale)) continue;
        for (const Case& c : cases) EXPECT_EQ(report_fmt(c.value, c.decimals), c.text) << locale << " " << c.value.dump();
        std::setlocale(LC_ALL, saved.c_str());
    }
    // The type comes from the JSON text itself: a number written with a point stays real and gets
    // the default four places.
    EXPECT_EQ(report_fmt(Json::parse("1500.0")), "1500.0000");
    EXPECT_EQ(report_fmt(Json::parse("1500")), "1500");
}

TEST(ReportKit, SolutionLookupPrefersTheWorkingFolderAndCountsFolders) {
    QTemporaryDir work, program;
    const fs::path saved = fs::current_path();
    // The current folder belongs to the whole process, so it is saved above and put back at the
    // end of the test.
    fs::current_path(work.path().toStdString());
    set_report_program_folder(program.path().toStdString());

    EXPECT_FALSE(reports::_resolve_ans("temp_Bemf.ans"));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // lookup runs.
    std::ofstream(fs::path(program.path().toStdString()) / "temp_Bemf.ans") << "p";
    EXPECT_EQ(reports::_resolve_ans("temp_Bemf.ans"), (fs::path(program.path().toStdString()) / "temp_Bemf.ans").string());
    std::ofstream(fs::path(work.path().toStdString()) / "temp_Bemf.ans") << "w";
    EXPECT_EQ(reports::_resolve_ans("temp_Bemf.ans"), (fs::path(work.path().toStdString()) / "temp_Bemf.ans").string());
    // A directory with the solution's name satisfies the lookup just as a file does.
    fs::create_directory(fs::path(work.path().toStdString()) / "temp_IM_rated.ans");
    EXPECT_EQ(reports::_resolve_ans("temp_IM_rated.ans"),
              (fs::path(work.path().toStdString()) / "temp_IM_rated.ans").string());

    // Both settings outlive the test body; they are reset before the two temporary folders are
    // deleted, so later tests don't point into removed paths.
    set_report_program_folder("");
    fs::current_path(saved);
}

TEST(ReportKit, SectionsCountWhenTheyHoldDataWithoutAnError) {
    // Absent covers null, an empty object, a non-empty error text and anything that isn't an
    // object.
    for (const char* absent : {R"(null)", R"({})", R"({"error": "failed"})", R"([1])", R"("x")"})
        EXPECT_FALSE(reports::section_present(Json::parse(absent))) << absent;
    // An error of "", null or 0 counts as no error. The object only has to be non-empty, so
    // {"error": ""} is present although it holds no other key.
    for (const char* present : {R"({"a": 1})", R"({"error": ""})", R"({"error": null, "a": 1})", R"({"error": 0})"})
        EXPECT_TRUE(reports::section_present(Json::parse(present))) << present;
}

TEST(ReportKit, FootersFontsAndPlainTextOfAWrittenReport) {
    QTemporaryDir dir;
    const auto& st = reports::report_styles();
    pdf::Story story{
        pdf::Paragraph{"1.  Heading", st.h1},
        pdf::Paragraph{"<b>x</b> & y", st.body},
        reports::kv_table(reports::Pairs{{"Main Winding Resistance R\u2081 (\u03a9)", 1.25},
                                         {"Operating Temperature (\u00b0C)", 75},
                                         {"Missing", nullptr},
                                         {"Range 0\u20132 T", "x"}}),
    };
    const std::string path = dir.filePath("kit.pdf").toStdString();
    const pdf::LayoutTrace trace =
        pdf::write_pdf(path, story, reports::report_footer("Single-Phase Induction Motor Report"));
    const QString q = QString::fromStdString(path);
    const QString text = test_support::pdf_text(q);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Main Winding Resistance R\u2081 (\u03a9)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u00b0C")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u2014")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("0\u20132 T")));
    // Markup characters in a paragraph are printed literally: the tags don't switch the font and
    // the ampersand needs no escaping.
    EXPECT_TRUE(text.contains(QStringLiteral("<b>x</b> & y")));
    // The text read back from the PDF has one space on each side of the bar, while the layout
    // trace checked below keeps two.
    EXPECT_TRUE(text.contains(QStringLiteral("Single-Phase Induction Motor Report | Page 1")));
    // This must stop the test on failure, because pages[0] is read next.
    ASSERT_EQ(trace.pages.size(), 1u);
    bool footer = false;
    for (const auto& item : trace.pages[0].items)
        footer |= item.kind == "footer" && item.texts[0] == "Single-Phase Induction Motor Report  |  Page 1";
    EXPECT_TRUE(footer);

    const auto fonts = test_support::pdf_fonts(q);
    // Exactly two faces are expected, so a symbol such as the subscript one or the ohm sign must
    // not bring in a fallback font.
    ASSERT_EQ(fonts.size(), 2u);
    QStringList names;
    for (const auto& f : fonts) {
        names << f.name;
        EXPECT_TRUE(f.embedded) << f.name.toStdString();
        EXPECT_TRUE(f.unicode) << f.name.toStdString();
    }
    // Sorting makes the comparison independent of the order in which the PDF lists its fonts.
    names.sort();
    EXPECT_EQ(names, (QStringList{"LiberationSans", "LiberationSans-Bold"}));
}
