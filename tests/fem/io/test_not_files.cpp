// A solution file's name standing for no file (a pipe, a folder, a device): every command that
// reads one answers at once with an error naming the path and what stands there, instead of
// blocking on the pipe or sizing a buffer from the device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

namespace fs = std::filesystem;
using fem_test::run_script;

fs::path fresh_dir(const char* name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The reply of `command` after `setup`, asked in a child so that a read that blocks fails
// the test instead of hanging it; "blocked" when no reply came within ten seconds.
std::string reply_within_seconds(const std::function<void(fem::Session&)>& setup, const std::string& command) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        fem::Session s;
        setup(s);
        const std::string reply = s.execute(command);
        const ssize_t n = ::write(fds[1], reply.data(), reply.size());
        ::_exit(n == static_cast<ssize_t>(reply.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(fds[0]);
            return "blocked";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return out;
}

// A small magnetostatic model saved as `name` in `dir`, the session's folder.
void small_model(fem::Session& s, const fs::path& dir, const std::string& name, double frequency) {
    run_script(s, "setcurrentdirectory(\"" + dir.string() + "\")\nnewdocument(0)\n"
                  "mi_probdef(" + std::to_string(static_cast<int>(frequency)) +
                  ",\"millimeters\",\"planar\",1e-08,10,30,0)\n"
                  "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)\n"
                  "mi_addboundprop(\"A0\",0,0,0,0,0,0,0,0,0,0,0)\n"
                  "mi_addarc(10,0,-10,0,180,5)\nmi_addarc(-10,0,10,0,180,5)\n"
                  "mi_selectarcsegment(0,10)\nmi_selectarcsegment(0,-10)\n"
                  "mi_setarcsegmentprop(5,\"A0\",0,0)\nmi_clearselected()\n"
                  "mi_addblocklabel(0,0)\nmi_selectlabel(0,0)\nmi_setblockprop(\"Air\",1,0,\"\",0,0,0)\n"
                  "mi_clearselected()\nmi_saveas(\"" + name + "\")");
}

}  // namespace

TEST(NotFiles, APipeAFolderOrADeviceNamedLikeASolutionIsRefusedAtOnceNamingIt) {
    struct Stand {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* told;
    };
    const Stand stands[] = {
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is a pipe, not a file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is a device, not a file"},
    };
    struct Reader {
        const char* what;
        double frequency;  // of the model the session holds
        const char* command;
    };
    const Reader readers[] = {
        {"open", 0, "open(\"x.ans\")"},
        {"mi_loadsolution", 0, "mi_loadsolution()"},
        {"a harmonic solve's previous solution", 50, "mi_analyze(1)"},
    };
    for (const Stand& stand : stands) {
        const fs::path dir = fresh_dir("not_files");
        const fs::path ans = dir / "x.ans";
        stand.make(ans);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(stand.what) + " read by " + reader.what);
            const auto setup = [&](fem::Session& s) {
                // The model x.fem names x.ans as its solution; h.fem takes x.ans as its previous one.
                small_model(s, dir, reader.frequency > 0 ? "h.fem" : "x.fem", reader.frequency);
                if (reader.frequency > 0) run_script(s, "mi_setprevious(\"x.ans\",2)");
            };
            const std::string reply = reply_within_seconds(setup, reader.command);
            ASSERT_NE(reply, "blocked");
            EXPECT_TRUE(fem_test::is_error(reply)) << reply;
            EXPECT_NE(reply.find(ans.string() + ": " + stand.told), std::string::npos) << reply;
            EXPECT_EQ(reply.find("bad_alloc"), std::string::npos) << reply;
        }
    }
}
