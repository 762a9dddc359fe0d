#pragma once
// Reading recorded command texts back: name(a,b,...) split into its name and arguments,
// numbers parsed, texts unquoted. For tests that check what a builder sent.
#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The number at the start of `text` (from_chars, so the same under every locale); a
// test failure when there is none. `rest` gets what follows it.
inline double leading_number(std::string_view text, std::string_view* rest = nullptr) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc()) ADD_FAILURE() << "'" << text << "' does not start with a number";
    if (rest) *rest = text.substr(static_cast<std::size_t>(res.ptr - text.data()));
    return v;
}

struct Command {
    std::string text;
    std::string name;
    std::vector<std::string> args;  // texts without their quotes

    double num(std::size_t i) const {
        if (i >= args.size()) {
            ADD_FAILURE() << text << " has no argument " << i;
            return 0;
        }
        std::string_view rest;
        const double v = leading_number(args[i], &rest);
        if (!rest.empty()) ADD_FAILURE() << text << ": argument " << i << " is no number";
        return v;
    }
};

inline Command parse_command(const std::string& text) {
    Command c{text, {}, {}};
    const auto open = text.find('(');
    c.name = text.substr(0, open);
    if (open == std::string::npos || text.size() < open + 2) return c;
    const std::string inner = text.substr(open + 1, text.size() - open - 2);
    if (inner.empty()) return c;
    std::string cur;
    bool quoted = false;
    for (char ch : inner) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            c.args.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    c.args.push_back(cur);
    return c;
}

inline std::vector<Command> parse_commands(const std::vector<std::string>& texts) {
    std::vector<Command> out;
    for (const auto& t : texts) out.push_back(parse_command(t));
    return out;
}

// The commands of that name, in order.
inline std::vector<Command> named(const std::vector<Command>& cmds, const std::string& name) {
    std::vector<Command> out;
    for (const auto& c : cmds)
        if (c.name == name) out.push_back(c);
    return out;
}

inline std::vector<std::string> names(const std::vector<Command>& cmds) {
    std::vector<std::string> out;
    for (const auto& c : cmds) out.push_back(c.name);
    return out;
}

}  // namespace test_support
