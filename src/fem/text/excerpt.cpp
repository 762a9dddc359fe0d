/*
 * Shortens long text to a byte limit, stepping back over UTF-8 continuation bytes so that no
 * character is split.
 */
#include "fem/text/excerpt.hpp"

namespace fem::text {

std::string excerpt(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return std::string(s);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    std::string out(s.substr(0, cut));
    out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

}  // namespace fem::text
