/*
 * Writes numbers, texts and JSON values in forms that do not depend on the process locale. Numbers
 * go through std::to_chars; format_real then lays out the digits itself, and the precision-based
 * forms share with_precision. Values go through plain_form and quoted_form, which call each other:
 * lists and maps recurse through quoted_form, and scalars end in plain_form or quote_text.
 * quote_text and has_hidden_characters share the decoder and the invisible test, so both agree on
 * what counts as hidden.
 */
#include "core/infra/text_form.hpp"

#include "core/infra/utf8.hpp"
#include "fem/text/excerpt.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace infra {

std::string format_real(double x) {
    // The non-finite values must leave here: the code below relies on finding an 'e' in the text.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";

    // Shortest digits that read back as x, in the form d[.ddd]e[+-]XX.
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as x. These are at
    // most 17, so the buffer has ample room.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int exp10 = 0;
    // from_chars accepts a minus but no plus, so a '+' is stepped over first.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);

    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    // exp10 is the power of ten of the first digit, and n the number of digits; together they
    // place the point.
    if (exp10 >= -4 && exp10 < 16) {
        if (exp10 < 0) {
            out += "0.";
            // 0.0001 has digits "1" and exp10 -4: three zeros follow "0.", giving "0.0001".
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        } else if (exp10 + 1 >= n) {
            out += digits;
            // 7650 arrives as 7.65e+03: digits "765", n = 3, exp10 = 3. One zero is appended, then
            // ".0", giving "7650.0". The ".0" keeps a whole real apart from an integer.
            out.append(static_cast<std::size_t>(exp10 + 1 - n), '0');
            out += ".0";
        } else {
            // The point falls inside the digits: 12.5 has "125" and exp10 1, so two digits go
            // before it.
            out += digits.substr(0, static_cast<std::size_t>(exp10 + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exp10 + 1));
        }
        return out;
    }
    out += digits.substr(0, 1);
    // A single digit gets no point, as in "1e+16".
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    char ebuf[16];
    // At least two exponent digits are written; a third appears when needed, as in "e+100".
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
    out += ebuf;
    return out;
}

namespace {

std::string with_precision(double x, std::chars_format form, int precision) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (precision < 0) precision = 0;
    // Room for 309 integer digits, the sign, the point, the exponent and the precision.
    std::string out(static_cast<std::size_t>(precision) + 330, '\0');
    auto res = std::to_chars(out.data(), out.data() + out.size(), x, form, precision);
    // Cuts the zero bytes left after the written characters.
    out.resize(static_cast<std::size_t>(res.ptr - out.data()));
    return out;
}

// Characters that a console would not show: controls, invisible separators and the format
// characters that show nothing themselves but reorder or hide what follows (the bidirectional
// embeddings, overrides and isolates, the Arabic letter mark, the word joiner and invisible
// operators, the interlinear annotation marks, the tags).
bool invisible(std::int32_t cp) {
    // A failed decode (-1) would also pass the first test, as would line breaks and tabs, so
    // quote_text must handle those cases before it asks here. The ordinary blank, 0x20, is
    // visible; the no-break space, 0xA0, is not.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x061C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp >= 0xE0000 && cp <= 0xE007F);
}

}  // namespace

std::string format_fixed(double x, int decimals) { return with_precision(x, std::chars_format::fixed, decimals); }

std::string format_sci(double x, int decimals) { return with_precision(x, std::chars_format::scientific, decimals); }

std::string figure_fixed(double x, int decimals) {
    return std::isfinite(x) ? format_fixed(x, decimals) : std::string(kMissingFigure);
}

std::string format_general(double x, int significant) {
    return with_precision(x, std::chars_format::general, significant);
}

std::string quote_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // "it's" is put in double quotes and needs no escape. A text with both kinds takes single
    // quotes, and its single quotes are escaped.
    const char quote = has_single && !has_double ? '"' : '\'';

    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, len] = detail::decode_utf8(text, i);
        char esc[16];
        if (cp < 0) {
            // Writes the raw byte, as there is no code point. The cast to unsigned char prevents
            // sign extension, which would print a byte such as 0xE9 with leading f digits.
            // Decoding then resumes at the next byte.
            std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += esc;
        } else if (cp == quote || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (invisible(cp)) {
            std::snprintf(esc, sizeof esc, cp <= 0xFF ? "\\x%02x" : cp <= 0xFFFF ? "\\u%04x" : "\\U%08x",
                          static_cast<unsigned>(cp));
            out += esc;
        } else {
            // Copies the whole sequence, so visible characters beyond ASCII stay readable.
            out.append(text.substr(i, len));
        }
        i += len;
    }
    out += quote;
    return out;
}

std::string plain_form(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "None";
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        // Read as unsigned, so values above the signed 64-bit maximum keep their digits.
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float: return format_real(value.get<double>());
        case Json::value_t::string: return value.get_ref<const std::string&>();
        case Json::value_t::array:
        case Json::value_t::object: return quoted_form(value);
        default: return "<binary>";
    }
}

// A text is quoted here even at the top level, unlike in plain_form. The map {"a": [1, "x"]}
// becomes {'a': [1, 'x']}; empty containers give "[]" and "{}".
std::string quoted_form(const Json& value) {
    if (value.is_string()) return quote_text(value.get_ref<const std::string&>());
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& e : value) {
            if (!first) out += ", ";
            first = false;
            out += quoted_form(e);
        }
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, v] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += quote_text(k) + ": " + quoted_form(v);
        }
        return out + "}";
    }
    return plain_form(value);
}

bool has_hidden_characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, len] = detail::decode_utf8(text, i);
        // Stops at the first hit; quotes and backslashes do not count.
        if (cp < 0 || invisible(cp)) return true;
        i += len;
    }
    return false;
}

// Quoting comes after shortening, so both quotes are present and no escape is cut in half.
std::string quote_excerpt(std::string_view text) { return quote_text(fem::text::excerpt(text)); }

std::string quoted_excerpt(const Json& value) {
    if (value.is_string()) return quote_excerpt(value.get_ref<const std::string&>());
    // Here the full form is built before it is shortened, so the work grows with the whole value.
    return fem::text::excerpt(quoted_form(value));
}

}  // namespace infra
