// Feeds random bytes to the worker pool's frame reading: once as a message body behind a
// length that fits it, and once as the raw stream from a worker, lengths and all, in two
// pieces. A frame is read or refused with a FrameError; what reads encodes and reads back
// as the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "core/infra/pool/frame.hpp"
#include "large_seeds.hpp"

namespace {

// A worker's reply carrying n result points of a map, with the kinds a real result holds.
std::string reply_frame(int n) {
    Json points = Json::array();
    for (int i = 0; i < n; ++i)
        points.push_back(Json{{"i", i}, {"Id", -0.25 * i}, {"Iq", 1.5e-3 * i}, {"ok", i % 3 != 0},
                              {"eff", i % 7 ? Json(0.9 - 1e-5 * i) : Json(nullptr)}, {"note", "p" + std::to_string(i)}});
    return pool::encode_frame(Json{{"kind", "reply"}, {"task", 3}, {"status", "ok"}, {"result", points}, {"message", ""}});
}

void round_trip(const Json& value) {
    const std::vector<std::uint8_t> bytes = Json::to_cbor(value);
    const Json again = infra::read_cbor(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (Json::to_cbor(again) != bytes) __builtin_trap();  // what was read does not read back as itself
}

void read_stream(std::string_view bytes, std::size_t cut) {
    pool::FrameReader reader;
    try {
        reader.feed(bytes.data(), cut);
        while (auto m = reader.next()) round_trip(*m);
        reader.feed(bytes.data() + cut, bytes.size() - cut);
        while (auto m = reader.next()) round_trip(*m);
    } catch (const pool::FrameError&) {
    }
}

}  // namespace

// A reply of about a megabyte, as one frame.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] {
        const std::string frame = fuzz_seeds::largest(20000, reply_frame);
        return fuzz_seeds::Seeds{{"large_reply.cbor", frame.substr(4)}, {"large_reply.frame", frame}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string framed(4, '\0');
    for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xff);
    framed.append(bytes);
    read_stream(framed, framed.size() / 2);
    read_stream(bytes, size / 3);
    return 0;
}
