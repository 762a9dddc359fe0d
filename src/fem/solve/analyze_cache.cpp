// The mesh and solver state mi_analyze keeps with a document: the solution last written
// (mi_loadsolution's fast path) and the frozen-permeability solution last read.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "fem/io/ans_file.hpp"
#include "fem/solve/analyze_parts.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/text/excerpt.hpp"

namespace fem::solve {

namespace detail {

// The cast gives null both when nothing is attached and when the attachment is of another type; in
// the second case the new cache replaces it.
std::shared_ptr<Cache> cache_of(model::Document& doc) {
    auto cache = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    if (!cache) {
        cache = std::make_shared<Cache>();
        doc.solver_data = cache;
    }
    return cache;
}

// Reuse needs the same path text and an unchanged modification time. If the time cannot be read,
// the file is read again, so that read_ans gets to report the problem. After a failed read, prev
// may point to a partly filled solution; use it only when the result is "".
std::string read_previous(Cache& cache, const std::string& previous, std::shared_ptr<post::Solution>& prev) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(previous, ec);
    if (cache.prev && cache.prev_path == previous && !ec && t == cache.prev_time) {
        prev = cache.prev;
    } else {
        prev = std::make_shared<post::Solution>();
        try {
            io::read_ans(previous, *prev);
        } catch (const std::exception& e) {
            return "previous solution \"" + text::excerpt(previous) + "\": " + e.what();
        }
        cache.prev = prev;
        auto hinted = prev->extra.find(kHintsTag);
        // Reset first, so that a solution without a hint section does not inherit the hints of the
        // one read before.
        cache.prev_hints = nullptr;
        if (hinted != prev->extra.end()) {
            // At most one hint an element, inside the solution's mesh: a section written by
            // anything else asks for no refinement the solve could not have asked for.
            std::vector<mesh::SizeHint> read = decode_hints(hinted->second);
            // The inverted start values let the first node set all four bounds. With no nodes they
            // stay inverted and every hint is dropped.
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& q : prev->nodes) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            std::erase_if(read, [&](const mesh::SizeHint& h) { return h.at.x < x0 || h.at.x > x1 || h.at.y < y0 || h.at.y > y1; });
            if (read.size() > prev->tris.size()) read.resize(prev->tris.size());
            cache.prev_hints = std::make_shared<const std::vector<mesh::SizeHint>>(std::move(read));
        }
        cache.prev_path = previous;
        cache.prev_time = t;
    }
    // Tested on both paths: a time-harmonic file stays cached and is refused again without another
    // read.
    if (prev->harmonic()) return "previous solution \"" + text::excerpt(previous) + "\" is not a magnetostatic solution";
    return {};
}

// On an identical mesh, element e takes the value of element e; otherwise the value comes from
// whichever previous element contains its centroid.
std::vector<double> previous_mu(const post::Solution& prev, const mesh::Mesh& m, bool same_geometry,
                                const std::function<bool(std::size_t)>& wanted, const char* fate,
                                std::vector<std::string>& warnings) {
    const std::size_t ne = m.tris.size();
    bool same_mesh = same_geometry && prev.tris == m.tris && prev.nodes.size() == m.nodes.size();
    // Coordinates are compared exactly, and the first difference ends the loop. Equal triangles
    // alone would not do, since the same connectivity can join moved nodes.
    for (std::size_t k = 0; same_mesh && k < m.nodes.size(); ++k)
        same_mesh = prev.nodes[k].x == m.nodes[k].x && prev.nodes[k].y == m.nodes[k].y;
    if (!same_mesh)
        warnings.push_back("the mesh differs from the previous solution's; permeabilities are mapped by element centroid");
    // -1 stays both for elements that were not wanted and for those the previous mesh does not
    // reach; only the latter are counted for the warning.
    std::vector<double> mu(ne, -1.0);
    int unmapped = 0;
    for (std::size_t e = 0; e < ne; ++e) {
        if (!wanted(e)) continue;
        int pe = static_cast<int>(e);
        if (!same_mesh) {
            const auto& t = m.tris[e];
            pe = prev.locate((m.nodes[t[0]].x + m.nodes[t[1]].x + m.nodes[t[2]].x) / 3,
                             (m.nodes[t[0]].y + m.nodes[t[1]].y + m.nodes[t[2]].y) / 3);
        }
        if (pe >= 0) mu[e] = prev.muX[static_cast<std::size_t>(pe)];
        else ++unmapped;
    }
    if (unmapped > 0)
        warnings.push_back(std::to_string(unmapped) + " elements lie outside the previous solution's mesh; they take " + fate);
    return mu;
}

// A negative material index also gives null. The pointer refers into p.materials, so it holds only
// while that vector is not resized.
const Material* nonlinear_of(const Problem& p, const mesh::Mesh& m, std::size_t e) {
    const int mi = p.regions[m.elemRegion[e]].material;
    return mi >= 0 && p.materials[mi].nonlinear ? &p.materials[mi] : nullptr;
}

}  // namespace detail

using detail::Cache;
using detail::cache_of;

// Call it once the file is written, since the time recorded here is what a later take compares. If
// the time cannot be read, path and solution are both cleared, and the next load goes to the file.
void remember_solution(model::Document& doc, const std::string& path, std::shared_ptr<post::Solution> sol) {
    auto c = cache_of(doc);
    std::error_code ec;
    c->last_time = std::filesystem::last_write_time(path, ec);
    c->last_path = ec ? std::string() : path;
    c->last = ec ? nullptr : std::move(sol);
}

std::shared_ptr<post::Solution> take_remembered_solution(model::Document& doc, const std::string& path) {
    // Cast directly rather than through cache_of(), so that a mere lookup does not attach a cache
    // to the document.
    auto c = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    if (!c || !c->last || c->last_path != path) return nullptr;
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec || t != c->last_time) return nullptr;
    c->last_path.clear();
    // The move empties c->last; a plain return of the member would copy the pointer and leave the
    // cache as a second owner.
    return std::move(c->last);
}

// "Motor.FEM" gives "Motor.ans", while "Motor.v2" keeps its ending and gives "Motor.v2.ans". The
// size test keeps the subtraction from wrapping round on names shorter than four characters.
std::string solution_path(const std::string& modelName) {
    std::string stem = modelName;
    if (stem.size() >= 4) {
        std::string tail = stem.substr(stem.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".fem") stem.resize(stem.size() - 4);
    }
    return stem + ".ans";
}

}  // namespace fem::solve
