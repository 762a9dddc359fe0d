#include "core/materials/sync.hpp"

#include <exception>

#include "core/materials/manager.hpp"
#include "fem/text/excerpt.hpp"

namespace materials {

FemmClientOpener default_femm_opener() {
    return [] { return std::make_unique<femm::FemmClient>(); };
}

std::string builtin_material_text(std::string_view name) {
    return "'" + fem::text::excerpt(name) +
           "' is in FEMM's built-in library, which cannot be changed; models keep using the built-in definition.";
}

namespace {

// Opener, openfemm(1), newdocument(0); null with `error` set when any of them fails.
std::unique_ptr<femm::FemmClient> open_scratch(const FemmClientOpener& opener, std::string& error) {
    try {
        if (!opener) throw std::runtime_error("no solver connection opener");
        std::unique_ptr<femm::FemmClient> client = opener();
        if (!client) throw std::runtime_error("no solver client");
        client->openfemm(1);
        client->newdocument(0);
        return client;
    } catch (const std::exception& e) {
        error = "Could not open FEMM: " + std::string(e.what());
    } catch (...) {
        error = "Could not open FEMM: unknown error";
    }
    return nullptr;
}

// closefemm, whose failure replaces the outcome.
FemmSyncResult close_scratch(femm::FemmClient& client, FemmSyncResult outcome) {
    try {
        client.closefemm();
    } catch (const std::exception& e) {
        return {false, "Could not open FEMM: " + std::string(e.what())};
    } catch (...) {
        return {false, "Could not open FEMM: unknown error"};
    }
    return outcome;
}

// mi_getmaterial then mi_deletematerial, errors ignored; whether the fetch found it.
bool fetch_and_delete_quietly(femm::FemmClient& client, std::string_view name) {
    bool found = false;
    try {
        client.mi_getmaterial(name);
        found = true;
        client.mi_deletematerial(name);
    } catch (...) {
    }
    return found;
}

}  // namespace

FemmSyncResult _femm_delete_material(std::string_view name, const FemmClientOpener& opener) {
    std::string error;
    std::unique_ptr<femm::FemmClient> client = open_scratch(opener, error);
    if (!client) return {false, error};
    FemmSyncResult outcome;
    try {
        client->mi_getmaterial(name);
        // The fetch found it on an empty document: the name is built in, and deleting it
        // from this document changes nothing that a model would use.
        try {
            client->mi_deletematerial(name);
        } catch (...) {
        }
        outcome = {false, builtin_material_text(name)};
    } catch (const femm::FemmError& e) {
        // The solver answered that it holds no such material: user materials live in the
        // library file alone, so there is nothing to remove and nothing to report.
        if (!e.reply().empty()) outcome = {true, "'" + fem::text::excerpt(name) + "' is not in FEMM's library."};
        else outcome = {false, e.what()};
    } catch (const std::exception& e) {
        outcome = {false, e.what()};
    } catch (...) {
        outcome = {false, "unknown error"};
    }
    return close_scratch(*client, outcome);
}

FemmSyncResult _femm_update_material(std::string_view old_name, const Json& mat, const FemmClientOpener& opener) {
    std::string error;
    std::unique_ptr<femm::FemmClient> client = open_scratch(opener, error);
    if (!client) return {false, error};
    std::string new_name;
    if (mat.is_object() && mat.contains("name") && mat["name"].is_string()) new_name = mat["name"].get<std::string>();
    bool builtin = fetch_and_delete_quietly(*client, old_name);
    if (new_name != old_name) builtin = fetch_and_delete_quietly(*client, new_name);
    FemmSyncResult outcome;
    try {
        add_material_to_femm(*client, mat);
        outcome = {true, "'" + fem::text::excerpt(new_name) + "' updated in FEMM."};
    } catch (const std::exception& e) {
        outcome = {false, e.what()};
    } catch (...) {
        outcome = {false, "unknown error"};
    }
    if (builtin) outcome = {false, builtin_material_text(new_name)};
    return close_scratch(*client, outcome);
}

}  // namespace materials
