/*
 * Maps a string key to a shared, immutable list of mesh size hints, and turns such lists into text
 * and back. Lookups and changes go through one process-wide deque, searched linearly under its
 * mutex. The two text functions touch no shared state and need no lock.
 */
#include "fem/solve/hint_store.hpp"

#include <cmath>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "fem/text/number_text.hpp"

namespace fem::solve {
namespace {

constexpr std::size_t kKept = 64;

struct Store {
    std::mutex lock;
    std::deque<std::pair<std::string, Hints>> entries;  // oldest first
};

Store& store() {
    static Store s;
    return s;
}

// The key's entry, made (with no hints) if it has none, the oldest forgotten; under the lock.
Hints& slot(Store& s, const std::string& key) {
    for (auto& [k, h] : s.entries)
        if (k == key) return h;
    // Age is counted from first insertion: neither recalling nor replacing moves an entry, so a
    // 65th key drops the first one added even if it was just used.
    if (s.entries.size() >= kKept) s.entries.pop_front();
    return s.entries.emplace_back(key, nullptr).second;
}

}  // namespace

Hints recall_hints(const std::string& key) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    for (const auto& [k, h] : s.entries)
        if (k == key) return h;
    return nullptr;
}

Hints remember_hints(const std::string& key, std::vector<mesh::SizeHint> hints) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    Hints& h = slot(s, key);
    // When two callers compute hints for the same key, the later one's list is dropped and both
    // get the same pointer.
    if (!h) h = std::make_shared<const std::vector<mesh::SizeHint>>(std::move(hints));
    return h;
}

void replace_hints(const std::string& key, std::vector<mesh::SizeHint> hints) {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    // Only the pointer is swapped, so holders of the old list can go on reading it unchanged.
    slot(s, key) = std::make_shared<const std::vector<mesh::SizeHint>>(std::move(hints));
}

void forget_all_hints() {
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.entries.clear();
}

std::string encode_hints(const std::vector<mesh::SizeHint>& hints) {
    std::string out;
    for (const auto& h : hints) out += text::shortest(h.at.x) + " " + text::shortest(h.at.y) + " " + text::shortest(h.size) + "\n";
    return out;
}

std::vector<mesh::SizeHint> decode_hints(const std::string& text) {
    std::vector<mesh::SizeHint> hints;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a final newline, find gives npos and the minimum ends the last line at the
        // text's end.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        double v[3];
        std::size_t at = 0;
        int k = 0;
        for (; k < 3; ++k) {
            while (at < line.size() && line[at] == ' ') ++at;
            const std::size_t stop = std::min(line.find(' ', at), line.size());
            if (at >= stop || !text::parse(line.substr(at, stop - at), v[k])) break;
            at = stop;
        }
        // Text after the third number is ignored: "1 2 0.5 9" gives size 0.5 at (1, 2).
        if (k == 3 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && v[2] > 0)
            hints.push_back({{v[0], v[1]}, v[2]});
    }
    return hints;
}

}  // namespace fem::solve
