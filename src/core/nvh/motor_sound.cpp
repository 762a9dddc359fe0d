/*
 * Turns the dominant components into normalised sine tones and renders them twice through one
 * Synth: the first pass finds the peak of the sum, the second divides by that peak and writes the
 * PCM samples. Both passes work in pieces of kChunk samples, so the memory for audio does not grow
 * with the duration. The tones' phases live in the Synth between pieces, so a pass must start from
 * zeroed phases and take its pieces in order. The arguments are checked before write_wav creates a
 * temporary file, which replaces the target only once it is fully written and closed.
 */
#include "core/nvh/motor_sound.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "core/infra/num.hpp"
#include "core/infra/replace_file.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"

namespace nvh {

namespace {

// Samples rendered per piece: 65536, about 1.5 s of sound at 44100 Hz.
constexpr std::size_t kChunk = 1 << 16;

struct Tone {
    double order = 0.0;
    double amp = 0.0;
};

// Changes ASCII letters only, so the bytes of UTF-8 names pass through untouched and the locale
// plays no part.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void require_finite(double x, const std::string& what) {
    if (!std::isfinite(x)) throw std::invalid_argument(what + " " + infra::format_real(x) + " is not a finite number");
}

// A missing key reads as 0, and a tone with a zero order or amplitude is later left out rather
// than refused.
double field_of(const Json& component, const char* key, std::size_t index) {
    const Json* v = modelprep::find_member(component, key);
    const double x = v ? num::to_real(*v) : 0.0;
    if (!std::isfinite(x))
        throw std::invalid_argument("dominant component " + std::to_string(index) + " has a " + key +
                                    " that is not a finite number");
    return x;
}

// The signal, generated in pieces: the same calls in the same order give the same bits,
// so the peak pass and the writing pass agree without the whole file in memory.
class Synth {
public:
    Synth(std::vector<Tone> tones, std::size_t n, double fs, bool run_up, double rps_const, double top, bool hiss)
        : tones_(std::move(tones)), n_(n), fs_(fs), run_up_(run_up), rps_const_(rps_const), top_(top), hiss_(hiss),
          cum_(tones_.size(), 0.0) {}

    void restart() { std::fill(cum_.begin(), cum_.end(), 0.0); }

    // Calls must cover consecutive ranges from sample 0 after a restart: i0 sets the shaft speed
    // and the hiss time, but the tones' phase comes only from what earlier calls left in cum_.
    void render(std::size_t i0, std::size_t count, double* out) {
        std::fill(out, out + count, 0.0);
        const double f_nyq = 0.45 * fs_;
        // Speed gained per sample, chosen so that the ramp reaches top_ at sample n_ - 1; a single
        // sample has no ramp and would divide by zero.
        const double slope = n_ > 1 ? top_ / static_cast<double>(n_ - 1) : 0.0;
        for (std::size_t t = 0; t < tones_.size(); ++t) {
            double cum = cum_[t];
            const Tone& tone = tones_[t];
            for (std::size_t j = 0; j < count; ++j) {
                const std::size_t i = i0 + j;
                // The last sample takes top_ itself, since (n_ - 1) * slope may miss it by a
                // rounding error.
                const double rps = !run_up_ ? rps_const_ : (n_ > 1 && i == n_ - 1) ? top_ : static_cast<double>(i) * slope;
                const double f = tone.order * rps;
                // The phase is the running sum of the frequency, not f times t, which on a ramp
                // would sweep twice as fast. At order 8 and 3000 rpm, f is 8 * 50 = 400 Hz and
                // each sample advances the tone by 400/44100 of a turn.
                cum += f;
                // A gated sample adds nothing: the phase may have grown past any use.
                if (f < f_nyq) out[j] += tone.amp * std::sin(2.0 * std::numbers::pi * cum / fs_);
            }
            cum_[t] = cum;
        }
        // Its phase follows from the absolute sample index, so it needs no carried state; being
        // part of the sum, it also counts towards the measured peak.
        if (hiss_)
            for (std::size_t j = 0; j < count; ++j)
                out[j] += 0.03 * std::sin(2.0 * std::numbers::pi * 10000.0 * (static_cast<double>(i0 + j) / fs_));
    }

private:
    // Must stay declared before cum_, whose initialiser reads tones_.size(): members are
    // initialised in declaration order.
    std::vector<Tone> tones_;
    std::size_t n_;
    double fs_;
    bool run_up_;
    double rps_const_, top_;
    bool hiss_;
    // Per tone, the sum of its frequency in Hz over the samples so far; times 2π/fs_ it is the
    // phase, which keeps the sine continuous across pieces.
    std::vector<double> cum_;
};

std::string errno_text(int code) { return std::strerror(code); }

// Writes the samples to a sibling of the target and renames it over the target.
void write_wav(const std::string& path, Synth& synth, std::size_t n, int fs, double peak) {
    const std::string target = infra::replacement_target(path);
    const auto slash = target.rfind('/');
    // The temporary file shares the target's directory because rename cannot cross filesystems. A
    // bare name uses ".", and "/a.wav" keeps "/" as its directory.
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // mkstemp overwrites the six X's in place, so from then on tmp holds the real name.
    std::string tmp = dir + "/." + base + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + errno_text(errno));
    // mkstemp creates the file readable by its owner only, so the mode is set before the rename
    // makes it visible under the target's name.
    const mode_t mode = infra::replacement_mode(target);
    ::fchmod(fd, mode);
    ::close(fd);

    // From here on errors are collected instead of thrown, so that one exit below removes the
    // temporary file.
    std::string failure;
    SF_INFO info{};
    info.samplerate = fs;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!file) {
        failure = sf_strerror(nullptr);
    } else {
        std::vector<double> audio(kChunk);
        std::vector<short> pcm(kChunk);
        synth.restart();
        for (std::size_t i0 = 0; i0 < n && failure.empty(); i0 += kChunk) {
            const std::size_t count = std::min(kChunk, n - i0);
            synth.render(i0, count, audio.data());
            for (std::size_t j = 0; j < count; ++j) {
                // The peak pass gave the same bits, so no sample exceeds 0.95 and the cast to
                // short cannot overflow: the loudest becomes trunc(0.95 * 32767) = 31128. A peak
                // of 0 is pure silence and is not divided.
                const double a = peak > 0 ? audio[j] / peak * 0.95 : audio[j];
                pcm[j] = static_cast<short>(std::trunc(a * 32767.0));
            }
            if (sf_write_short(file, pcm.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
                failure = sf_strerror(file);
        }
        if (failure.empty()) sf_write_sync(file);
        // The close runs after a failed write too, and its own error is kept only if there was
        // none before.
        if (sf_close(file) != 0 && failure.empty()) failure = "the file could not be closed";
    }
    if (failure.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) failure = errno_text(errno);
    if (!failure.empty()) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write " + path + ": " + failure);
    }
}

}  // namespace

std::string synthesize_motor_audio(const Json& nvh, const std::string& out_path, const std::string& mode,
                                   double target_rpm, double max_rpm, double duration, double sample_rate,
                                   int num_tones, bool pwm_hiss) {
    const Json* dominant = modelprep::find_member(nvh, "dominant");
    if (!dominant || !dominant->is_array() || dominant->empty())
        throw std::invalid_argument(
            "NVH result contains no dominant force components - run the simulation with NVH analysis enabled first.");

    const bool run_up = lower(mode).rfind("acc", 0) == 0;
    require_finite(duration, "The duration");
    // The window's own entries, refused in its words.
    if (const auto why = inputs::range_refusal(inputs::sound::duration, duration)) throw std::invalid_argument(*why);
    // Only the speed that the chosen mode uses is checked; the other never reaches the rendered
    // samples.
    require_finite(run_up ? max_rpm : target_rpm, "The speed");
    if (const auto why = inputs::range_refusal(run_up ? inputs::sound::sweep_speed : inputs::sound::constant_speed,
                                               run_up ? max_rpm : target_rpm))
        throw std::invalid_argument(*why);
    require_finite(sample_rate, "The sample rate");
    if (sample_rate > MAX_SAMPLE_RATE)
        throw std::invalid_argument("The sample rate must not exceed 192000, not " + infra::format_real(sample_rate));
    // Shorter requests are lengthened to one second.
    duration = std::max(1.0, duration);
    const int fs = static_cast<int>(std::trunc(sample_rate));
    // Kept as a double until it is known to be at least 1, so that a negative count cannot wrap
    // into a huge size. A rate of 0.5 truncates to 0 and is refused here.
    const double samples = std::trunc(fs * duration);
    if (!(samples >= 1))
        throw std::invalid_argument("The sample rate " + infra::format_real(sample_rate) + " gives no samples");
    const auto n = static_cast<std::size_t>(samples);

    std::vector<Tone> all;
    for (std::size_t i = 0; i < dominant->size(); ++i) {
        const Json& c = (*dominant)[i];
        if (!c.is_object()) throw std::invalid_argument("dominant component " + std::to_string(i) + " is not a map");
        all.push_back({field_of(c, "mech_order", i), field_of(c, "magnitude_Pa", i)});
    }
    // Stable, so components of equal magnitude keep the record's order and the cut below picks the
    // same ones each time.
    std::stable_sort(all.begin(), all.end(), [](const Tone& a, const Tone& b) { return a.amp > b.amp; });
    // The lower bound of 1 is applied before the cast, so a zero or negative num_tones keeps one
    // component.
    all.resize(std::min(all.size(), static_cast<std::size_t>(std::max(1, num_tones))));
    double max_mag = 0.0;
    for (const Tone& t : all) max_mag = std::max(max_mag, t.amp);
    if (max_mag == 0.0) max_mag = 1.0;
    std::vector<Tone> tones;
    for (const Tone& t : all) {
        const double amp = t.amp / max_mag;
        // This filter runs after the cut and the scaling, so a component of order 0 still takes a
        // place and can set the reference: with 200 Pa at order 0 and 100 Pa at order 8, the
        // latter sounds at 0.5.
        if (t.order <= 0 || amp <= 0) continue;
        tones.push_back({t.order, amp});
    }

    const double top = std::max(1.0, max_rpm) / 60.0;
    const double rps_const = std::max(1.0, target_rpm) / 60.0;
    Synth synth(std::move(tones), n, fs, run_up, rps_const, top, pwm_hiss && fs > 24000);

    // The peak pass uses the zero phases of a new Synth and leaves them advanced, which is why
    // write_wav restarts it.
    double peak = 0.0;
    std::vector<double> audio(kChunk);
    for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
        const std::size_t count = std::min(kChunk, n - i0);
        synth.render(i0, count, audio.data());
        for (std::size_t j = 0; j < count; ++j) peak = std::max(peak, std::fabs(audio[j]));
    }

    const std::string path = ends_with(lower(out_path), ".wav")
                                 ? out_path
                                 : out_path + "_motor_sound_" + (run_up ? "acceleration" : "constant") + ".wav";
    write_wav(path, synth, n, fs, peak);
    return path;
}

}  // namespace nvh
