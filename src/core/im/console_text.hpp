#pragma once
// Small text pieces of the engine's console lines. Widths count characters (UTF-8 code
// points), so "Ω" and "µ" take one place as they do on the console.
#include <cstddef>
#include <string>

#include "core/infra/simlog.hpp"

namespace im {

inline std::size_t text_width(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// `s` right- or left-aligned in `width` characters (longer texts stay whole).
inline std::string rjust(const std::string& s, std::size_t width) {
    const std::size_t w = text_width(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}
inline std::string ljust(const std::string& s, std::size_t width) {
    const std::size_t w = text_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

// A fixed figure of an outside tool's benchmark motor set beside a computed one: it tells
// nothing of the user's motor, so it shows only in the debug log.
inline std::string reference_note(const std::string& note) { return simlog::debug_enabled() ? note : std::string(); }

}  // namespace im
