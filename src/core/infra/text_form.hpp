#pragma once
// Text forms of values, shared by console lines, user messages and the JSON writer.
//
//   format_real(x)     shortest round-trip digits; fixed with at least one digit after the
//                      point when 1e-4 <= |x| < 1e16 ("0.0001", "7650.0", "-0.0"), else
//                      exponent with sign and two or more digits ("1e-05", "1e+16");
//                      "nan", "inf", "-inf" for the non-finite values.
//   format_fixed(x, n)    C's "%.nf" in the C locale, whatever the process locale.
//   format_sci(x, n)      C's "%.ne" ("1.2346e+02").
//   format_general(x, n)  C's "%.ng": exponent form when the exponent is below -4 or not
//                      below n, trailing zeros and a bare point removed; n = 0 reads as 1.
//                      All three round the exact binary value, ties to even (as glibc),
//                      keep the sign of a negative zero ("-0.0000") and write "nan",
//                      "inf", "-inf" for the non-finite values. A negative n reads as 0.
//   figure_fixed(x, n) what a table or report shows of a figure: format_fixed(x, n) for a
//                      finite x, kMissingFigure ("\u2014") for NaN and the infinities, which
//                      no table shows as a figure.
//   plain_form(v)      a value's ordinary text form: integers in digits, reals by
//                      format_real, "None", "True"/"False", texts as they are; lists and
//                      maps in their quoted form.
//   quoted_form(v)     texts quoted by quote_text, lists "[a, b]", maps "{'k': v}", other
//                      values as plain_form.
//   quote_text(s)      s between single quotes (double quotes when s holds a single quote
//                      and no double quote), backslash and the chosen quote escaped,
//                      \n \r \t, other control and invisible characters as \xNN,
//                      \uNNNN or \UNNNNNNNN.
//   has_hidden_characters(s)  whether s holds what quote_text writes as an escape other
//                      than a quote's or a backslash's: a control or invisible character (the
//                      bidirectional controls and other format characters among them), or
//                      bytes that are not UTF-8.
//   quote_excerpt(s)   what a message shows of a text from outside: quote_text of its
//                      excerpt (fem/text/excerpt.hpp), so a 10 MB value stays a line long.
//   quoted_excerpt(v)  the same for a value: a text as quote_excerpt, anything else the
//                      excerpt of its quoted form.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace infra {

std::string format_real(double x);
std::string format_fixed(double x, int decimals);
std::string format_sci(double x, int decimals);
std::string format_general(double x, int significant);
inline constexpr const char* kMissingFigure = "\u2014";
std::string figure_fixed(double x, int decimals);
std::string plain_form(const Json& value);
std::string quoted_form(const Json& value);
std::string quote_text(std::string_view text);
bool has_hidden_characters(std::string_view text);
std::string quote_excerpt(std::string_view text);
std::string quoted_excerpt(const Json& value);

}  // namespace infra
