#pragma once
// The graph dispatch: each graph key's plotting operation, registered once at start-up by
// register_graphs() (one line per family of plots). A contour graph gets the rectangle zoom
// and the colour-scale bar. A key nobody registered draws nothing.
#include <functional>
#include <optional>
#include <set>
#include <string>

class GraphsPage;

namespace graphs {

using PlotFn = std::function<void(GraphsPage&)>;

struct GraphEntry {
    PlotFn plot;
    bool contour = false;
};

// Registers (or replaces) `key`; returns the entry it replaced.
std::optional<GraphEntry> register_graph(const std::string& key, PlotFn fn, bool contour = false);
void unregister_graph(const std::string& key);
// The entry of `key`, or null.
const GraphEntry* find_graph(const std::string& key);
// The keys registered as contour graphs (the page's _CONTOUR_GRAPHS).
std::set<std::string> contour_graphs();
// Fills the registry with every family's plots; later calls do nothing.
void register_graphs();

}  // namespace graphs
