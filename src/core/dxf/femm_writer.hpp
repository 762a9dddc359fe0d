#pragma once
// Replaying a custom geometry into the solver: every outline's rings as straight
// segments, each segment grouped by the side of the air gap its midpoint lies on (magnet
// and bar edges keep 21 and 22), then one block label per labelled region. The writer
// opens a new document when asked and saves nothing.
#include <optional>
#include <string_view>

#include "core/dxf/cad_payload.hpp"
#include "core/infra/femm/client.hpp"
#include "core/infra/json/json.hpp"

namespace dxf {

// Defines `name` in the open document from the material library, else the solver's own
// library; an empty name does nothing, and every failure is dropped.
void _load_material(std::string_view name, femm::FemmClient& femm);
// 1 outside r_gap and 2 inside (a midpoint on it counts as inside) for "Inner Rotor"; the
// reverse for any other topology text.
int _segment_group(double x0, double y0, double x1, double y1, double r_gap, std::string_view topology);
// The ring's nodes, then per non-zero piece mi_addsegment, mi_selectsegment at its
// midpoint, mi_setgroup and mi_clearselected. The ring may repeat its first point or not.
void _draw_ring(femm::FemmClient& femm, const Json& coords, int group, std::optional<int> force_group = std::nullopt,
                std::optional<double> r_gap = std::nullopt, std::string_view topology = "Inner Rotor");
// The exterior and every hole of one outline record.
void _draw_outline(femm::FemmClient& femm, const Json& outline, std::optional<double> r_gap = std::nullopt,
                   std::string_view topology = "Inner Rotor");
void _add_block_label(femm::FemmClient& femm, double x, double y, std::string_view material, int group,
                      double magdir = 0, int turns = 0, std::string_view in_circuit = "None", int automesh = 1,
                      double meshsize = 0);

// Draws the payload through `femm_module` (null: the calling thread's connection) and
// returns {"regions_drawn", "magnets_drawn", "materials_loaded"}. Throws
// std::invalid_argument without outlines, or for a core, magnet or bar without a
// material, before anything is sent.
Json write_cad_payload(const CadPayload& payload, bool new_document = true, femm::FemmClient* femm_module = nullptr);
// A map (serialised, or any map carrying region_outlines) is read as a payload first.
Json write_cad_payload(const Json& payload, bool new_document = true, femm::FemmClient* femm_module = nullptr);

// Installs write_cad_payload as the geometry page's payload writer.
void register_dxf_writer();

}  // namespace dxf
