/*
 * Checks that a bad command comes back as an error reply, both from a session called directly and
 * from the femrun program run through a shell, while a missing script makes the program itself
 * fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fem/session.hpp"
#include "support/checkout_paths.hpp"

TEST(Session, UnknownCommandIsAnErrorReplyAndSessionGoesOn) {
    fem::Session s;
    for (const char* text : {"no_such_command()", "bogus(1,2)", "", "   ("}) {
        std::string reply = s.execute(text);
        ASSERT_FALSE(reply.empty()) << text;
        EXPECT_EQ(reply[0], 'e') << text;
    }
}

namespace {
std::string run_femrun(const std::string& args, int* status) {
    std::string cmd = checkout::program("femrun").string() + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // A failed popen ends up as status -1, like a child that did not exit normally.
    int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}
}  // namespace

TEST(Femrun, PrintsErrorReplyForUnknownCommandAndFailsOnMissingFile) {
    std::string path = testing::TempDir() + "femrun_unknown.txt";
    // The temporary stream closes at the end of this statement, so the script is written before
    // femrun starts.
    std::ofstream(path) << "# comment\nfrobnicate(1)\n";
    int status = -1;
    std::string out = run_femrun(path, &status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 'e');

    out = run_femrun(testing::TempDir() + "does_not_exist.txt", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
}
