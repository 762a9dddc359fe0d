#include "fem/solve/said_once.hpp"

#include <mutex>
#include <unordered_set>

namespace fem::solve {

namespace {
// Past this many texts the set starts anew: a long-running process of many drawings repeats
// a warning rather than growing without bound.
constexpr std::size_t kMaxTexts = 10000;

std::mutex lock;
std::unordered_set<std::string> said;
}  // namespace

bool first_saying(const std::string& text) {
    std::lock_guard guard(lock);
    if (said.size() >= kMaxTexts && !said.count(text)) said.clear();
    return said.insert(text).second;
}

void forget_sayings() {
    std::lock_guard guard(lock);
    said.clear();
}

}  // namespace fem::solve
