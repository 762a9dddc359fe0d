#pragma once
// Outside input as any message of the program quotes it (the engine's replies and warnings,
// the readers' errors, log and console lines): whole when short, else its start and its
// length, so a reply to a 50 MB token stays a line long.
#include <cstddef>
#include <string>
#include <string_view>

namespace fem::text {

inline constexpr std::size_t kExcerptBytes = 80;
// A note the program wrote itself into a results file (a figure's "not resolved", a map's
// lost points) runs to a few hundred bytes; a file may still hold a huge one.
inline constexpr std::size_t kNoteExcerptBytes = 2000;

// `s` itself when it has at most `limit` bytes; else its first `limit` bytes or fewer (cut
// before a UTF-8 sequence, never inside one) followed by "... (<n> bytes)".
std::string excerpt(std::string_view s, std::size_t limit = kExcerptBytes);
inline std::string note_excerpt(std::string_view s) { return excerpt(s, kNoteExcerptBytes); }

}  // namespace fem::text
