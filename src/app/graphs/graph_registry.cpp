/*
 * Keeps one process-wide map from graph key to plot function, which the two family registrars fill
 * and the lookups read.
 */
#include "app/graphs/graph_registry.hpp"

#include <map>

#include "app/graphs/im/register.hpp"
#include "app/graphs/pmsm/register.hpp"

namespace graphs {

namespace {

// Built on the first call, so registering works even during another file's static initialisation.
std::map<std::string, GraphEntry>& registry() {
    static std::map<std::string, GraphEntry> r;
    return r;
}

}  // namespace

// The old entry is copied out before it is overwritten, so a caller can put it back.
std::optional<GraphEntry> register_graph(const std::string& key, PlotFn fn, bool contour) {
    auto& r = registry();
    std::optional<GraphEntry> previous;
    if (auto it = r.find(key); it != r.end()) previous = it->second;
    r[key] = GraphEntry{std::move(fn), contour};
    return previous;
}

void unregister_graph(const std::string& key) { registry().erase(key); }

// The pointer refers into the map: it survives other registrations but dangles once its own key is
// unregistered.
const GraphEntry* find_graph(const std::string& key) {
    const auto it = registry().find(key);
    return it == registry().end() ? nullptr : &it->second;
}

std::set<std::string> contour_graphs() {
    std::set<std::string> out;
    for (const auto& [key, entry] : registry())
        if (entry.contour) out.insert(key);
    return out;
}

void register_graphs() {
    static bool done = false;
    if (done) return;
    done = true;
    register_pmsm_graphs();
    register_im_graphs();
}

}  // namespace graphs
