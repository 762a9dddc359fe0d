/*
 * Keeps one cancel flag pointer per thread: a scope installs its flag and puts the previous one
 * back on destruction, so nested scopes unwind in order, and polling reads the innermost flag.
 */
#include "core/dxf/import_limits.hpp"

namespace dxf {
namespace {

thread_local const std::atomic<bool>* t_cancel = nullptr;

}  // namespace

DxfImportCancelled::DxfImportCancelled() : std::runtime_error("DXF import cancelled") {}

ImportCancelScope::ImportCancelScope(const std::atomic<bool>& flag) : previous_(t_cancel) { t_cancel = &flag; }

ImportCancelScope::~ImportCancelScope() { t_cancel = previous_; }

bool import_cancel_requested() { return t_cancel != nullptr && t_cancel->load(std::memory_order_relaxed); }

void check_import_cancel() {
    if (import_cancel_requested()) throw DxfImportCancelled();
}

}  // namespace dxf
