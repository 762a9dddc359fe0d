// Command texts against replies: the parser, argument checks and error replies.
#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "fem/session.hpp"

namespace {

// Each test sends command texts to a fem::Session through execute() and checks the returned
// string: empty means success, and a failure gives one line starting with 'e'. The table test runs
// all its rows in a single session, so the document, material, label, circuits and boundaries made
// by early rows are what later rows act on. The remaining tests start sessions of their own to
// check the exact error wording, the warning sent on a redefinition, and that one session's
// document is not visible to another.
struct Case {
    const char* text;
    const char* reply;  // exact reply, or "e" for any error reply
};

// The session comes in by reference and keeps its state from row to row, so moving a row can
// change the outcome of those after it. A wrong reply is recorded and the loop goes on, with the
// command text in the failure message to identify the row.
void run_table(fem::Session& s, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string r = s.execute(c.text);
        if (std::string(c.reply) == "e") {
            // An empty reply where an error was due ends run_table here, before r[0] is examined.
            // The return leaves only this helper, so the calling test still continues after it.
            ASSERT_FALSE(r.empty()) << c.text;
            EXPECT_EQ(r[0], 'e') << c.text << " -> " << r;
            EXPECT_EQ(r.find('\n'), std::string::npos) << c.text;
        } else {
            EXPECT_EQ(r, c.reply) << c.text;
        }
    }
}

TEST(Commands, WellFormedAndBrokenTextsGiveTheRightReplies) {
    fem::Session s;
    // Order matters: mi_addnode(0,0) must fail before newdocument(0) and succeed after it, and the
    // "Phase A" rows need the mi_addcircprop row above them. The number rows mark the edge of the
    // accepted syntax: ".5", "+7" and "1." pass, while "1e", "0x10", "nan" and "1e999", which
    // overflows a double, do not. A complex value is refused as a coordinate even when its
    // imaginary part is zero, yet accepted as a circuit current with or without parentheses.
    std::vector<Case> cases = {
        // No document yet: every mi_ command is an error, the session goes on.
        {"mi_addnode(0,0)", "e"},
        {"newdocument(1)", "e"},
        {"newdocument(0)", ""},
        {"mi_addnode(0,0)", ""},
        {"  mi_addnode ( 1.5 , -2e-3 )  ", ""},
        {"mi_addnode(.5,+7)", ""},
        {"mi_addnode(1,nan)", "e"},
        {"mi_addnode(inf,1)", "e"},
        {"mi_addnode(-infinity,1)", "e"},
        {"mi_addnode(1e999,1)", "e"},
        {"mi_addnode(1)", "e"},
        {"mi_addnode(1,2,3)", "e"},
        {"mi_addnode(1,\"2\")", "e"},
        {"mi_addnode(1,(2+0*I))", "e"},
        {"mi_addnode(1,2)x", "e"},
        {"mi_addnode(1,2", "e"},
        {"mi_addnode(1 2,3)", "e"},
        {"mi_addnode(1.,2)", ""},
        {"mi_addnode(1e,2)", "e"},
        {"mi_addnode(0x10,2)", "e"},
        {"mi_addnode(,)", "e"},
        {"no_such_command()", "e"},
        {"", "e"},
        {"(", "e"},
        {"mi_getmaterial(\"Air\")", ""},
        {"mi_getmaterial(\"Air\")", ""},
        {"mi_getmaterial(\"NoSuchSteel\")", "e"},
        {"mi_getmaterial(\"air\")", "e"},
        {"mi_addblocklabel(0.5,0.5)", ""},
        {"mi_selectlabel(0,0)", ""},
        {"mi_setblockprop(\"A\"B\",1,0,\"\",0,0,0)", "e"},
        {"mi_setblockprop(\"Air\",1,0,\"<None>\",0,0)", "e"},
        {"mi_setblockprop(\"Air\",1,0,\"<None>\",0,0,0)", ""},
        {"mi_setblockprop(\"Air\tx\",1,0,\"\",0,0,0)", "e"},
        {"mi_setblockprop(\"Air\x01\",1,0,\"\",0,0,0)", "e"},
        {"mi_addcircprop(\"Phase A\",0,1)", ""},
        {"mi_modifycircprop(\"Phase A\",1,(1.5+-2*I))", ""},
        {"mi_modifycircprop(\"Phase A\",1,-0.5+-0.8660254037844387*I)", ""},
        {"mi_modifycircprop(\"Phase A\",1,3-4*I)", ""},
        {"mi_modifycircprop(\"Phase A\",1,\"x\")", "e"},
        {"mi_modifycircprop(\"Nope\",1,0)", "e"},
        {"mi_modifycircprop(\"Phase A\",7,0)", "e"},
        {"mi_addcircprop(\"X\",0,5)", "e"},
        {"mi_deletecircuit(\"Nope\")", "e"},
        {"mi_modifymaterial(\"Nope\",5,0)", "e"},
        {"mi_modifymaterial(\"Air\",5,30.1)", ""},
        {"mi_modifymaterial(\"Air\",14,0)", "e"},
        {"mi_addbhpoint(\"Nope\",1,100)", "e"},
        {"mi_probdef(0,\"millimeters\",\"planar\",1e-08,100,30)", ""},
        {"mi_probdef(2.5,\"millimeters\",\"planar\",1e-08,100,30,0)", ""},
        {"mi_probdef(0,\"inches\",\"planar\",1e-08,100,30)", "e"},
        {"mi_probdef(0,\"millimeters\",\"axi\",1e-08,100,30)", "e"},
        {"mi_probdef(0,\"millimeters\",\"planar\",1e-08,100)", "e"},
        {"mi_smartmesh(0)", ""},
        {"mi_setprevious(\"/tmp/none/temp_IM_rated.ans\",2)", ""},
        {"mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)", ""},
        {"mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)", ""},
        {"mi_modifyboundprop(\"SlidingBand\",10,594)", ""},
        {"mi_modifyboundprop(\"Nope\",10,1)", "e"},
        {"mi_addboundprop(\"X\",0,0,0,0,0,0,0,0,9,0,0)", "e"},
        {"open(\"/no/such/file.fem\")", "e"},
        {"open(\"/tmp\")", "e"},
        {"setcurrentdirectory(\"/no/such/folder\")", "e"},
        {"main_restore()", ""},
        {"main_resize(800,600)", ""},
        {"main_resize(0,600)", "e"},
        {"mi_zoomnatural()", ""},
        {"mi_clearselected()", ""},
        {"mi_copyrotate(0,0,90,1e9)", "e"},
        {"mi_addnode(1e10,0)", "e"},
        {"mi_addnode(1,\t2)", "e"},
        {"mi_addnode(1,2)\r", "e"},
    };
    run_table(s, cases);
    // Still alive and answering after every error.
    EXPECT_EQ(s.execute("mi_addnode(3,3)"), "");
}

TEST(Commands, ErrorRepliesNameTheCommand) {
    fem::Session s;
    s.execute("newdocument(0)");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // reply starts with this prefix; the wording after it is left open.
    EXPECT_EQ(s.execute("mi_addnode(1,nan)").rfind("error: mi_addnode:", 0), 0u);
    EXPECT_EQ(s.execute("mi_getmaterial(\"NoSuchSteel\")").rfind("error: mi_getmaterial:", 0), 0u);
    EXPECT_EQ(s.execute("frobnicate(1)"), "error: frobnicate: unknown command");
}

TEST(Commands, RedefinedCircuitReplacesTheOldOneWithAWarning) {
    fem::Session s;
    std::vector<std::string> warnings;
    // The sink receives a string_view, so the text is copied into an owned string that stays valid
    // after the call. The lambda holds the vector by reference, so the vector has to outlive the
    // commands run below.
    s.set_warning_sink([&](std::string_view w) { warnings.emplace_back(w); });
    s.execute("newdocument(0)");
    EXPECT_EQ(s.execute("mi_addcircprop(\"Bar_3\",0,1)"), "");
    EXPECT_TRUE(warnings.empty());
    // Redefining still counts as success: the reply is empty and the warning arrives only through
    // the sink.
    EXPECT_EQ(s.execute("mi_addcircprop(\"Bar_3\",(2+1*I),1)"), "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("[fem] warning: ", 0), 0u);
    EXPECT_NE(warnings[0].find("Bar_3"), std::string::npos);
    // One circuit after two additions shows replacement rather than appending, and the count is
    // asserted before index 0 is read. The text (2+1*I) must arrive as real part 2 and imaginary
    // part 1.
    ASSERT_EQ(s.document().circuits.size(), 1u);
    EXPECT_EQ(s.document().circuits[0].current, std::complex<double>(2, 1));
}

TEST(Commands, SessionsAreIndependent) {
    fem::Session a, b;
    EXPECT_EQ(a.execute("newdocument(0)"), "");
    EXPECT_EQ(a.execute("mi_addnode(0,0)"), "");
    EXPECT_EQ(b.execute("mi_addnode(0,0)")[0], 'e');  // b has no document
}

}  // namespace
