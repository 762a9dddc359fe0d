/*
 * Turns the exception in flight into a report with stack frames and sends it to the log and the
 * error stream. Both ways in, the terminate handler and log_current_exception, capture the stack
 * themselves, then take type and text from describe_current and pass all three to _log_uncaught.
 */
#include "app/shell/uncaught.hpp"

#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <sstream>
#include <typeinfo>

#include "core/infra/log.hpp"

namespace {

[[noreturn]] void on_terminate() {
    // The stack is not unwound yet, so the frames reach the throw site.
    const boost::stacktrace::stacktrace tb(1, static_cast<std::size_t>(-1));
    if (std::current_exception()) {
        // A throw out of a terminate handler would end in terminate again, so a failure while
        // reporting is swallowed and the exit below still happens.
        try {
            auto [type, what] = describe_current();
            _log_uncaught(type, what, tb);
        } catch (...) {
        }
    } else {
        _log_uncaught("std::terminate", "called without an active exception", tb);
    }
    // _Exit runs no destructors or atexit handlers and need not flush open streams, so buffered
    // output is pushed out first.
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

std::pair<std::string, std::string> describe_current() {
    std::string type = "unknown exception";
    // This also names types outside std::exception: throw 5 gives "int" with an empty text.
    if (const std::type_info* t = abi::__cxa_current_exception_type())
        type = boost::core::demangle(t->name());
    std::string what;
    try {
        // Rethrowing is how the text is reached; with no exception being handled this statement
        // would call std::terminate.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    return {type, what};
}


std::string format_trace(const std::string& exc_type, const std::string& what,
                         const boost::stacktrace::stacktrace& tb) {
    std::ostringstream out;
    out << "Stack trace (most recent call first):\n";
    std::size_t i = 0;
    for (const auto& frame : tb) {
        out << "  #" << i++ << ' ';
        const std::string name = frame.name();
        out << (name.empty() ? "??" : name);
        const std::string file = frame.source_file();
        if (!file.empty()) out << " at " << file << ':' << frame.source_line();
        out << '\n';
    }
    out << exc_type << ": " << what << '\n';
    return out.str();
}

void _log_uncaught(const std::string& exc_type, const std::string& what,
                   const boost::stacktrace::stacktrace& tb) {
    std::string trace = format_trace(exc_type, what, tb);
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    infra::get_logger("uncaught").error("Uncaught exception:\n" + trace);
    infra::print_error_line(trace);
}

void log_current_exception() {
    const boost::stacktrace::stacktrace tb(1, static_cast<std::size_t>(-1));  // from the caller
    auto [type, what] = describe_current();
    _log_uncaught(type, what, tb);
}

void install_terminate_handler() { std::set_terminate(on_terminate); }
