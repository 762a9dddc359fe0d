#pragma once
// The handler of errors nothing else caught: one ERROR record "Uncaught exception:" with
// the trace on the "uncaught" logger, and the same report on the error stream.
#include <boost/stacktrace/stacktrace_fwd.hpp>
#include <exception>
#include <string>
#include <utility>

// The report: a heading, the stack frames, then "<type>: <what()>".
std::string format_trace(const std::string& exc_type, const std::string& what,
                         const boost::stacktrace::stacktrace& tb);

void _log_uncaught(const std::string& exc_type, const std::string& what,
                   const boost::stacktrace::stacktrace& tb);

// Inside a catch block: the type name and what() of the exception being handled.
std::pair<std::string, std::string> describe_current();

// Inside a catch block: reports the exception being handled, with the stack from here.
void log_current_exception();

// Routes errors that escape a thread to the handler, then ends the process with status 1.
void install_terminate_handler();
