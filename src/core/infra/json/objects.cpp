#include "core/infra/json/objects.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

namespace infra {

namespace {

constexpr std::size_t kWalkedMembers = 16;

// Positions 0..n-1 ordered by the key at each, ties by position.
template <class Items>
std::vector<std::uint32_t> by_key(const Items& items) {
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    // By position: an ordered_map's operator[] takes a key.
    const auto key = [&](std::uint32_t i) -> std::string_view { return (items.begin() + i)->first; };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = key(a).compare(key(b));
        return c < 0 || (c == 0 && a < b);
    });
    return order;
}

}  // namespace

Json JsonObjectBuilder::finish() {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    if (items_.size() <= kWalkedMembers) {
        // Few members: walking the placed keys costs less than sorting.
        members.reserve(items_.size());
        for (auto& item : items_) {
            auto placed = std::find_if(members.begin(), members.end(),
                                       [&](const auto& m) { return m.first == item.first; });
            if (placed != members.end()) placed->second = std::move(item.second);
            else members.Container::emplace_back(std::move(item.first), std::move(item.second));
        }
        items_.clear();
        return out;
    }
    const auto order = by_key(items_);
    std::vector<bool> repeat(items_.size(), false);
    std::size_t kept = items_.size();
    for (std::size_t a = 0; a < order.size();) {
        std::size_t b = a + 1;
        while (b < order.size() && items_[order[b]].first == items_[order[a]].first) ++b;
        if (b - a > 1) {
            // The first place, the last value.
            items_[order[a]].second = std::move(items_[order[b - 1]].second);
            for (std::size_t i = a + 1; i < b; ++i) repeat[order[i]] = true;
            kept -= b - a - 1;
        }
        a = b;
    }
    // Sized once: the list's own growth would copy every value, its pairs' keys being const.
    members.reserve(kept);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!repeat[i]) members.Container::emplace_back(std::move(items_[i].first), std::move(items_[i].second));
    items_.clear();
    return out;
}

void merge_json(Json& into, const Json& from) {
    if (!from.is_object() || from.empty()) return;
    if (&into == &from) return;  // every member written over itself
    if (into.is_null()) into = Json::object();
    if (!into.is_object()) (void)into[from.begin().key()];  // operator[]'s own error
    auto& members = into.get_ref<Json::object_t&>();
    const auto order = by_key(members);
    const std::size_t npos = members.size();
    const auto find = [&](std::string_view key) {
        const auto it = std::lower_bound(order.begin(), order.end(), key, [&](std::uint32_t i, std::string_view k) {
            return std::string_view((members.begin() + i)->first) < k;
        });
        return it != order.end() && (members.begin() + *it)->first == key ? std::size_t{*it} : npos;
    };
    std::vector<std::size_t> at;
    at.reserve(from.size());
    std::size_t added = 0;
    for (auto it = from.begin(); it != from.end(); ++it) {
        at.push_back(find(it.key()));
        added += at.back() == npos;
    }
    // Sized once, so that no value is copied twice; keys of `from` are distinct, so a new
    // one is never looked up again.
    members.reserve(members.size() + added);
    std::size_t k = 0;
    for (auto it = from.begin(); it != from.end(); ++it, ++k) {
        if (at[k] != npos) {
            (members.begin() + static_cast<std::ptrdiff_t>(at[k]))->second = it.value();
        } else {
            members.Container::emplace_back(it.key(), it.value());
        }
    }
}

}  // namespace infra
