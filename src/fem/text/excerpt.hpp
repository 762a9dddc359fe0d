#pragma once
// A token from outside input as an error message quotes it: whole when short, else its
// start and its length, so a reply to a 50 MB token stays a line long.
#include <cstddef>
#include <string>
#include <string_view>

namespace fem::text {

inline constexpr std::size_t kExcerptBytes = 80;

// `s` itself when it has at most `limit` bytes; else its first `limit` bytes or fewer (cut
// before a UTF-8 sequence, never inside one) followed by "... (<n> bytes)".
std::string excerpt(std::string_view s, std::size_t limit = kExcerptBytes);

}  // namespace fem::text
