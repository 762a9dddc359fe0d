#pragma once
// The induction-motor tables of the Results page, one filler per record layout (chosen by
// the file's "solver"), the two material sections they share and the stator loading that
// follows every layout. Each filler reads the whole record, asks `services` for the project
// data and writes rows through `rows` in a fixed order; a malformed part throws an error
// naming it, and the rows written before it stay (the page reports the error).
#include <memory>
#include <string>

#include "app/results/im_populator.hpp"
#include "core/infra/json/json.hpp"

namespace results::im {

// "equivalent-circuit-magnetostatic": the seven three-phase sections.
void _populate_im_3ph_results(const Json& data, RowSink& rows, ResultsServices& services);

// The finite-element layout's material section from a material_weights map.
void _populate_im_material_section(const Json& mw, RowSink& rows);
// The single-phase material section from a material_weights map, but the fill factors.
void _populate_im_1ph_material_section(const Json& mw, RowSink& rows);
// The single-phase record's fill_factor_main and fill_factor_aux.
void _populate_im_1ph_fill_factors(const Json& data, RowSink& rows);

// "equivalent-circuit-1ph": the eight single-phase sections.
void _populate_im_1ph_results(const Json& data, RowSink& rows, ResultsServices& services);

// Current density, electric loading and thermal load at the full-load current, for every
// layout. Catches its own errors and prints "[Page5] IM stator loading failed: " with them.
void _populate_im_stator_loading(const Json& data, const std::string& solver, RowSink& rows,
                                 ResultsServices& services);

// Any other solver: the rated-torque, T-S, efficiency-map and diagnostics sections, each
// shown once filled.
void _populate_im_results(const Json& data, RowSink& rows, ResultsServices& services);
// Its text forms: a real with four decimals (rounded from the stored binary value), any
// other value in its plain form; _mfmt also shows true and false as "Yes" and "No".
std::string _fmt(const Json& v);
std::string _mfmt(const Json& v);

// "FEMM (FEA)": the ten finite-element sections.
void _populate_im_fea_results(const Json& data, RowSink& rows, ResultsServices& services);

// The five fillers behind the page's seam; install_im_tables() hands them to every
// Results page.
std::shared_ptr<ImPopulator> make_im_tables();
void install_im_tables();

}  // namespace results::im
