// Feeds random bytes to the JSON reader, both in its strict UTF-8 form and with encoding
// detection. What it reads must write out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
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
