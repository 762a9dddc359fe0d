#include "fem/session.hpp"

#include <cctype>

namespace fem {

Session::Session() = default;
Session::~Session() = default;

std::string Session::execute(std::string_view command) {
    std::size_t i = 0;
    while (i < command.size() && std::isspace(static_cast<unsigned char>(command[i]))) ++i;
    std::size_t start = i;
    while (i < command.size() && (std::isalnum(static_cast<unsigned char>(command[i])) || command[i] == '_')) ++i;
    std::string name(command.substr(start, i - start));
    if (name.empty()) return "error: malformed command";
    return "error: " + name + ": unknown command";
}

}  // namespace fem
