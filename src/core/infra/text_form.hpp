#pragma once
// Text forms of values, shared by console lines, user messages and the JSON writer.
//
//   format_real(x)     shortest round-trip digits; fixed with at least one digit after the
//                      point when 1e-4 <= |x| < 1e16 ("0.0001", "7650.0", "-0.0"), else
//                      exponent with sign and two or more digits ("1e-05", "1e+16");
//                      "nan", "inf", "-inf" for the non-finite values.
//   plain_form(v)      a value's ordinary text form: integers in digits, reals by
//                      format_real, "None", "True"/"False", texts as they are; lists and
//                      maps in their quoted form.
//   quoted_form(v)     texts quoted by quote_text, lists "[a, b]", maps "{'k': v}", other
//                      values as plain_form.
//   quote_text(s)      s between single quotes (double quotes when s holds a single quote
//                      and no double quote), backslash and the chosen quote escaped,
//                      \n \r \t, other control characters as \xNN.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace infra {

std::string format_real(double x);
std::string plain_form(const Json& value);
std::string quoted_form(const Json& value);
std::string quote_text(std::string_view text);

}  // namespace infra
