#pragma once
// What bounds the stitching of one drawing beyond its size and point count (dxf_reader.hpp),
// and the user's Cancel of an import running on another thread.
#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace dxf {

// GEOS interruption checks while one drawing is stitched: GEOS_WORK_BASE plus
// GEOS_WORK_PER_SEGMENT for each segment of its line work. GEOS checks about once per edge it
// nodes or face it builds, some twice per segment for drawings whose lines only meet at
// their ends; lines that cross one another by the thousand multiply the edges and pass the
// limit, a 1 MB drawing of random lines within about a second.
inline constexpr std::size_t GEOS_WORK_BASE = 100'000;
inline constexpr std::size_t GEOS_WORK_PER_SEGMENT = 4;
// Places where a drawing's lines cross or meet other than at shared ends (each makes GEOS
// split its edges, and random lines make a face per crossing), counted before the union.
inline constexpr std::size_t MAX_MEETINGS = 100'000;
// Pairs of segments within the joining distance of each other (END_JOIN_FACTOR snap_tol),
// and pairs the count of meetings may look at because they pass the same cell of its grid
// and lie near each other across it (segment_grid.hpp), in one drawing; and the segments
// the joining of near-miss ends may look at.
inline constexpr std::size_t MAX_SEGMENT_PAIRS = 50'000'000;
inline constexpr std::size_t MAX_PAIR_CHECKS = 200'000'000;
inline constexpr std::size_t MAX_JOIN_CHECKS = 50'000'000;
inline constexpr std::size_t MAX_POLYGONS = 100'000;
// GEOS's noding of a drawing's groups of lines (noding_work.hpp), summed over the groups.
inline constexpr std::size_t MAX_NODING_WORK = 500'000'000;

// The user cancelled the import; not a refusal of the drawing.
class DxfImportCancelled : public std::runtime_error {
public:
    DxfImportCancelled();
};

// While alive, the import on this thread stops with DxfImportCancelled soon after `flag`
// turns true (between entities, between stages and inside GEOS calls).
class ImportCancelScope {
public:
    explicit ImportCancelScope(const std::atomic<bool>& flag);
    ~ImportCancelScope();
    ImportCancelScope(const ImportCancelScope&) = delete;
    ImportCancelScope& operator=(const ImportCancelScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

bool import_cancel_requested();
// Throws DxfImportCancelled when this thread's import has been cancelled.
void check_import_cancel();

}  // namespace dxf
