/*
 * Pins the exact text that client calls send to the solver, and how reply texts turn into numbers
 * or errors. Client calls run against a recording or a small stub endpoint: a test opens a
 * connection, makes its calls and compares the commands that arrived, character for character.
 * Reply tests either hand texts straight to parse_reply or script the recording's answers and read
 * them through the typed mo_ functions. A connection has to be open before a command can be sent,
 * so openfemm comes before the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"

namespace {

using femm::FemmError;

// The commands a client operation sends, recorded on a fresh connection.
std::vector<std::string> sent_by(const std::function<void()>& op) {
    // Has to exist before openfemm, because connections opened while it lives get its recording
    // endpoints.
    femm::ScopedRecording rec;
    // Mode 1 opens hidden and sends the folder command alone. A visible open would add
    // main_restore(), and the single erase below would leave that in the result.
    femm::openfemm(1);
    op();
    femm::closefemm();
    // Reading after closefemm works since the recording keeps its endpoints and closing sends no
    // command. If op throws, control leaves before closefemm and the next openfemm on this thread
    // replaces the connection.
    auto cmds = rec.last()->commands();
    cmds.erase(cmds.begin());  // setcurrentdirectory of openfemm
    return cmds;
}

// Turns a raised exception into its text so that a whole message can be compared with EXPECT_EQ.
// The fallback text makes a call that raised nothing fail with a readable difference.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Each row runs its calls through sent_by. Rows are checked with EXPECT, so one wrong format does
// not hide the results of the rows after it.
TEST(FemmCommands, FormattingTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void()> op;
        // One call may send several commands, and their order counts: drawline adds both end nodes
        // before the segment that joins them.
        std::vector<std::string> expected;
    };
    // Reals take the fewest digits that read back to the same double, so 1.0/3 gives
    // 0.3333333333333333 and 11.0 gives 11. A complex value keeps its plus before a negative
    // imaginary part: (1.5, -2) becomes (1.5+-2*I). Path cleaning belongs to particular calls:
    // mi_saveas, opendocument and mo_savebitmap turn backslashes and doubled separators into one
    // forward slash, while mi_savedxf and mi_setprevious send the path as given.
    const std::vector<Case> cases = {
        {"shortest reals", [] { femm::mi_addnode(0.1, 1.0 / 3); }, {"mi_addnode(0.1,0.3333333333333333)"}},
        {"whole values", [] { femm::call("mi_selectgroup", {11}); femm::call("mi_selectgroup", {11.0}); },
         {"mi_selectgroup(11)", "mi_selectgroup(11)"}},
        {"tiny and huge", [] { femm::call("x", {1e-20, 1e30, -7.5, -0.0, 6.123233995736766e-17}); },
         {"x(1e-20,1e+30,-7.5,-0,6.123233995736766e-17)"}},
        {"non-finite", [&] { femm::call("x", {nan, inf, -inf}); }, {"x(nan,inf,-inf)"}},
        {"complex", [] { femm::mi_setcurrent("A", femm::Complex(1.5, -2)); }, {"mi_modifycircprop(\"A\",1,(1.5+-2*I))"}},
        {"paths normalised", [] { femm::mi_saveas("C:\\a\\\\b//c.FEM"); }, {"mi_saveas(\"C:/a/b/c.FEM\")"}},
        {"open normalised", [] { femm::opendocument("x\\\\y.fem"); femm::mo_savebitmap("a//b.bmp"); },
         {"open(\"x/y.fem\")", "mo_savebitmap(\"a/b.bmp\")"}},
        {"other paths unchanged", [] { femm::mi_savedxf("C:\\a\\b.dxf"); femm::mi_setprevious("/p//q.ans", 2); },
         {"mi_savedxf(\"C:\\a\\b.dxf\")", "mi_setprevious(\"/p//q.ans\",2)"}},
        {"drawline", [] { femm::mi_drawline(0, 0, 10, 0); },
         {"mi_addnode(0,0)", "mi_addnode(10,0)", "mi_addsegment(0,0,10,0)"}},
        {"drawarc", [] { femm::mi_drawarc(-75, 0, 75, 0, 180, 1); },
         {"mi_addnode(-75,0)", "mi_addnode(75,0)", "mi_addarc(-75,0,75,0,180,1)"}},
        {"setcurrent", [] { femm::mi_setcurrent("A", 2.5); }, {"mi_modifycircprop(\"A\",1,2.5)"}},
        {"optional left out", [] { femm::mi_analyze(); femm::mi_analyze(1); }, {"mi_analyze()", "mi_analyze(1)"}},
        {"probdef six or seven",
         [] {
             // The seventh argument is left out when not given; the next call passes it as 0 and
             // the 0 is sent, so absent and zero stay distinct.
             femm::mi_probdef(0, "millimeters", "planar", 1e-8, 150, 30);
             femm::mi_probdef(50, "millimeters", "planar", 1e-8, 150, 30, 0);
         },
         {"mi_probdef(0,\"millimeters\",\"planar\",1e-08,150,30)",
          "mi_probdef(50,\"millimeters\",\"planar\",1e-08,150,30,0)"}},
        {"circuit prop", [] { femm::mi_addcircprop("Phase A"); femm::mi_addcircprop("Bar_0", 0, 1); },
         {"mi_addcircprop(\"Phase A\")", "mi_addcircprop(\"Bar_0\",0,1)"}},
        {"material values as given", [] { femm::mi_addmaterial("M", {1, 1, 0, 0, 58}); },
         {"mi_addmaterial(\"M\",1,1,0,0,58)"}},
        {"block props", [] { femm::mi_setblockprop("M-19", 1, 0, "None", -180, 1, 0); },
         {"mi_setblockprop(\"M-19\",1,0,\"None\",-180,1,0)"}},
        {"no arguments", [] { femm::mi_clearselected(); femm::mo_close(); }, {"mi_clearselected()", "mo_close()"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sent_by(c.op), c.expected) << c.what;
}

TEST(FemmCommands, BadNamesAndTooManyValuesAreRefused) {
    const femm::Arg one(1);
    // A command name is checked too: this one would carry a finished call and a second statement
    // in front of the argument list.
    EXPECT_THROW(femm::format_command("mi_addnode(1,2);x", std::span(&one, 1)), std::invalid_argument);
    EXPECT_THROW(femm::format_command("", {}), std::invalid_argument);
    // Twelve values are one too many; the next check sends eleven and sees them all arrive.
    EXPECT_THROW(sent_by([] { femm::mi_addboundprop("B", std::vector<double>(12, 0.0)); }), std::invalid_argument);
    EXPECT_EQ(sent_by([] { femm::mi_addboundprop("SlidingBand", {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0}); }),
              std::vector<std::string>{"mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)"});
}

TEST(FemmReplies, ParseTable) {
    struct Case {
        const char* reply;
        std::vector<femm::Number> items;
    };
    using N = femm::Number;
    const std::vector<Case> ok = {
        {"", {}},
        {"  ", {}},
        {"[]", {}},
        {"[1 2 3]", {N{1, 0, false}, N{2, 0, false}, N{3, 0, false}}},
        {"[7]", {N{7, 0, false}}},
        {"[1.5+-2*I 3]", {N{1.5, -2, true}, N{3, 0, false}}},
        {"[1.5-2*I]", {N{1.5, -2, true}}},
        {"[(1.5+-2*I) (-0.5+0.25*I)]", {N{1.5, -2, true}, N{-0.5, 0.25, true}}},
        {"[1e-05+-1e+30*I]", {N{1e-05, -1e30, true}}},
        {"[-1e-3-2E-3*I]", {N{-1e-3, -2e-3, true}}},
        {"[0.01  0.5 -0.25 0 0]\n", {N{0.01, 0, false}, N{0.5, 0, false}, N{-0.25, 0, false}, N{0, 0, false}, N{0, 0, false}}},
    };
    for (const auto& c : ok) {
        const femm::Reply r = femm::parse_reply("cmd()", c.reply);
        // Fatal on purpose, since the loop below indexes c.items by the size of the parsed reply.
        ASSERT_EQ(r.size(), c.items.size()) << c.reply;
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r.items()[i].re, c.items[i].re) << c.reply;
            EXPECT_EQ(r.items()[i].im, c.items[i].im) << c.reply;
            EXPECT_EQ(r.items()[i].is_complex, c.items[i].is_complex) << c.reply;
        }
    }
    // Kept out of the table because nan never equals itself and needs isnan.
    const femm::Reply special = femm::parse_reply("c()", "[nan inf -inf]");
    EXPECT_TRUE(std::isnan(special.real(0)));
    EXPECT_EQ(special.real(1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(special.real(2), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(femm::parse_reply("c()", "[7]").value(), 7.0);

    // One bad character spoils the whole reply; no partial list comes back. Even a leading plus,
    // as in [+1], is refused. The message quotes both the command and the raw reply.
    for (const char* bad : {"[1 2", "ok", "[1,2]", "1 2]", "[1 x]", "[1+2]", "[1--2*I]", "[(1 2)]", "[+1]", " e"}) {
        EXPECT_EQ(error_of([&] { femm::parse_reply("mo_x(1)", bad); }),
                  std::string("malformed solver reply to mo_x(1): ") + bad);
    }
}

TEST(FemmReplies, ErrorRepliesAndComplexValues) {
    try {
        femm::parse_reply("mi_getmaterial(\"X\")", "error: material X not found");
        FAIL() << "no error raised";
    } catch (const FemmError& e) {
        // The solver's error text is passed on unchanged, and the command that caused it is held
        // separately in command().
        EXPECT_STREQ(e.what(), "error: material X not found");
        EXPECT_EQ(e.command(), "mi_getmaterial(\"X\")");
    }
    const femm::Reply z = femm::parse_reply("c()", "[1+2*I 3+0*I]");
    EXPECT_THROW(z.real(0), FemmError);
    EXPECT_THROW(z.reals(), FemmError);
    EXPECT_EQ(z.real(1), 3.0);
    EXPECT_EQ(z.complex(0), femm::Complex(1, 2));
    EXPECT_THROW(z.items()[0].real(), FemmError);
    // Element access past the end and value() of a list are malformed replies.
    EXPECT_THROW(z.real(2), FemmError);
    EXPECT_THROW(z.value(), FemmError);
}

TEST(FemmReplies, TypedResults) {
    femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) {
        ep.answer_name("mo_getpointvalues", "[0.01 0.5 -0.25 0 0]");
        // A rule for the full command text wins over the rule for its name, so just the point
        // (9,9) gets this short reply.
        ep.answer_text("mo_getpointvalues(9,9)", "[1]");
        ep.answer_name("mo_getcircuitproperties", "[2 (0.5+3*I) 0.125]");
        ep.answer_name("mo_gapintegral", "[-3.5]");
        ep.answer_name("mo_getgapb", "[0.8 -0.1]");
        ep.answer_name("mo_numelements", "[12345]");
        ep.answer_name("mo_getelement", "[1 2 3 10.5 -2 0.25 21]");
        ep.answer_name("mo_blockintegral", "[4.5+-1*I]");
    });
    femm::openfemm(1);
    // The same reply serves both calls: mo_getb takes the second and third items, mo_geta the
    // first.
    EXPECT_EQ(femm::mo_getb(1, 2), std::make_pair(0.5, -0.25));
    EXPECT_EQ(femm::mo_geta(1, 2), 0.01);
    EXPECT_EQ(error_of([] { femm::mo_getb(9, 9); }), "malformed solver reply to mo_getpointvalues(9,9): [1]");
    const auto cp = femm::mo_getcircuitproperties("Phase A");
    EXPECT_EQ(cp.current.real(), 2.0);
    EXPECT_EQ(cp.voltage.complex(), femm::Complex(0.5, 3));
    EXPECT_THROW(cp.voltage.real(), FemmError);
    EXPECT_EQ(cp.flux_linkage.real(), 0.125);
    EXPECT_EQ(femm::mo_gapintegral("SlidingBand", 0), -3.5);
    EXPECT_EQ(femm::mo_getgapb("SlidingBand", 90), std::make_pair(0.8, -0.1));
    EXPECT_EQ(femm::mo_numelements(), 12345);
    const auto el = femm::mo_getelement(7);
    // The reply has seven items; x, y, area and group are the last four.
    EXPECT_EQ(el.x, 10.5);
    EXPECT_EQ(el.y, -2.0);
    EXPECT_EQ(el.area, 0.25);
    EXPECT_EQ(el.group, 21);
    EXPECT_EQ(femm::mo_blockintegral(4).complex(), femm::Complex(4.5, -1));
    femm::closefemm();
    EXPECT_EQ(rec.last()->commands().back(), "mo_blockintegral(4)");
}

TEST(FemmReplies, FailuresOfTheFarEndAreFemmErrorsAndTheConnectionStays) {
    struct Flaky : femm::SolverEndpoint {
        int n = 0;
        std::string execute(std::string_view) override {
            // The first command is the folder sent by openfemm, so the second one is the
            // mi_addnode below.
            if (++n == 2) throw std::runtime_error("engine fault");
            return "";
        }
    };
    femm::FemmClient client([](bool) { return std::make_unique<Flaky>(); });
    client.openfemm(1);
    try {
        client.mi_addnode(1, 2);
        FAIL() << "no error raised";
    } catch (const FemmError& e) {
        EXPECT_STREQ(e.what(), "engine fault");
        EXPECT_EQ(e.command(), "mi_addnode(1,2)");
    }
    // The fault did not drop the connection: a third command reaches the same endpoint and is
    // answered.
    EXPECT_NO_THROW(client.mi_addnode(1, 2));
}

TEST(FemmReplies, SaveDxfIgnoresItsReplyButNotAMissingConnection) {
    femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) { ep.answer_name("mi_savedxf", "error: cannot write"); });
    femm::openfemm(1);
    EXPECT_NO_THROW(femm::mi_savedxf("/tmp/x.dxf"));
    // The scripted error is real: the same command sent through call raises it, so it is
    // mi_savedxf itself that ignores the reply.
    EXPECT_THROW(femm::call("mi_savedxf", {"/tmp/x.dxf"}), FemmError);
    femm::closefemm();
    EXPECT_EQ(error_of([] { femm::mi_savedxf("/tmp/x.dxf"); }), "no solver connection is open");
}

TEST(FemmSafeTexts, TextsThatCouldChangeACommandAreRefusedAndNothingIsSent) {
    femm::ScopedRecording rec;
    femm::openfemm(1);
    const auto before = rec.last()->commands();
    // The text with a zero byte needs its length of 3, or the string would end at that byte and
    // hold a plain "a".
    for (const std::string& bad : {std::string("a\"b"), std::string("a\nb"), std::string("a\rb"),
                                  std::string("a\0b", 3), std::string("a\x1f"), std::string("a\x7f")}) {
        try {
            femm::mi_getmaterial(bad);
            ADD_FAILURE() << "sent " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(),
                         "mi_getmaterial: text argument 1 cannot be sent to the solver (it holds a double quote "
                         "or a control character)");
        }
    }
    EXPECT_EQ(rec.last()->commands(), before);
    EXPECT_THROW(femm::mi_setblockprop("M", 1, 0, "Phase\tA", 0, 11, 10), std::invalid_argument);
    // Arguments are counted from 1 and numbers count too: "M", 1 and 0 come first, so the tab sits
    // in argument 4. The first 36 characters reach just past that number.
    EXPECT_EQ(error_of([] { femm::mi_setblockprop("M", 1, 0, "Phase\tA", 0, 11, 10); }).substr(0, 36),
              "mi_setblockprop: text argument 4 can");
    EXPECT_EQ(rec.last()->commands(), before);

    // Non-ASCII letters, backslashes and single quotes are allowed and arrive unchanged.
    femm::mi_getmaterial("µ-metal");
    femm::mi_getmaterial("a\\b");
    femm::mi_getmaterial("it's");
    femm::closefemm();
    const auto cmds = rec.last()->commands();
    ASSERT_EQ(cmds.size(), before.size() + 3);
    EXPECT_EQ(cmds[cmds.size() - 3], "mi_getmaterial(\"µ-metal\")");
    EXPECT_EQ(cmds[cmds.size() - 2], "mi_getmaterial(\"a\\b\")");
    EXPECT_EQ(cmds[cmds.size() - 1], "mi_getmaterial(\"it's\")");
}

}  // namespace
