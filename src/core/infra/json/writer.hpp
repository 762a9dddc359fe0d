#pragma once
// write_json(value, indent): the layout every JSON file of the system is written in.
//
// One member or element per line, indented `indent` blanks per level (2 or 4 in use);
// "," ends a line that has a following sibling; ": " between key and value; {} and []
// for empty containers on their key's line; insertion order; LF; no final newline.
// Pure ASCII: \" \\ \b \f \n \r \t, every other character outside U+0020..U+007E as
// \u + four lower-case hex digits (surrogate pairs above U+FFFF), "/" unescaped.
// Integers in decimal, reals by format_real, non-finite reals as NaN, Infinity, -Infinity.
// Throws std::invalid_argument for a text that is not UTF-8 or a binary value.
#include <string>

#include "core/infra/json/json.hpp"

namespace infra {

std::string write_json(const Json& value, int indent);

}  // namespace infra
