#pragma once
// Motor sound from a force record's dominant components, as a mono 16-bit PCM WAV file.
//
// Each component is a sine at mech_order × shaft speed (rev/s), its amplitude the
// component's magnitude over the largest kept one; the speed is constant (target_rpm) or
// ramps from 0 to max_rpm ("acc…" modes, any case). A tone is silent while its pitch is
// at or above 0.45 of the sample rate; above 24 kHz a 10 kHz tone at 0.03 is added
// (pwm_hiss); the sum is normalised to 0.95 of full scale and cut to 16 bits.
//
// out_path not ending in ".wav" (any case) gets "_motor_sound_constant.wav" or
// "_motor_sound_acceleration.wav" appended; the file is written beside its target and
// renamed over it, so a failed write leaves an earlier file whole. Returns the path.
//
// std::invalid_argument, before any file is touched: no dominant components ("NVH result
// contains no dominant force components - run the simulation with NVH analysis enabled
// first."), a duration, speed or sample rate that is not finite, a duration or speed the
// NVH window refuses (inputs::sound: above 0, the duration at most 600 s), a sample rate
// above 192000, no samples at all, a component that is not a map or has a
// mech_order or magnitude_Pa that is not a finite number. std::runtime_error when the
// file cannot be written.
#include <string>

#include "core/infra/json/json.hpp"

namespace nvh {

inline constexpr double MAX_SOUND_SECONDS = 600.0;
inline constexpr double MAX_SAMPLE_RATE = 192000.0;

std::string synthesize_motor_audio(const Json& nvh, const std::string& out_path, const std::string& mode = "constant",
                                   double target_rpm = 3000.0, double max_rpm = 12000.0, double duration = 30.0,
                                   double sample_rate = 44100, int num_tones = 12, bool pwm_hiss = true);

}  // namespace nvh
