/*
 * Walks a JSON value depth first with its own stack of node pointers and paths, and returns at the
 * first real that is NaN or infinite. Integers are passed over, being finite by type. Nodes are
 * pointed to, not copied, so the value must stay unchanged during the walk.
 */
#include "core/infra/json/finite.hpp"

#include <cmath>
#include <vector>

namespace infra {

namespace {

// Expects a number already known not to be finite, so whatever is not NaN is an infinity and its
// sign settles which.
std::string shown(double x) {
    if (std::isnan(x)) return "NaN";
    return x < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

std::optional<std::string> first_non_finite(const Json& value) {
    // An explicit stack: a deep record must not exhaust the call stack.
    struct Frame {
        const Json* node;
        std::string path;
    };
    std::vector<Frame> stack{{&value, std::string()}};
    while (!stack.empty()) {
        Frame f = std::move(stack.back());
        stack.pop_back();
        const Json& v = *f.node;
        if (v.is_number_float()) {
            const double x = v.get<double>();
            if (!std::isfinite(x)) return (f.path.empty() ? std::string() : f.path + " is ") + shown(x);
            continue;
        }
        // Pushed in reverse so the first member is looked at first.
        if (v.is_object()) {
            std::vector<Frame> members;
            for (const auto& [key, member] : v.items())
                members.push_back({&member, f.path.empty() ? key : f.path + "." + key});
            for (auto it = members.rbegin(); it != members.rend(); ++it) stack.push_back(std::move(*it));
        } else if (v.is_array()) {
            for (std::size_t i = v.size(); i-- > 0;)
                stack.push_back({&v[i], f.path + "[" + std::to_string(i) + "]"});
        }
    }
    return std::nullopt;
}

}  // namespace infra
