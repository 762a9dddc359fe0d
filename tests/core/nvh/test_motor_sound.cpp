// Motor sound: the WAV file byte by byte, its tones, the run-up's gate, the file-name rule,
// and refusals that leave an earlier file whole.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/nvh/motor_sound.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

// Numeric fields start at zero, so a chunk the reader never meets shows up as a failed comparison,
// not as garbage.
struct Wav {
    std::uint32_t riff_size = 0, file_size = 0;
    std::string wave;
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint32_t data_bytes = 0;
    std::vector<std::int16_t> samples;
};

// Little-endian read; at + 3 must lie inside the string. Each char passes through uint8_t first,
// because a signed char such as 0xFF would otherwise extend its sign over the higher bytes.
std::uint32_t u32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

std::string bytes_of(const fs::path& p) {
    // Binary mode keeps newline bytes untranslated, which the size and byte comparisons rely on. A
    // file that cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Wav read_wav(const fs::path& p) {
    const std::string b = bytes_of(p);
    Wav w;
    w.file_size = std::uint32_t(b.size());
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    w.riff_size = u32(b, 4);
    w.wave = b.substr(8, 4);
    // The first chunk follows the 12 bytes of RIFF tag, size and WAVE tag. A chunk is entered only
    // if its 8-byte header fits in the file.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = u32(b, at + 4);
        if (id == "fmt ") {
            w.format = u16(b, at + 8);
            w.channels = u16(b, at + 10);
            w.rate = u32(b, at + 12);
            w.bits = u16(b, at + 22);
        } else if (id == "data") {
            w.data_bytes = size;
            // Bounded by both the stated size and the real end of the file, so a data chunk cut
            // short gives fewer samples than data_bytes promises. That is why the tests can check
            // the two separately.
            for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < b.size(); i += 2)
                w.samples.push_back(std::int16_t(u16(b, at + 8 + i)));
        }
        // RIFF chunks are padded to an even length and the pad byte is not counted in size: a body
        // of 3 bytes advances 8 + 3 + 1 = 12.
        at += 8 + size + (size & 1);
    }
    return w;
}

// Keeps the pairs in the order given, so a test can list a weaker tone before a stronger one.
Json tones(std::initializer_list<std::pair<double, double>> order_magnitude) {
    Json d = Json::array();
    for (const auto& [order, mag] : order_magnitude) d.push_back(Json{{"mech_order", order}, {"magnitude_Pa", mag}});
    return Json{{"dominant", d}};
}

// |Σ x e^{-2πi f n / fs}| · 2/n over the first `n` samples.
double amplitude_at(const std::vector<std::int16_t>& x, std::size_t n, double f, double fs) {
    // A real tone of amplitude A leaves A·n/2 in this sum, hence the factor 2/n. The result is
    // exact only if the first n samples hold whole cycles; the tests take one second and whole
    // hertz for that. n must not exceed the number of samples.
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * std::polar(1.0, -2 * kPi * f * double(i) / fs);
    return std::abs(s) * 2 / double(n);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no specified order, and the callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(MotorSound, ConstantSpeedFileByteByByte) {
    test_support::ScratchDir dir("nvh_sound");
    const std::string path = nvh::synthesize_motor_audio(tones({{8.0, 100.0}}), (dir / "run").string());
    EXPECT_EQ(path, (dir / "run_motor_sound_constant.wav").string());
    const Wav w = read_wav(path);
    // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
    EXPECT_EQ(w.riff_size, w.file_size - 8);
    EXPECT_EQ(w.wave, "WAVE");
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16);
    // 30 s × 44100 samples × 2 bytes = 2646000, which makes 1323000 samples.
    EXPECT_EQ(w.data_bytes, 2646000u);
    ASSERT_EQ(w.samples.size(), 1323000u);
    int peak = 0;
    for (const std::int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    // The 10 kHz tone alone reaches this same peak in a later test, so the level is normalised and
    // does not follow the magnitudes passed in.
    EXPECT_EQ(peak, 31128);

    // One second: 8 × 50 rev/s = 400 Hz on top, the 10 kHz tone at 0.03 of it.
    const double a400 = amplitude_at(w.samples, 44100, 400, 44100);
    // Multiples of 50 Hz complete whole cycles in one second, so neither real tone leaks into the
    // other bins. Rounding to 16 bits still leaves a trace, hence a small limit instead of zero.
    for (double f = 50; f < 22000; f += 50)
        if (f != 400 && f != 10000) {
            EXPECT_LT(amplitude_at(w.samples, 44100, f, 44100), 1e-3 * a400) << f;
        }
    EXPECT_NEAR(amplitude_at(w.samples, 44100, 10000, 44100) / a400, 0.03, 1e-4);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run_motor_sound_constant.wav"});
}

TEST(MotorSound, TheRunUpFallsSilentWhereThePitchReachesTheGate) {
    test_support::ScratchDir dir("nvh_sound");
    const std::string path = nvh::synthesize_motor_audio(tones({{200.0, 5.0}}), (dir / "up").string(), "Acceleration",
                                                         3000, 12000, 2.0, 44100, 12, false);
    EXPECT_EQ(path, (dir / "up_motor_sound_acceleration.wav").string());
    const Wav w = read_wav(path);
    const std::size_t n = 88200;
    ASSERT_EQ(w.samples.size(), n);
    // The sweep ends at the second speed, 12000 rpm = 200 rev/s, not at the 3000 passed before it.
    // Order 200 would therefore climb to 40000 Hz.
    const double top = 12000.0 / 60.0;
    // n stands for "not found yet" and also stops the search at the first hit.
    std::size_t gate = n;
    // Speed rises linearly from 0 over n - 1 steps, and the last sample takes the top speed itself
    // to avoid rounding. The gate is 0.45 × 44100 = 19845 Hz, reached at 99.225 rev/s, which is
    // sample 43758 of 88200.
    for (std::size_t i = 0; i < n && gate == n; ++i)
        if (200.0 * (i == n - 1 ? top : double(i) * (top / double(n - 1))) >= 19845.0) gate = i;
    EXPECT_NEAR(double(gate) / double(n), 99.225 / 200, 1e-4);  // a little before the middle
    // A tone may round to zero near its crossings, so nine tenths of the samples must sound, not
    // all. After the gate no such allowance is made.
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < gate; ++i) sounding += w.samples[i] != 0;
    EXPECT_GT(sounding, gate * 9 / 10);
    // ASSERT stops at the first bad sample; EXPECT could report tens of thousands.
    for (std::size_t i = gate; i < n; ++i) ASSERT_EQ(w.samples[i], 0) << i;
}

TEST(MotorSound, ModesTonesRatesAndNames) {
    test_support::ScratchDir dir("nvh_sound");
    // Returns 0 for a silent file and also for one with no samples.
    const auto peak_of = [](const std::string& p) {
        int peak = 0;
        for (const std::int16_t s : read_wav(p).samples) peak = std::max(peak, std::abs(int(s)));
        return peak;
    };
    const auto out = [&](const char* name) { return (dir / name).string(); };
    // 40000 Hz is above 0.45 × 22050 and 22050 adds no 10 kHz tone: silence.
    EXPECT_EQ(peak_of(nvh::synthesize_motor_audio(tones({{200.0, 1.0}}), out("a.wav"), "constant", 12000, 0, 1, 22050)), 0);
    // The 10 kHz tone needs a rate above 24000.
    EXPECT_EQ(peak_of(nvh::synthesize_motor_audio(tones({{0.0, 1.0}}), out("b.wav"), "x", 3000, 0, 1, 24000)), 0);
    // Order 0 has a pitch of 0 Hz, so the added tone is the only thing that can sound. One hertz
    // of sample rate takes it from silence to full level.
    EXPECT_EQ(peak_of(nvh::synthesize_motor_audio(tones({{0.0, 1.0}}), out("c.wav"), "x", 3000, 0, 1, 24001)), 31128);
    // All magnitudes zero: only the normalised 10 kHz tone.
    EXPECT_EQ(peak_of(nvh::synthesize_motor_audio(tones({{8.0, 0.0}}), out("d.wav"), "constant", 3000, 0, 1, 48000)), 31128);

    // The mode is matched without regard to case and in short forms. The stem has no .wav ending,
    // so the mode's suffix is appended.
    for (const char* mode : {"Acceleration", "ACC", "accel"})
        EXPECT_EQ(nvh::synthesize_motor_audio(tones({{8, 1}}), out("m"), mode, 3000, 3000, 1, 8000),
                  out("m_motor_sound_acceleration.wav"));
    // Any of these texts, the empty one included, falls back to constant speed instead of being
    // refused.
    for (const char* mode : {"sweep", "", "constant"})
        EXPECT_EQ(nvh::synthesize_motor_audio(tones({{8, 1}}), out("m"), mode, 3000, 3000, 1, 8000),
                  out("m_motor_sound_constant.wav"));
    // An ending of .wav in either case means the name is used as it stands; .wave does not count
    // and gets the suffix.
    EXPECT_EQ(nvh::synthesize_motor_audio(tones({{8, 1}}), out("loud.WAV"), "constant", 3000, 0, 1, 8000), out("loud.WAV"));
    EXPECT_EQ(nvh::synthesize_motor_audio(tones({{8, 1}}), out("run.wave"), "constant", 3000, 0, 1, 8000),
              out("run.wave_motor_sound_constant.wav"));
    // 0.2 s gives one second.
    EXPECT_EQ(read_wav(nvh::synthesize_motor_audio(tones({{8, 1}}), out("short.wav"), "constant", 3000, 0, 0.2, 8000))
                  .samples.size(),
              8000u);

    // num_tones 0 keeps the strongest tone only: order 4 (200 Hz at 3000 rpm), not order 8.
    const Wav one = read_wav(
        nvh::synthesize_motor_audio(tones({{8, 1.0}, {4, 2.0}}), out("one.wav"), "constant", 3000, 0, 1, 8000, 0, false));
    // The stronger tone is listed second, so this fails if the choice goes by position instead of
    // magnitude.
    EXPECT_GT(amplitude_at(one.samples, 8000, 200, 8000), 1000 * amplitude_at(one.samples, 8000, 400, 8000));
    // Of 20 tones, the 12 strongest: orders 1…8 lose to 9…20.
    Json many = Json{{"dominant", Json::array()}};
    // Magnitude equals order, which puts the strongest tones last in the list.
    for (int i = 1; i <= 20; ++i) many["dominant"].push_back(Json{{"mech_order", double(i)}, {"magnitude_Pa", double(i)}});
    const Wav twelve = read_wav(nvh::synthesize_motor_audio(many, out("twelve.wav"), "constant", 600, 0, 1, 8000, 12, false));
    // Orders 8 and 9 sit on either side of the cut. The limit of 1.0 is one step of a 16-bit
    // sample, leaving room for rounding noise only.
    EXPECT_LT(amplitude_at(twelve.samples, 8000, 80, 8000), 1.0);  // order 8 at 10 rev/s
    EXPECT_GT(amplitude_at(twelve.samples, 8000, 90, 8000), 500.0);
}

TEST(MotorSound, RefusalsTouchNoFile) {
    test_support::ScratchDir dir("nvh_sound");
    const fs::path target = dir / "keep.wav";
    // A valid call first, so that every refusal below has a real file it could damage.
    nvh::synthesize_motor_audio(tones({{8, 1}}), target.string(), "constant", 3000, 0, 1, 8000);
    const std::string before = bytes_of(target);

    const std::string no_components =
        "NVH result contains no dominant force components - run the simulation with NVH analysis enabled first.";
    struct Refusal {
        Json nvh;
        std::string mode;
        double rpm, duration, rate;
        std::string message;
    };
    // NaN compares false with everything, so a limit such as "greater than 600" would let it
    // through; it needs its own refusal.
    const double nan = std::nan("");
    const Refusal refusals[] = {
        {Json(), "constant", 3000, 1, 8000, no_components},
        {Json{{"dominant", Json::array()}}, "constant", 3000, 1, 8000, no_components},
        {tones({{8, 1}}), "constant", 3000, nan, 8000, "The duration nan is not a finite number"},
        {tones({{8, 1}}), "constant", 3000, 601, 8000, "Duration (s) must not exceed 600."},
        {tones({{8, 1}}), "constant", 3000, 0, 8000, "Duration (s) must be greater than zero."},
        {tones({{8, 1}}), "constant", -3000, 1, 8000, "Constant speed (RPM) must be greater than zero."},
        {tones({{8, 1}}), "acc", 0, 1, 8000, "Sweep 0 \u2192 max (RPM) must be greater than zero."},
        {tones({{8, 1}}), "constant", 3000, 1, 0, "The sample rate 0.0 gives no samples"},
        {tones({{8, 1}}), "constant", 3000, 1, 192001, "The sample rate must not exceed 192000, not 192001.0"},
        {tones({{8, 1}}), "constant", HUGE_VAL, 1, 8000, "The speed inf is not a finite number"},
        {tones({{8, 1}}), "acc", nan, 1, 8000, "The speed nan is not a finite number"},
        {tones({{8, HUGE_VAL}}), "constant", 3000, 1, 8000, "dominant component 0 has a magnitude_Pa that is not a finite number"},
        {Json{{"dominant", Json{3}}}, "constant", 3000, 1, 8000, "dominant component 0 is not a map"},
    };
    for (const Refusal& r : refusals) {
        try {
            // The same speed goes in as both constant and maximum speed, so each row reaches the
            // check of whichever one its mode uses.
            nvh::synthesize_motor_audio(r.nvh, target.string(), r.mode, r.rpm, r.rpm, r.duration, r.rate);
            // Reached only if the call returns normally, which would otherwise go unreported here.
            ADD_FAILURE() << "no error for " << r.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), r.message);
        }
        // Unchanged bytes rule out a truncated or rewritten target, and the directory listing
        // rules out a leftover temporary file.
        EXPECT_EQ(bytes_of(target), before) << r.message;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.wav"}) << r.message;
    }
    // A folder that does not exist: nothing is written anywhere.
    EXPECT_THROW(nvh::synthesize_motor_audio(tones({{8, 1}}), (dir / "gone" / "x.wav").string(), "constant", 3000, 0, 1,
                                             8000),
                 std::runtime_error);
    // The listing includes folders, so this also shows that "gone" was not created.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.wav"});
}
