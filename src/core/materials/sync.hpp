#pragma once
// Brings the solver's material library in line after the library dialog deleted or
// edited a record. Each call opens a hidden connection of its own for a scratch document
// and releases it, so the calling thread's connection (a shown preview, a running
// simulation) is never touched. Nothing here throws: every outcome is the pair.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/infra/femm/client.hpp"
#include "core/infra/json/json.hpp"

namespace materials {

struct FemmSyncResult {
    bool success = false;
    std::string message;
};

// Makes the client the sync opens; the default makes a client of its own on the
// process-wide endpoint factory. Tests pass recording or failing openers.
using FemmClientOpener = std::function<std::unique_ptr<femm::FemmClient>()>;
FemmClientOpener default_femm_opener();

// Fetches and deletes `name` in a fresh document. A name the solver's built-in library
// holds cannot be removed there, and the pair says so; a name it does not hold is a
// success with nothing done.
FemmSyncResult _femm_delete_material(std::string_view name, const FemmClientOpener& opener = default_femm_opener());

// Deletes `old_name` (and the new name, when it differs) if the solver has them, then
// defines `mat`. Ignores a missing old name; a built-in name being defined is reported.
FemmSyncResult _femm_update_material(std::string_view old_name, const Json& mat,
                                     const FemmClientOpener& opener = default_femm_opener());

// "'<name>' is in FEMM's built-in library, which cannot be changed; models keep using
// the built-in definition."
std::string builtin_material_text(std::string_view name);

}  // namespace materials
