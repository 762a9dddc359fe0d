#include "pool_test_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/infra/femm/client.hpp"
#include "core/infra/pool/frame.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/scratch.hpp"
#include "core/infra/run_control.hpp"

namespace fs = std::filesystem;

namespace pooltest {

int g_marker = 1;

namespace {

// A round copper coil inside a circle of air with A = 0 on its rim, meshed at `mesh` mm and
// solved in this process's engine: a solve whose length the mesh sets.
Json solve_coil(double mesh) {
    const auto start = std::chrono::steady_clock::now();
    femm::openfemm(1, pool::make_task_folder("femm_slice_"));
    femm::newdocument(0);
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, 10, 30);
    const double outer = 20, inner = 5;
    for (double r : {outer, inner}) {
        femm::mi_drawarc(r, 0, -r, 0, 180, 1);
        femm::mi_drawarc(-r, 0, r, 0, 180, 1);
    }
    // mu_x, mu_y, Hc, J, conductivity, lamination thickness, hysteresis angle, fill, lamination
    // kind, hysteresis angles x and y, strands, wire diameter.
    femm::mi_addmaterial("Air", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Cu", {1, 1, 0, 0, 58, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addcircprop("I", 10.0, 1.0);
    femm::mi_addboundprop("A0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        double x;
        const char* material;
        const char* circuit;
        double turns;
    } labels[] = {{0.5 * (outer + inner), "Air", "", 0}, {0, "Cu", "I", 100}};
    for (const auto& l : labels) {
        femm::mi_addblocklabel(l.x, 0);
        femm::mi_selectlabel(l.x, 0);
        femm::mi_setblockprop(l.material, 0, mesh, l.circuit, 0, 0, l.turns);
        femm::mi_clearselected();
    }
    for (double y : {outer, -outer}) {
        femm::mi_selectarcsegment(0, y);
        femm::mi_setarcsegmentprop(1, "A0", 0, 0);
        femm::mi_clearselected();
    }
    femm::mi_saveas("coil.fem");
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    const double a = femm::mo_geta(0, 0);
    femm::closefemm();
    return Json{{"pid", ::getpid()},
                {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()},
                {"a", a}};
}

// spec["do"]: "sleep" {ms} → {pid, ms}; "throw" {message}; "abort"; "sim_abort";
// "echo" → spec; "marker" → g_marker; "env" {name} → its value or false; "fds" → open
// descriptors above 2; "pgid" → process group; "big" {bytes} → a text that long;
// "solver": opens and closes a hidden solver connection; "hang" {dir}: makes a
// "femm_slice_" folder, writes "<pid> <folder>" to <dir>/<pid>, then sleeps an hour;
// "freeze": stops its own process (SIGSTOP), heartbeat and all; "send" {body}: writes a
// frame of the body's bytes (a binary) on the channel itself, then gives {pid}; "throw" with
// {bytes} instead of {message} throws a message of that many 'x'; "huge" {bytes}: writes a
// frame of that many bytes that are not CBOR, in pieces, then gives {pid}; "spin" {ms}:
// keeps its thread busy that long, then gives {pid};
// "solve" {mesh, at_least_s}: meshes and solves a coil in air (mesh size in mm) in the engine,
// again on finer meshes until at_least_s (default 0) have passed, giving {pid, seconds, a}. With {"once": dir} the action happens on the first run only (a marker
// in dir remembers it); later runs give {pid}.
Json act_task(const Json& spec) {
    const std::string what = spec.at("do").get<std::string>();
    if (spec.contains("once")) {
        const fs::path marker = fs::path(spec.at("once").get<std::string>()) / "ran";
        if (fs::exists(marker)) return Json{{"pid", ::getpid()}};
        std::ofstream(marker) << ::getpid();
    }
    if (what == "freeze") {
        ::kill(::getpid(), SIGSTOP);
        return Json{{"pid", ::getpid()}};
    }
    if (what == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(spec.value("ms", 0)));
        return Json{{"pid", ::getpid()}, {"ms", spec.value("ms", 0)}};
    }
    if (what == "throw") {
        if (spec.contains("bytes")) throw std::runtime_error(std::string(spec.at("bytes").get<std::size_t>(), 'x'));
        throw std::runtime_error(spec.at("message").get<std::string>());
    }
    if (what == "huge") {
        const std::size_t n = spec.at("bytes").get<std::size_t>();
        std::string piece(4, '\0');
        for (int i = 0; i < 4; ++i) piece[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
        piece.append(4000 - 4, '\xff');  // a CBOR "break" with nothing open
        pool::write_frame(3, piece);
        const std::string rest(65536, '\xff');
        for (std::size_t sent = piece.size() - 4; sent < n; sent += rest.size())
            pool::write_frame(3, rest.substr(0, std::min(rest.size(), n - sent)));
        return Json{{"pid", ::getpid()}};
    }
    if (what == "spin") {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.at("ms").get<int>());
        volatile unsigned long long x = 0;
        while (std::chrono::steady_clock::now() < end) x = x + 1;
        return Json{{"pid", ::getpid()}};
    }
    if (what == "solve") {
        // Solves finer and finer meshes (each a new model, so each a real solve) until the task
        // has lasted {at_least_s}, so a case that needs a long solve has one on any machine.
        const auto start = std::chrono::steady_clock::now();
        const double at_least = spec.value("at_least_s", 0.0);
        double mesh = spec.at("mesh").get<double>();
        Json solved = solve_coil(mesh);
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < at_least)
            solved = solve_coil(mesh *= 0.9);
        solved["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return solved;
    }
    if (what == "abort") {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::abort();
    }
    if (what == "sim_abort") throw infra::SimulationAborted();
    if (what == "echo") return spec;
    if (what == "marker") return g_marker;
    if (what == "env") {
        const char* v = std::getenv(spec.at("name").get<std::string>().c_str());
        return v != nullptr ? Json(v) : Json(false);
    }
    if (what == "fds") {  // open descriptors above 2
        Json fds = Json::array();
        for (int fd = 3; fd < 4096; ++fd)
            if (::fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
        return fds;
    }
    if (what == "pgid") return static_cast<long long>(::getpgid(0));
    if (what == "solver") {  // a hidden connection of this process's own
        femm::openfemm(1, pool::make_task_folder("femm_slice_"));
        femm::closefemm();
        return true;
    }
    if (what == "send") {
        const auto& body = spec.at("body").get_binary();
        std::string frame(4, '\0');
        for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((body.size() >> (24 - 8 * i)) & 0xff);
        frame.append(body.begin(), body.end());
        pool::write_frame(3, frame);
        return Json{{"pid", ::getpid()}};
    }
    if (what == "big") return std::string(spec.at("bytes").get<std::size_t>(), 'x');
    if (what == "hang") {
        const std::string folder = pool::make_task_folder("femm_slice_");
        const fs::path dir = spec.at("dir").get<std::string>();
        const std::string name = std::to_string(::getpid());
        {
            std::ofstream(dir / (name + ".tmp")) << ::getpid() << ' ' << folder << '\n';
        }
        fs::rename(dir / (name + ".tmp"), dir / name);
        std::this_thread::sleep_for(std::chrono::hours(1));
        return nullptr;
    }
    throw std::invalid_argument("act: unknown action " + what);
}

std::vector<std::pair<pid_t, std::string>> hang_records(const fs::path& dir) {
    std::vector<std::pair<pid_t, std::string>> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".tmp") continue;
        std::ifstream in(e.path());
        pid_t pid = 0;
        std::string folder;
        if (in >> pid >> folder) out.emplace_back(pid, folder);
    }
    return out;
}

}  // namespace

void register_test_tasks() { pool::register_pool_task("qvl_test_act", &act_task); }

pool::TaskRef act() { return pool::pool_task("qvl_test_act"); }

Json sleep_pid(int ms) { return Json{{"do", "sleep"}, {"ms", ms}}; }

Json hang(const fs::path& dir) { return Json{{"do", "hang"}, {"dir", dir.string()}}; }

int run_orphan_child(const std::string& dir) {
    std::vector<Json> specs(2, hang(dir));
    pool::run_parallel(act(), specs, 2);
    return 0;  // not reached: the test kills this process
}

int run_fake_worker(const std::string& mode) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pool::write_frame(3, pool::encode_frame(Json{{"kind", "hello"}, {"pid", ::getpid()}}));
    Json run;
    if (!pool::read_frame(3, run)) return 0;
    if (mode == "flood") {
        const std::string beat = pool::encode_frame(Json{{"kind", "beat"}});
        std::string block;
        while (block.size() + beat.size() <= (std::size_t{1} << 20)) block += beat;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < end) pool::write_frame(3, block);
        pool::write_frame(3, pool::encode_frame(Json{{"kind", "reply"}, {"task", run.value("task", Json())},
                                                     {"status", "error"}, {"result", nullptr},
                                                     {"message", "the flood ended"}}));
    }
    for (Json next; pool::read_frame(3, next);) {
    }
    return 0;
}

std::set<pid_t> live_children() {
    std::set<pid_t> out;
    const std::string self = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) out.insert(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

bool pid_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH && !fs::exists("/proc/" + std::to_string(pid));
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

fs::path fresh_dir(const std::string& name) {
    fs::path d = fs::path(testing::TempDir()) / ("qvl_pooltest_" + std::to_string(::getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::vector<pid_t> hang_pids(const fs::path& dir) {
    std::vector<pid_t> out;
    for (const auto& [pid, folder] : hang_records(dir)) out.push_back(pid);
    return out;
}

std::vector<std::string> hang_folders(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& [pid, folder] : hang_records(dir)) out.push_back(folder);
    return out;
}

}  // namespace pooltest
