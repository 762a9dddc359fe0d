// Error replies to commands holding a huge token quote its start and length only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fem/session.hpp"
#include "fem/text/excerpt.hpp"

namespace {

// Commands carrying tokens of 100,000 bytes or more are run through a session, and the error
// replies must quote only a short start of the token followed by its full length. One test
// compares whole replies across several commands, another bounds a message built from a name
// stored in the model, and the last calls fem::text::excerpt directly to fix where the cut falls.
// start_of builds the expected beginnings and also keeps the failure labels short.
std::string start_of(const std::string& s, std::size_t n = 80) { return s.substr(0, n); }

}  // namespace

TEST(LongTokens, ErrorRepliesQuoteAtMostEightyBytesOfTheToken) {
    // That is 1,048,577 digits in all, far beyond the range of a double, so the reply has to be
    // the out of range error.
    const std::string digits = "1" + std::string(1 << 20, '0');  // a megabyte-long number
    const std::string name(1 << 20, 'M');
    const std::string tail = "... (" + std::to_string(name.size()) + " bytes)";
    fem::Session s;
    ASSERT_EQ(s.execute("newdocument(0)"), "");
    // The expected replies are spelled out in full. In the folder row the leading slash is part of
    // the token, so it uses one of the 80 quoted bytes: 79 letters follow it and the reported
    // length is name.size() + 1.
    const struct {
        std::string command;
        std::string reply;
    } cases[] = {
        {"mi_addnode(" + digits + ",0)",
         "error: mi_addnode: number out of range: " + start_of(digits) + "... (" + std::to_string(digits.size()) +
             " bytes)"},
        {name + "(1)", "error: " + start_of(name) + tail + ": unknown command"},
        {"mi_getmaterial(\"" + name + "\")",
         "error: mi_getmaterial: no material named \"" + start_of(name) + tail + "\" in the library"},
        {"mi_modifycircprop(\"" + name + "\",1,0)",
         "error: mi_modifycircprop: no circuit named \"" + start_of(name) + tail + "\""},
        {"mi_probdef(0,\"" + name + "\",\"planar\",1e-08,100,30)",
         "error: mi_probdef: unsupported length units \"" + start_of(name) + tail + "\""},
        {"setcurrentdirectory(\"/" + name + "\")",
         "error: setcurrentdirectory: no such folder: /" + start_of(name, 79) + "... (" +
             std::to_string(name.size() + 1) + " bytes)"},
    };
    for (const auto& c : cases) {
        const std::string reply = s.execute(c.command);
        EXPECT_EQ(reply, c.reply) << start_of(c.command);
    }
}

// A message quoting a name from the model rather than the command (a label's material that
// has since been deleted) is bounded as a whole.
TEST(LongTokens, MessagesQuotingModelNamesAreBoundedToo) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "long_tokens";
    std::filesystem::create_directories(dir);
    const std::string name(100000, 'S');
    fem::Session s;
    // The steps build a closed triangle, put a label inside it, give the label the long-named
    // material and then delete that material. The label is left naming something that is gone,
    // which mi_analyze must report. Each step has to succeed, or the final error could have
    // another cause.
    for (const std::string& c :
         {std::string("newdocument(0)"), "mi_addmaterial(\"" + name + "\",1,1,0,0,0,0,0,1,0,0,0,0,0)",
          std::string("mi_addsegment(0,0,1,0)"), std::string("mi_addsegment(1,0,0,1)"),
          std::string("mi_addsegment(0,1,0,0)"), std::string("mi_addblocklabel(0.25,0.25)"),
          std::string("mi_selectlabel(0.25,0.25)"), "mi_setblockprop(\"" + name + "\",1,0,\"\",0,0,0)",
          "mi_deletematerial(\"" + name + "\")", "mi_saveas(\"" + (dir / "m.fem").string() + "\")"})
        ASSERT_EQ(s.execute(c), "") << start_of(c);
    const std::string reply = s.execute("mi_analyze()");
    EXPECT_EQ(reply.rfind("error: mi_analyze: material \"SSSS", 0), 0u) << start_of(reply, 200);
    // The limit applies to the whole message, not to 80 bytes per name; with a name of 100,000
    // bytes, an unshortened quote would far exceed it.
    EXPECT_LE(reply.size(), 1100u);
    EXPECT_NE(reply.find("... ("), std::string::npos);
}

// A cut never falls inside a character of several bytes.
TEST(LongTokens, ExcerptsCutBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string text;
    for (int i = 0; i < 40; ++i) text += euro;  // 120 bytes
    // A cut at byte 80 would split the 27th character, which covers bytes 79 to 81, so the excerpt
    // stops after 26 characters: 26 * 3 = 78 bytes. The length in the note is that of the full
    // text, 120.
    EXPECT_EQ(fem::text::excerpt(text), text.substr(0, 78) + "... (120 bytes)");
    EXPECT_EQ(fem::text::excerpt(text.substr(0, 78)), text.substr(0, 78));
    // The limit is inclusive: 80 bytes come back unchanged, and 81 are the first to be cut and
    // given a note.
    EXPECT_EQ(fem::text::excerpt(std::string(80, 'x')), std::string(80, 'x'));
    EXPECT_EQ(fem::text::excerpt(std::string(81, 'x')), std::string(80, 'x') + "... (81 bytes)");
}
