#pragma once
// Strict parser of one command text: name(arg, ...). Numbers as std::from_chars reads
// them (no nan/inf), texts taken literally between double quotes (no escapes, no
// control characters), complex numbers (re+im*I), re+im*I, re-im*I.
#include <string>
#include <string_view>
#include <vector>

#include "fem/interp/command.hpp"

namespace fem::interp {

struct ParsedCommand {
    std::string name;
    std::vector<Value> args;
};

// Throws CommandError with a message (the name is filled in as far as it was read,
// so the caller can name the command in its reply).
ParsedCommand parse_command(std::string_view text, std::string* name_out = nullptr);

}  // namespace fem::interp
