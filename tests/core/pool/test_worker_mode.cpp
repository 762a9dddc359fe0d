// The real program started as a pool worker: it must serve the channel and nothing
// else, whatever the desktop around it looks like.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/infra/pool/frame.hpp"
#include "pool_test_support.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;
using namespace pooltest;

namespace {

const std::string kQuorvel = checkout::program("quorvel").string();

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Started {
    pid_t pid = -1;
    int fd = -1;  // our end of the channel, or -1
};

// Starts quorvel with `args`, no display, an empty HOME and stdout/stderr into files.
Started start_quorvel(const std::vector<std::string>& args, bool with_channel, const fs::path& dir) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=", "APPDATA="})
            if (v.rfind(drop, 0) == 0) goto skip;
        env.push_back(v);
    skip:;
    }
    fs::create_directories(dir / "home");
    env.push_back("HOME=" + (dir / "home").string());

    Started s;
    int sv[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (with_channel) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        posix_spawn_file_actions_adddup2(&fa, sv[1], 3);
    }
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclosefrom_np(&fa, with_channel ? 4 : 3);

    std::vector<std::string> argv_s = {kQuorvel};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&s.pid, kQuorvel.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    if (with_channel) {
        ::close(sv[1]);
        s.fd = sv[0];
    }
    return s;
}

// Exit status within the limit, or -1 after killing it.
int wait_exit(pid_t pid, std::chrono::seconds limit) {
    int status = 0;
    const bool done = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!done) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The next frame that is not a heartbeat.
bool read_message(int fd, Json& out) {
    do {
        if (!pool::read_frame(fd, out)) return false;
    } while (out.value("kind", "") == "beat");
    return true;
}

std::size_t entries_below(const fs::path& p) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(p); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
}

}  // namespace

TEST(WorkerMode, ServesTheChannelAndNothingElse) {
    ASSERT_TRUE(fs::exists(kQuorvel)) << "build the quorvel target first";
    const fs::path dir = fresh_dir("worker_mode");
    Started s = start_quorvel({"--pool-worker", std::to_string(::getpid())}, true, dir);
    ASSERT_GE(s.fd, 0);

    Json hello;
    ASSERT_TRUE(pool::read_frame(s.fd, hello));
    EXPECT_EQ(hello, (Json{{"kind", "hello"}, {"pid", s.pid}}));
    // Idle, it still shows it is alive, and the work its main thread has done so far.
    Json beat;
    ASSERT_TRUE(pool::read_frame(s.fd, beat));
    EXPECT_EQ(beat.value("kind", ""), "beat");
    ASSERT_TRUE(beat.contains("work") && beat["work"].is_number_integer()) << beat;
    EXPECT_GT(beat["work"].get<long long>(), 0);

    pool::write_frame(s.fd, pool::encode_frame(Json{{"kind", "run"}, {"task", 0}, {"fn", "nope"}, {"spec", {}}}));
    Json reply;
    ASSERT_TRUE(read_message(s.fd, reply));
    EXPECT_EQ(reply["task"], 0);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_EQ(reply["message"], "unknown task function: nope");
    EXPECT_TRUE(reply["result"].is_null());

    // The program's own tasks are known to its workers: this one fails on its spec.
    pool::write_frame(s.fd, pool::encode_frame(Json{{"kind", "run"}, {"task", 1}, {"fn", "_skew_slice_worker"},
                                                    {"spec", Json::object()}}));
    ASSERT_TRUE(read_message(s.fd, reply));
    EXPECT_EQ(reply["status"], "error");
    EXPECT_EQ(reply["message"].get<std::string>().find("unknown task function"), std::string::npos) << reply;

    ::shutdown(s.fd, SHUT_WR);
    EXPECT_EQ(wait_exit(s.pid, std::chrono::seconds(30)), 0);
    ::close(s.fd);
    EXPECT_EQ(slurp(dir / "stdout"), "");  // no banner
    EXPECT_EQ(slurp(dir / "stderr"), "");
    EXPECT_EQ(entries_below(dir / "home"), 0u);  // no per-user folder, no software_logs.txt
}

TEST(WorkerMode, RefusesToRunWithoutItsParentOrChannel) {
    ASSERT_TRUE(fs::exists(kQuorvel)) << "build the quorvel target first";
    const fs::path dir = fresh_dir("worker_refuses");

    // Pid 1 is not its parent: it leaves before saying hello.
    Started wrong = start_quorvel({"--pool-worker", "1"}, true, dir);
    EXPECT_EQ(wait_exit(wrong.pid, std::chrono::seconds(30)), 1);
    Json nothing;
    EXPECT_FALSE(pool::read_frame(wrong.fd, nothing));
    ::close(wrong.fd);
    EXPECT_EQ(entries_below(dir / "home"), 0u);

    // Started by hand: no channel on descriptor 3.
    Started bare = start_quorvel({"--pool-worker", std::to_string(::getpid())}, false, dir);
    EXPECT_EQ(wait_exit(bare.pid, std::chrono::seconds(30)), 2);
    const std::string err = slurp(dir / "stderr");
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
    EXPECT_EQ(slurp(dir / "stdout"), "");
    EXPECT_EQ(entries_below(dir / "home"), 0u);
}
