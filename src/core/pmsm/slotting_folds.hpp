#pragma once
// Which harmonics of the slotting a count of even steps over a period reads at their value
// at the steps rather than averaging out: N steps fold harmonic k of the period onto their
// mean where N divides k. The slotting's harmonics of the period are m·h, h its first (the
// slotting's periods in the one the steps span). Those that carry the flux linkages are the
// first two: over the torque-ripple period of four motors (36 slots and 4 poles with V
// magnets, 36 and 6 with flat ones, 24 and 4 and 12 and 10 with surface magnets) the second
// carries up to 0.5 % of the flux linkage (0.25 % of psi_q read by 6 steps of the V motor),
// the third at most 0.05 %; in the gap torque the third still carries up to 7 %.
namespace pmsm {

inline constexpr int kSlottingHarmonicsOfFlux = 2;
// Measured, a slotting harmonic carries the flux linkages or the torque where it holds a
// thousandth of them.
inline constexpr double kCarriedShare = 1e-3;

// The least m up to `harmonics` whose harmonic m·first_harmonic `steps` steps fold; 0 where
// they fold none of them (or the slotting is not known: first_harmonic 0 or less).
int folded_slotting_harmonic(int first_harmonic, int steps, int harmonics = kSlottingHarmonicsOfFlux);

}  // namespace pmsm
