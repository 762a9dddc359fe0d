#pragma once
// A small map that keeps its entries in insertion order; putting a key that is already
// there replaces its value in place. The page's row and section maps are a few dozen
// entries long, so a linear search is the fast choice.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace results {

template <class V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    void put(std::string key, V value) {
        for (Entry& e : entries_)
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    // The value of `key`, or null when absent.
    const V* find(std::string_view key) const {
        for (const Entry& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace results
