/*
 * Drives the print filter and the run log through real C streams and compares the exact bytes that
 * come out. Most checks send values through the installed printer into a temporary file and read
 * it back; others use captured stdout, a stream that fails on purpose, or a pipe shared by two
 * threads. Whether chatter is dropped depends on the process-wide VELDARO_DEBUG variable, so the
 * tests pin it with a scoped guard before printing and the guard restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "core/infra/simlog.hpp"

namespace {

using simlog::PrintOptions;
using simlog::PrintValues;

// Sets or unsets VELDARO_DEBUG for one scope.
class DebugSwitch {
public:
    explicit DebugSwitch(std::optional<std::string> value) {
        // Copied into a string because the following set() may invalidate the pointer from getenv.
        // If the variable was unset, old_ stays empty and the destructor unsets it again, so unset
        // and "" remain distinct.
        if (const char* old = std::getenv("VELDARO_DEBUG")) old_ = old;
        set(value);
    }
    ~DebugSwitch() { set(old_); }
    static void set(const std::optional<std::string>& v) {
        if (v) ::setenv("VELDARO_DEBUG", v->c_str(), 1);
        else ::unsetenv("VELDARO_DEBUG");
    }

private:
    std::optional<std::string> old_;
};

// Takes ownership of the stream and closes it, which also deletes a tmpfile. The flush and rewind
// are required between writing and reading the same stream.
std::string read_back(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    std::fclose(f);
    return out;
}

// What an engine's filtered print writes for one call.
std::string filtered(const PrintValues& values, PrintOptions options = {}) {
    static const simlog::Printer print = simlog::install_print_filter();
    std::FILE* f = std::tmpfile();
    // options is a by-value copy, so redirecting it leaves the caller's table row untouched.
    options.file = f;
    print(values, options);
    return read_back(f);
}

TEST(PrintFilter, DecisionTableWithTheSwitchOff) {
    DebugSwitch off(std::nullopt);
    struct Case {
        PrintValues values;
        PrintOptions options;
        std::string written;
    };
    // An empty `written` means that not even the line end comes out, whereas a call with no values
    // still prints "\n".
    const std::vector<Case> cases = {
        // shown: a problem word beats a hidden phrase
        {{"[1ph Stage4] Skipped — rotor curves or Xm unavailable."}, {},
         "[1ph Stage4] Skipped — rotor curves or Xm unavailable.\n"},
        {{"[CoreLoss NL] Mesh sampling failed at step 3"}, {}, "[CoreLoss NL] Mesh sampling failed at step 3\n"},
        // shown: a key result beats a hidden phrase
        {{"[IronLoss] Core loss NL =", 12.5, "W"}, {}, "[IronLoss] Core loss NL = 12.5 W\n"},
        {{}, {}, "\n"},
        {{"Torque", 3, 2.5, true, nullptr}, {.sep = ", "}, "Torque, 3, 2.5, True, None\n"},
        {{"Peak Η efficiency 96 %"}, {}, "Peak Η efficiency 96 %\n"},  // Greek capital eta lower-cased
        // dropped
        {{"Result file written successfully."}, {}, ""},
        {{"Back-EMF simulation NOT enabled"}, {}, ""},
        {{"  Saved -> x.json"}, {}, ""},
        {{"λ_slot =", 0.25}, {}, ""},
        {{"Stator: 1200 elements", "(group 2)"}, {.sep = ""}, ""},
        {{"Result file written"}, {.end = ""}, ""},
        {{"plain line"}, {.end = ""}, "plain line"},
    };
    for (const auto& c : cases) EXPECT_EQ(filtered(c.values, c.options), c.written) << c.values.size();
}

TEST(PrintFilter, TheSwitchIsReadAtEveryCall) {
    const PrintValues chatter = {"Result file written successfully."};
    // Case and surrounding whitespace are ignored, so "TRUE" and "\ton\n" switch it on, while "2",
    // "y" and "enabled" do not.
    const std::map<std::optional<std::string>, bool> table = {
        {std::nullopt, false}, {"", false}, {"2", false},   {"y", false},   {"enabled", false},
        {"1", true},           {"TRUE", true}, {"yes", true}, {" on ", true}, {"\ton\n", true},
    };
    for (const auto& [value, on] : table) {
        DebugSwitch sw(value);
        EXPECT_EQ(simlog::debug_enabled(), on) << value.value_or("(unset)");
        EXPECT_EQ(filtered(chatter), on ? "Result file written successfully.\n" : "") << value.value_or("(unset)");
    }
}

TEST(RunLog, LevelsWriteOneUnfilteredLineToTheConsole) {
    DebugSwitch off(std::nullopt);
    testing::internal::CaptureStdout();
    simlog::stage("Back-EMF simulation");
    simlog::stage();
    simlog::warn();
    simlog::error("no mesh");
    // The filter drops a similar phrase, but the run log must print it even with the switch off.
    simlog::info("Result file written");
    simlog::info(7650.0);
    simlog::debug("hidden while off");
    {
        DebugSwitch on("on");
        simlog::debug("shown while on");
    }
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n=== Back-EMF simulation ===\n\n===  ===\n[warning] \n[error] no mesh\nResult file written\n7650.0\n"
              "shown while on\n");
}

// A stream whose first `failures` writes fail.
struct Flaky {
    // Drops by one per failed write, so it also counts attempts: 100 down to 98 is two.
    int failures;
    std::string written;
};
// The stream keeps the address of state, so state must outlive it.
std::FILE* flaky_stream(Flaky& state) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* buf, std::size_t size) -> ssize_t {
        auto* s = static_cast<Flaky*>(cookie);
        if (s->failures > 0) {
            --s->failures;
            return 0;  // the cookie protocol for a failed write
        }
        s->written.append(buf, size);
        return static_cast<ssize_t>(size);
    };
    std::FILE* f = ::fopencookie(&state, "w", io);
    // Without buffering, a failure shows up inside the print call instead of at a later flush or
    // fclose.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

TEST(PrintFilter, AFailedWriteIsRetriedOnceUnfilteredAndNeverRaises) {
    DebugSwitch off(std::nullopt);
    const simlog::Printer print = simlog::install_print_filter();
    Flaky once{1, {}};
    std::FILE* f = flaky_stream(once);
    EXPECT_NO_THROW(print({"Torque", 1.5}, {.file = f}));
    std::fclose(f);
    EXPECT_EQ(once.written, "Torque 1.5\n");

    Flaky always{100, {}};
    f = flaky_stream(always);
    EXPECT_NO_THROW(print({"Torque"}, {.file = f}));
    EXPECT_EQ(always.failures, 98);  // two attempts, then quiet
    // 98 failures are still left, so the unfiltered printer fails too, and it reports the error by
    // throwing.
    EXPECT_THROW(simlog::_real_print({"Torque"}, {.file = f}), std::runtime_error);
    std::fclose(f);
}

TEST(PrintFilter, LinesOfTwoThreadsArriveWhole) {
    DebugSwitch off(std::nullopt);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* w = ::fdopen(fds[1], "w");
    std::string received;
    // The reader must run alongside the writers: 20000 lines of over 60 characters exceed a usual
    // pipe buffer, and the writers would block.
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
    });
    const simlog::Printer print = simlog::install_print_filter();
    auto writer = [&](const std::string& tag) {
        for (int i = 0; i < 10000; ++i) print({tag, i, "torque", 1.25 * i, std::string(60, tag[0])}, {.file = w});
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    // Closing the only write end lets read() return 0; joining the reader first would hang.
    std::fclose(w);
    reader.join();
    ::close(fds[0]);

    std::istringstream lines(received);
    std::string line;
    int count[2] = {0, 0};
    int broken = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag, word, fill;
        int i = -1;
        double t = 0;
        in >> tag >> i >> word >> t >> fill;
        // Multiples of 1.25 in this range are exact in binary, so != is sound: i = 3 must give
        // 3.75. The 60 repeated tag letters expose text spliced in from the other thread, and
        // eof() rejects anything after them.
        if ((tag != "A" && tag != "B") || word != "torque" || t != 1.25 * i || fill != std::string(60, tag[0]) ||
            !in.eof()) {
            ++broken;
            continue;
        }
        // The comparison serves as index: A counts in 0, B in 1. Interleaving order is free; only
        // whole lines and totals matter.
        ++count[tag == "B"];
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(count[0], 10000);
    EXPECT_EQ(count[1], 10000);
}

}  // namespace
