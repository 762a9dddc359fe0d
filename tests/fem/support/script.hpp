#pragma once
// Runs a script of command texts (one per line, '#' comments) through a session and
// fails the test on the first error reply.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "fem/session.hpp"

namespace fem_test {

inline void run_script(fem::Session& s, std::string_view script) {
    std::istringstream in{std::string(script)};
    std::string line;
    while (std::getline(in, line)) {
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string reply = s.execute(line);
        ASSERT_TRUE(reply.empty() || reply[0] != 'e') << line << " -> " << reply;
    }
}

inline bool is_error(const std::string& reply) { return !reply.empty() && reply[0] == 'e'; }

}  // namespace fem_test
