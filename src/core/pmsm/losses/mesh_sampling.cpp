/*
 * Walks the solved mesh through the solver connection, turns its elements into samples with
 * centroid, area and nodes, and reads the field at those centroids. The collectors all go through
 * walk_mesh, and the lists they return feed the samplers, the iron filter and the grouping into
 * pieces. Results of the samplers and of connected_pieces match their input by index, so a list
 * must keep its order between calls. A failed read of one element or point is absorbed on the
 * spot, whereas a failed element count ends the collection.
 */
#include "core/pmsm/losses/mesh_sampling.hpp"

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "core/infra/femm/femm.hpp"
#include "core/pmsm/losses/console.hpp"

namespace pmsm {

namespace {

void print_found(std::size_t count, std::string_view label, int group_id) {
    engine_print("[CoreLoss] Found " + std::to_string(count) + " " + std::string(label) + " elements (Group " +
                 std::to_string(group_id) + ").");
}

// One walk over the mesh, sorting each element into the list of its group.
std::vector<ElementList> walk_mesh(const std::vector<int>& groups) {
    const femm::Reply count_reply = femm::call("mo_numelements");
    const double count = count_reply.value();
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too;
    // the upper bound keeps the cast to a 64-bit integer in range.
    if (!(count >= 0 && count < 9.2e18 && count == std::floor(count))) count_reply.malformed();
    const auto n = static_cast<std::int64_t>(count);
    std::vector<ElementList> out(groups.size());
    for (std::int64_t k = 1; k <= n; ++k) {
        try {
            const femm::Reply e = femm::call("mo_getelement", {k});
            if (e.size() < 7) continue;
            const double g = e.real(6);
            if (!std::isfinite(g)) continue;
            // The loop runs on after a match, so a group requested twice gets the element in both
            // lists. Truncation makes a group of 2.7 count as 2.
            for (std::size_t i = 0; i < groups.size(); ++i)
                if (std::trunc(g) == static_cast<double>(groups[i])) {
                    ElementSample el{e.real(3), e.real(4), std::fabs(e.real(5))};
                    for (std::size_t n = 0; n < 3; ++n) {
                        const double v = e.real(n);
                        // A node number that fails this test leaves the entry at its default;
                        // connected_pieces reads negative entries as unknown.
                        if (std::isfinite(v) && v >= 0 && v < 9.2e18) el.nodes[n] = static_cast<long long>(v);
                    }
                    out[i].push_back(el);
                }
        } catch (const std::exception&) {
            // an unreadable element is left out
        }
    }
    return out;
}

}  // namespace

// walk_mesh returns one list per requested group, even an empty one, so front() always has
// something to refer to.
ElementList collect_group_elements(int group_id) { return walk_mesh({group_id}).front(); }

ElementList _collect_elements_by_group(int group_id, std::string_view label) {
    ElementList out = collect_group_elements(group_id);
    print_found(out.size(), label, group_id);
    return out;
}

std::vector<ElementList> _collect_elements_by_groups(const std::vector<GroupRequest>& groups) {
    std::vector<int> ids;
    for (const auto& g : groups) ids.push_back(g.group_id);
    auto out = walk_mesh(ids);
    for (std::size_t i = 0; i < groups.size(); ++i) print_found(out[i].size(), groups[i].label, groups[i].group_id);
    return out;
}

ElementList iron_elements(const ElementList& elements) {
    ElementList out;
    out.reserve(elements.size());
    for (const ElementSample& el : elements) {
        try {
            if (femm::is_iron(femm::mo_getpointvalues(el.cx, el.cy))) out.push_back(el);
        } catch (const std::exception&) {
            // an unreadable point is left out
        }
    }
    return out;
}

FieldSample _sample_B_mesh(const ElementList& elements) {
    FieldSample out(elements.size(), 0.0);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            const auto [bx, by] = femm::mo_getb(elements[i].cx, elements[i].cy);
            out[i] = std::sqrt(bx * bx + by * by);
        } catch (const std::exception&) {
            out[i] = 0.0;
        }
    }
    return out;
}

FluxSample sample_B_components(const ElementList& elements) {
    FluxSample out{FieldSample(elements.size(), 0.0), FieldSample(elements.size(), 0.0)};
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            // The pair is assigned only once the query has returned, so a failed one leaves both
            // components at their initial 0.0.
            std::tie(out.Bx[i], out.By[i]) = femm::mo_getb(elements[i].cx, elements[i].cy);
        } catch (const std::exception&) {
            // 0.0 where the point cannot be read
        }
    }
    return out;
}

// Union-find over element indices: elements with nodes {1,2,3}, {3,4,5} and {7,8,9} give pieces 0,
// 0, 1, since node 3 joins the first two.
std::vector<int> connected_pieces(const ElementList& elements) {
    const std::size_t n = elements.size();
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    // Follows parents to the representative, shortening the path on the way so later lookups stay
    // quick.
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::unordered_map<long long, std::size_t> first_at;
    std::optional<std::size_t> unknown;
    for (std::size_t i = 0; i < n; ++i) {
        for (const long long node : elements[i].nodes) {
            // A single unknown node is enough to tie an element to the first such element, and
            // through its known nodes its neighbours come along.
            if (node < 0) {
                if (!unknown) unknown = i;
                parent[root(i)] = root(*unknown);
                continue;
            }
            const auto [it, fresh] = first_at.emplace(node, i);
            if (!fresh) parent[root(i)] = root(it->second);
        }
    }
    std::vector<int> piece(n, -1);
    std::unordered_map<std::size_t, int> index;
    for (std::size_t i = 0; i < n; ++i) {
        // The size is taken before the insertion, so a new root gets the next free number; for a
        // known root emplace changes nothing and the stored number is used.
        const auto [it, fresh] = index.emplace(root(i), static_cast<int>(index.size()));
        piece[i] = it->second;
    }
    return piece;
}

ElementList _collect_stator_elements() { return _collect_elements_by_group(1, "stator"); }
ElementList _collect_rotor_elements() { return _collect_elements_by_group(2, "rotor"); }
FieldSample _sample_stator_B_mesh(const ElementList& stator_elements) { return _sample_B_mesh(stator_elements); }

}  // namespace pmsm
