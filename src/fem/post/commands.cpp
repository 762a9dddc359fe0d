// mi_analyze, mi_loadsolution, open("x.ans") and the post-processor commands.
#include <complex>
#include <filesystem>

#include "fem/interp/command.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/text/excerpt.hpp"
#include "fem/text/number_text.hpp"

namespace fem::interp {

namespace {

// Casting the pointer makes a result of another kind come out as null, which becomes a command
// error; casting the reference would throw std::bad_cast instead. The commands below that read or
// change a result go through here and need no type check of their own.
post::Solution& solution(Session& s) {
    auto* sol = dynamic_cast<post::Solution*>(&s.post());
    if (!sol) throw CommandError("the active solution is not a magnetostatic solution");
    return *sol;
}

std::string pointText(double x, double y) { return text::point(x, y); }

}  // namespace

void register_solution_commands() {
    // Control runs from finding the previous solution, to solving, to writing the file, to keeping
    // the result in memory. The document needs a name first, because the solution path is derived
    // from it.
    register_command("mi_analyze", "|i", [](Session& s, const Args&) {
        model::Document& doc = s.document();
        if (doc.name.empty()) throw CommandError("the model has no file name (save it first)");
        const std::string path = s.resolve(solve::solution_path(doc.name)).string();
        // The previous solution as given (relative to the session folder), else the same
        // file name beside the model: models travel in archives. Its permeabilities stand
        // for the nonlinear materials' curves (frozen), in a static problem as in a
        // time-harmonic one.
        std::string previous;
        // Unless the type is 2 and a name is given, previous stays empty and analyze gets an empty
        // string. For old/a.ans, the resolved path is tried first, then a.ans in the folder of
        // this model's solution.
        if (doc.problem.previous_type == 2 && !doc.problem.previous.empty()) {
            std::filesystem::path given = s.resolve(doc.problem.previous);
            std::filesystem::path beside = std::filesystem::path(path).parent_path() / given.filename();
            std::error_code ec;
            // Whatever stands at the name is taken: the reader says what it is when it is no file.
            if (std::filesystem::exists(given, ec)) previous = given.string();
            else if (std::filesystem::exists(beside, ec)) previous = beside.string();
            else {
                // An earlier result is deleted here for the same reason as after a failed solve
                // below. The error_code form keeps a failed removal from throwing in place of the
                // message about the missing name.
                std::filesystem::remove(path, ec);
                throw CommandError("previous solution \"" + text::excerpt(doc.problem.previous) + "\" not found");
            }
        }
        auto out = solve::analyze(doc, previous);
        // Warnings are passed on before the outcome is tested, so they reach the session even when
        // the solve fails.
        for (const auto& w : out.warnings) s.warn(w);
        if (!out.solution) {
            // a failed solve must not leave an older result looking current
            std::error_code ec;
            std::filesystem::remove(path, ec);
            throw CommandError(out.error);
        }
        // A standard exception from the writer leaves as a CommandError, so a solution that could
        // not be written is not remembered either.
        try {
            io::write_ans(path, *out.solution);
        } catch (const std::exception& e) {
            throw CommandError(std::string("cannot write the solution: ") + e.what());
        }
        // This must follow the write: mi_loadsolution prefers the remembered solution to the file,
        // so both have to hold the same result.
        solve::remember_solution(doc, path, out.solution);
        return std::string();
    });

    register_command("mi_loadsolution", "", [](Session& s, const Args&) {
        model::Document& doc = s.document();
        if (doc.name.empty()) throw CommandError("the model has no file name");
        const std::string path = s.resolve(solve::solution_path(doc.name)).string();
        std::unique_ptr<post::Solution> sol;
        // The path is built as in mi_analyze, so both commands mean the same entry. A null pointer
        // sends control to the file instead.
        if (auto mem = solve::take_remembered_solution(doc, path)) {
            // the solution just written, as the file holds it (no copy when nothing else holds it)
            sol = mem.use_count() == 1 ? std::make_unique<post::Solution>(std::move(*mem)) : std::make_unique<post::Solution>(*mem);
        } else {
            if (!std::filesystem::exists(path)) throw CommandError("no solution file " + text::excerpt(path));
            sol = std::make_unique<post::Solution>();
            try {
                io::read_ans(path, *sol);
            } catch (const std::exception& e) {
                throw CommandError(e.what());
            }
        }
        // Set before the move below, which leaves sol empty. The .ans opener does not set this
        // field.
        sol->loaded_by = &doc;
        s.add_post(std::move(sol));
        return std::string();
    });

    register_file_opener(".ans", [](Session& s, const std::filesystem::path& p) {
        auto sol = std::make_unique<post::Solution>();
        // Reading finishes before the session is given anything, so a file that fails to read adds
        // no solution.
        try {
            io::read_ans(p, *sol);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        s.add_post(std::move(sol));
    });

    register_command("mo_getpointvalues", "nn", [](Session& s, const Args& a) {
        const post::Solution& sol = solution(s);
        double x = a.num(0), y = a.num(1);
        // A negative index means that no element was found at the point. It must not reach the
        // point value functions, which index their arrays with it unchecked.
        int e = sol.locate(x, y);
        if (e < 0) throw CommandError("no mesh at " + pointText(x, y));
        if (sol.harmonic()) {
            auto v = sol.pointValuesHarmonic(e, x, y);
            return format_complex_list(std::span<const std::complex<double>>(v.data(), v.size()));
        }
        auto v = sol.pointValues(e, x, y);
        return format_list(std::span<const double>(v.data(), v.size()));
    });

    // Point values from the smoothed field ("on", the default for every loaded solution) or
    // the containing element's own ("off"), for the active solution.
    register_command("mo_smooth", "t", [](Session& s, const Args& a) {
        post::Solution& sol = solution(s);
        const std::string& flag = a.text(0);
        if (flag != "on" && flag != "off") throw CommandError("expects \"on\" or \"off\", not \"" + text::excerpt(flag) + "\"");
        // Only the flag changes. The recovered corner values are made at the first smoothed query
        // and then kept, so switching back and forth does not compute them again. Block integrals
        // use the element values under either setting.
        sol.smooth = flag == "on";
        return std::string();
    });

    register_command("mo_getcircuitproperties", "t", [](Session& s, const Args& a) {
        const post::Solution& sol = solution(s);
        const post::CircuitResult* c = sol.circuit(a.text(0));
        if (!c) throw CommandError("no circuit named \"" + text::excerpt(a.text(0)) + "\"");
        if (sol.harmonic()) {
            const std::complex<double> v[3] = {{c->current, c->currentIm}, {c->voltage, c->voltageIm},
                                               {c->fluxLinkage, c->fluxLinkageIm}};
            return format_complex_list(std::span<const std::complex<double>>(v, 3));
        }
        return format_list({c->current, c->voltage, c->fluxLinkage});
    });

    register_command("mo_numelements", "", [](Session& s, const Args&) {
        return format_list({static_cast<double>(solution(s).tris.size())});
    });

    register_command("mo_getelement", "i", [](Session& s, const Args& a) {
        const post::Solution& sol = solution(s);
        int k = a.integer(0);
        // Elements are numbered from 1 for the user, so 1 means tris[0]. Zero has to be caught by
        // the first test: it would pass the second and wrap round to a huge index.
        if (k < 1 || static_cast<std::size_t>(k) > sol.tris.size())
            throw CommandError("element " + std::to_string(k) + " does not exist");
        std::size_t e = static_cast<std::size_t>(k - 1);
        const auto& t = sol.tris[e];
        // Node numbers are shifted to start at 1 as well. Centroid and area stay in the model's
        // length unit, not metres.
        return format_list({t[0] + 1.0, t[1] + 1.0, t[2] + 1.0, sol.centroid[e].x, sol.centroid[e].y, sol.area[e],
                            static_cast<double>(sol.regions[sol.elemRegion[e]].group)});
    });

    register_command("mo_groupselectblock", "i", [](Session& s, const Args& a) {
        post::Solution& sol = solution(s);
        int g = a.integer(0);
        // Regions already selected stay selected, so calls for groups 1 and 2 select both. A group
        // that no region has changes nothing and raises no error.
        for (std::size_t r = 0; r < sol.regions.size(); ++r)
            if (sol.regions[r].group == g) sol.blockSelected[r] = 1;
        return std::string();
    });

    register_command("mo_clearblock", "", [](Session& s, const Args&) {
        post::Solution& sol = solution(s);
        // The flags are zeroed but the vector keeps its length, since selection and integrals
        // index it by region.
        std::fill(sol.blockSelected.begin(), sol.blockSelected.end(), 0);
        return std::string();
    });

    register_command("mo_blockintegral", "i", [](Session& s, const Args& a) {
        const post::Solution& sol = solution(s);
        if (sol.harmonic()) {
            std::complex<double> v = 0;
            // False means an unknown integral type. An empty selection is no error and gives 0.
            if (!sol.blockIntegralHarmonic(a.integer(0), v))
                throw CommandError("block integral type " + std::to_string(a.integer(0)) + " is not available");
            return format_complex_list(std::span<const std::complex<double>>(&v, 1));
        }
        double v = 0;
        if (!sol.blockIntegral(a.integer(0), v))
            throw CommandError("block integral type " + std::to_string(a.integer(0)) + " is not available");
        return format_list({v});
    });

    register_command("mo_close", "", [](Session& s, const Args&) {
        s.close_post();
        return std::string();
    });
}

}  // namespace fem::interp
