#pragma once
// Where the induction-motor report takes its values from: the derived sources of the
// results record (three-phase or single-phase layout), the lookup words of its tables and
// the conversions its rows make.
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace reports::im {

// "A, else B": A's value when its key is there, whatever the value.
Json else_(const Json& map, const std::string& key, const Json& fallback);
// "A if set, else B": A's value when it is there and neither null, false, zero nor an empty
// text, list or map.
Json if_set(const Json& map, const std::string& key, const Json& fallback);
// The first key of `keys` that `map` holds, else null (shown "—").
Json first_of(const Json& map, std::initializer_list<const char*> keys);

// A value read as a real: numbers as they are, texts through the locale-free reader; none
// for anything else or a text that is no number.
std::optional<double> as_real(const Json& v);
// The same, throwing std::runtime_error naming `what` when there is a value but it is no
// number (null gives none).
std::optional<double> real_or_throw(const Json& v, const std::string& what);

struct ImSources {
    bool is_1ph = false;
    Json pc, results, ts, rop, ec, breakdown, starting, drive_params, mw;
    Json drive_type;  // text, "" when none
    Json sw_speed;
    Json fl_slip;
    std::string family_str, report_title, fd_ans_name;
    // The curve point nearest the rated slip (lowest index on a tie), or none.
    std::optional<std::size_t> fl_idx;
};

// Throws std::runtime_error when a source that must be a map is something else.
ImSources derive_sources(const Json& im, bool is_1ph);

// The value of the first of `keys` whose curve list reaches the rated index; null (shown
// "—") when none does or there is no rated index.
Json ts_at_rated(const ImSources& s, std::initializer_list<const char*> keys);

}  // namespace reports::im
