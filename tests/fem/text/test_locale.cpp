// Engine numbers are C-locale text whatever the process locale is: the application runs
// under the user's (a Qt application object sets it from the environment at start-up).
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fem/session.hpp"
#include "fem/support/script.hpp"
#include "fem/text/number_text.hpp"
#include "fem/view/view.hpp"

namespace {

// Switches the whole C locale, as the running program has it, for one scope.
class ProcessLocale {
public:
    // With a null name setlocale only reports the current locale. The name is copied into a string
    // because a later setlocale call may overwrite the buffer it returned.
    explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        // An unknown locale gives null and leaves the current one in place, so the caller must ask
        // ok() before relying on the switch.
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

// A wire inside an air-gap band: the band's ring energy is added to block integral 2 by
// re-reading the reply of the plain integral.
constexpr const char* kBandModel = R"(
newdocument(0)
mi_probdef(0,"millimeters","planar",1e-08,50,30)
mi_addmaterial("Air",1,1,0,0,0,0,0,1,0,0,0,0,0)
mi_addmaterial("Cu",1,1,0,0,58,0,0,1,3,0,0,0,0)
mi_addcircprop("Coil",100.5,1)
mi_addboundprop("AirBound",0,0,0,0,0,0,0,0,0,0,0)
mi_addboundprop("SlidingBand",0,0,0,0,0,0,0,0,6,0,0)
mi_addarc(5,0,-5,0,180,5)
mi_addarc(-5,0,5,0,180,5)
mi_addarc(20,0,-20,0,180,2)
mi_addarc(-20,0,20,0,180,2)
mi_addarc(21,0,-21,0,180,2)
mi_addarc(-21,0,21,0,180,2)
mi_addarc(60,0,-60,0,180,5)
mi_addarc(-60,0,60,0,180,5)
mi_selectarcsegment(0,20)
mi_selectarcsegment(0,-20)
mi_selectarcsegment(0,21)
mi_selectarcsegment(0,-21)
mi_setarcsegmentprop(2,"SlidingBand",0,0)
mi_clearselected()
mi_selectarcsegment(0,60)
mi_selectarcsegment(0,-60)
mi_setarcsegmentprop(5,"AirBound",0,0)
mi_clearselected()
mi_addblocklabel(0,0)
mi_selectlabel(0,0)
mi_setblockprop("Cu",1,0,"Coil",0,2,1)
mi_clearselected()
mi_addblocklabel(19.5,0)
mi_selectlabel(19.5,0)
mi_setblockprop("Air",1,0,"",0,2,0)
mi_clearselected()
mi_addblocklabel(20.5,0)
mi_selectlabel(20.5,0)
mi_setblockprop("<No Mesh>",1,0,"",0,0,0)
mi_clearselected()
mi_addblocklabel(40,0)
mi_selectlabel(40,0)
mi_setblockprop("Air",1,0,"",0,1,0)
mi_clearselected()
mi_modifyboundprop("SlidingBand",10,12.5)
)";

// Runs one model twice, first in the locale the process started with and then under a
// decimal-comma locale, and wants the same replies. Fixed texts are checked as well, since two
// runs that were wrong in the same way would still agree.
TEST(EngineLocale, RepliesAndPicturesAreTheSameUnderADecimalCommaLocale) {
    const auto dir = std::filesystem::temp_directory_path() / ("qvl_locale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto replies = [&](const std::string& name) {
        fem::Session s;
        s.set_warning_sink([](std::string_view) {});
        std::vector<std::string> out;
        fem_test::run_script(s, "setcurrentdirectory(\"" + dir.string() + "\")");
        fem_test::run_script(s, kBandModel);
        fem_test::run_script(s, "mi_saveas(\"" + name + "\")\nmi_analyze(1)\nmi_loadsolution()");
        // Block integrals cover the selected blocks; the model's labels are in groups 0, 1 and 2,
        // so this selects them all.
        for (const char* g : {"0", "1", "2"}) s.execute(std::string("mo_groupselectblock(") + g + ")");
        // The order fixes the indexes used at the end: seven commands fill 0 to 6, so the point
        // outside the 60 mm boundary is 5 and the legend texts are 7 and 8.
        for (const char* cmd : {"mo_blockintegral(2)", "mo_blockintegral(17)", "mo_gapintegral(\"SlidingBand\",0)",
                                "mo_getgapb(\"SlidingBand\",30.5)", "mo_getpointvalues(10.5,2.25)",
                                "mo_getpointvalues(1000.5,0)", "mo_getcircuitproperties(\"Coil\")"})
            out.push_back(s.execute(cmd));
        out.push_back(fem::view::legend_label(1.9) + " : " + fem::view::legend_label(2.0));
        out.push_back(fem::view::legend_label(12345.678));
        return out;
    };
    // This run must come before the switch. The two documents have different names so that the
    // second does not overwrite the first.
    const auto plain = replies("c.fem");
    std::vector<std::string> comma;
    {
        ProcessLocale de("de_DE.UTF-8");
        ASSERT_TRUE(de.ok()) << "the set-up generates de_DE.UTF-8 (scripts/install-deps.sh)";
        // Without this check, a locale that kept the decimal point would let the comparison pass
        // without testing anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        comma = replies("de.fem");
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(plain.size(), comma.size());
    for (std::size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(comma[k], plain[k]) << k;
    // the ring's energy is in it: not the reply of the plain integral cut at a comma
    EXPECT_NE(plain[0].find('.'), std::string::npos);
    EXPECT_EQ(plain[5], "error: mo_getpointvalues: no mesh at (1000.5, 0)");
    EXPECT_EQ(plain[7], "1.900 : 2.000");
    // 12345.678 is 1.2345678e4, which rounds to 1.235 at three decimals.
    EXPECT_EQ(plain[8], "1.235e+04");
}

TEST(NumberText, FormsAndReadsNumbersAsCDoes) {
    EXPECT_EQ(fem::text::shortest(-0.0), "0");
    EXPECT_EQ(fem::text::shortest(0.1), "0.1");
    EXPECT_EQ(fem::text::fixed(1.9, 3), "1.900");
    EXPECT_EQ(fem::text::fixed(-0.0, 3), "0.000");
    EXPECT_EQ(fem::text::scientific(12345.678, 3), "1.235e+04");
    EXPECT_EQ(fem::text::general(1.26e-10, 3), "1.26e-10");
    EXPECT_EQ(fem::text::point(0.5, -1234567.891), "(0.5, -1234567.891)");
    double v = 0;
    EXPECT_TRUE(fem::text::parse("+2.5e-3", v));
    // Exact equality is meant: the parsed value must be the same double as the literal.
    EXPECT_EQ(v, 2.5e-3);
    // The whole text must be a number: an empty string, a comma, a trailing letter, a leading
    // space and an exponent with no digits before it are each refused.
    for (const char* bad : {"", "1,5", "1.5x", " 1", "e5"}) EXPECT_FALSE(fem::text::parse(bad, v)) << bad;
}

}  // namespace
