#pragma once
// Numbers as text for everything the engine reads or writes: replies, messages, pictures.
// Built on std::to_chars/from_chars, so the text never depends on the process locale
// (the application runs under the user's, where printf would write "1,5").
#include <string>
#include <string_view>

namespace fem::text {

std::string shortest(double v);              // shortest round-trip form, "-0" written as "0"
std::string fixed(double v, int decimals);   // as printf "%.*f"
std::string scientific(double v, int decimals);  // as printf "%.*e"
std::string general(double v, int digits);   // as printf "%.*g"
std::string point(double x, double y);       // "(x, y)" with 10 significant digits

// The whole of `s` as a number in C form; false when it is not one.
bool parse(std::string_view s, double& out);

}  // namespace fem::text
