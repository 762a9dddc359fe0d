/*
 * Checks that one exception report reaches both the log sink and the error stream, and that the
 * stream still gets it when the log level drops the record.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/shell/uncaught.hpp"
#include "core/infra/log.hpp"

namespace {
struct CapturingSink : infra::LogSink {
    std::string text;
    void write(std::string_view line) override { text += line; }
};
}  // namespace

TEST(UncaughtHandler, OneErrorRecordAndTheSameReportOnTheErrorStream) {
    auto sink = std::make_shared<CapturingSink>();
    infra::set_log_sinks({sink});
    infra::set_log_level(infra::LogLevel::Info);
    std::ostringstream err;
    // Must be put back before err is destroyed, or cerr would keep a dangling buffer.
    auto* saved = std::cerr.rdbuf(err.rdbuf());
    try {
        throw std::invalid_argument("bad value");
    } catch (...) {
        log_current_exception();
    }
    std::cerr.rdbuf(saved);

    const std::string& log = sink->text;
    EXPECT_EQ(log.find(" - ERROR - Uncaught exception:\nStack trace"), 23u) << log;
    // 34 is the length of the expected tail: 1 + 21 + 2 + 9 + 1 characters, newlines included.
    EXPECT_EQ(log.substr(log.size() - 34), "\nstd::invalid_argument: bad value\n");
    const std::string report = log.substr(log.find('\n') + 1);
    EXPECT_EQ(err.str(), report);

    // At level CRITICAL the record is dropped and only the report remains.
    sink->text.clear();
    infra::set_log_level(infra::LogLevel::Critical);
    // The buffer still holds the first report, so the check below searches for the int line.
    saved = std::cerr.rdbuf(err.rdbuf());
    try {
        throw 42;
    } catch (...) {
        log_current_exception();
    }
    std::cerr.rdbuf(saved);
    EXPECT_TRUE(sink->text.empty());
    EXPECT_NE(err.str().find("\nint: \n"), std::string::npos) << err.str();
    infra::set_log_sinks({});
}
