// Feeds random bytes to the JSON reader, both in its strict UTF-8 form and with encoding
// detection. What it reads must write out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/text_form.hpp"
#include "large_seeds.hpp"

namespace {

// A results file's layout: per-study sections of numbered series, a map over speed and
// torque, and a section of named values.
std::string results_text(int n) {
    std::string s = "{\n    \"schema_version\": 2,\n    \"back_emf\": {\n";
    for (int k = 0; k < 4; ++k) {
        s += "        \"phase_" + std::to_string(k) + "\": [";
        for (int i = 0; i < 10 * n; ++i) s += (i ? ", " : "") + infra::format_real(0.001 * i * (k + 1) - 3.5);
        s += "],\n";
    }
    s += "        \"speed_rpm\": 3000\n    },\n    \"efficiency_map\": [";
    for (int r = 0; r < n / 4 + 1; ++r) {
        s += r ? ", [" : "[";
        for (int i = 0; i < 20; ++i) s += (i ? ", " : "") + infra::format_real(0.9 - 0.0001 * r * i);
        s += "]";
    }
    s += "],\n    \"values\": {";
    for (int i = 0; i < n; ++i)
        s += (i ? ", " : "") + std::string("\"value ") + std::to_string(i) + "\": {\"unit\": \"W\", \"v\": " +
             infra::format_real(i * 0.25) + ", \"ok\": true, \"note\": null}";
    return s + "}\n}\n";
}

}  // namespace

// A results file of about a megabyte.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] { return fuzz_seeds::Seeds{{"large_results.json", fuzz_seeds::largest(10000, results_text)}}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto encoding : {infra::JsonEncoding::Utf8, infra::JsonEncoding::Detect}) {
        Json value;
        try {
            value = infra::read_json(bytes, encoding);
        } catch (const infra::JsonParseError&) {
            continue;
        }
        const std::string text = infra::write_json(value, 4);
        const std::string again = infra::write_json(infra::read_json(text), 4);
        if (again != text) __builtin_trap();  // the written form does not read back as itself
    }
    return 0;
}
