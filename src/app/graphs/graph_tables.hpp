#pragma once
// The fixed tables of the Graphs page: each family's label-to-key table (its rows in
// navigator order), the navigator's groups and the numbered image stems of the export.
#include <string>
#include <vector>

namespace graphs {

struct GraphLabel {
    const char* label;
    const char* key;
};
// Every family other than the induction motors: "PMSM", "SynRM", "PMaSynRM", "SRM".
extern const std::vector<GraphLabel> _GRAPH_KEY_PMSM;
extern const std::vector<GraphLabel> _GRAPH_KEY_IM;
extern const std::vector<GraphLabel> _GRAPH_KEY_IM_1PH;

struct NavGroup {
    const char* label;
    const char* color;
    std::vector<const char*> leaves;
};
extern const std::vector<NavGroup> kPmsmNavigator;
extern const std::vector<NavGroup> kImNavigator;
extern const std::vector<NavGroup> kIm1phNavigator;

struct ExportItem {
    const char* key;
    const char* stem;
};
extern const std::vector<ExportItem> kPmsmExports;
extern const std::vector<ExportItem> kImExports;
extern const std::vector<ExportItem> kIm1phExports;

// The key of `label` in `table`, or "" when it has none.
std::string key_of(const std::vector<GraphLabel>& table, const std::string& label);

// The family tests: induction when the family text holds "Induction", single-phase when it
// holds "Single phase".
bool is_induction(const std::string& family);
bool is_single_phase(const std::string& family);
const std::vector<GraphLabel>& table_for(const std::string& family);
// The family's graphs to export: those of its table that apply to it.
std::vector<ExportItem> exports_for(const std::string& family);

// Whether graph `key` applies to `family`: a motor without magnets ("SynRM", "SRM") has no
// back-EMF, cogging torque, no-load field or losses and no magnet loss; the
// switched-reluctance motor's static sweep has no d-q inductance, air-gap field or losses,
// and it runs no torque-speed curve or efficiency map. Every graph applies to the others.
bool offered_for(const std::string& family, const std::string& key);
// The permanent-magnet navigator of `family`: its groups with the graphs that apply, a
// group left without any dropped.
std::vector<NavGroup> pmsm_navigator_for(const std::string& family);

}  // namespace graphs
