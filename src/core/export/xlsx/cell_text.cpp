#include "core/export/xlsx/cell_text.hpp"

#include <cmath>
#include <cstdio>

#include "core/infra/num.hpp"

namespace xlsx {

namespace {

bool escaped_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number written out, its sign and digits only: what a cell shows as that number.
bool plain_number(std::string_view text) {
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    const std::optional<double> x = num::parse_real(text);
    return x && std::isfinite(*x);
}

// UTF-8 lead bytes: one per code point.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string escaped_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (escaped_control(c)) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            // "\x07" typed as text stays apart from an escaped BEL.
            if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) &&
                hex_digit(text[i + 3]))
                out += '\\';
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string csv_cell_text(std::string_view text) {
    std::string out = escaped_controls(text);
    if (out.empty()) return out;
    const char first = out.front();
    const bool formula = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
    if (formula && !plain_number(out)) out.insert(out.begin(), '\'');
    return out;
}

std::string workbook_cell_text(std::string_view text) {
    std::string out = escaped_controls(text);
    const std::size_t length = characters(out);
    if (length <= kCellCharacters) return out;
    const std::string note = "... (cut to fit a cell: " + std::to_string(length) + " characters in all)";
    // Keep the start, whole characters only, with room for the note.
    std::size_t keep = kCellCharacters - note.size(), at = 0;
    for (std::size_t n = 0; at < out.size(); ++at) {
        if ((static_cast<unsigned char>(out[at]) & 0xC0) != 0x80 && n++ == keep) break;
    }
    out.resize(at);
    return out + note;
}

}  // namespace xlsx
