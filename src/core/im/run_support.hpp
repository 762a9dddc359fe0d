#pragma once
// Helpers the induction-motor runs share around their stages.
namespace im {

// mo_close() then closefemm() on the calling thread's connection, each tried on its own
// and every error swallowed. Never throws.
void _safe_close_femm() noexcept;

}  // namespace im
