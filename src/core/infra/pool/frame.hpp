#pragma once
// Messages between the pool and its workers: a 4-byte big-endian length, then one
// Json value as CBOR, which keeps key order, integer against real, NaN, ±Inf and -0.0.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/infra/json/json.hpp"

namespace pool {

inline constexpr std::size_t kFrameCap = std::size_t{256} << 20;
// The largest piece a FrameReader is fed at a time, for its memory to stay bounded.
inline constexpr std::size_t kFeedPiece = std::size_t{64} << 10;

struct FrameError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole frame, length included. Throws FrameError when the body exceeds `cap`.
std::string encode_frame(const Json& message, std::size_t cap = kFrameCap);

// Cuts frames out of a byte stream that arrives in pieces. Fed pieces of at most kFeedPiece
// bytes and drained with next() after each, it holds at most the frame being read (4 + its
// length, within the cap) and one piece: a frame's room is taken once its length is known,
// never by doubling, and a large buffer is let go once its frame is read.
class FrameReader {
public:
    explicit FrameReader(std::size_t cap = kFrameCap) : cap_(cap) {}
    void feed(const char* data, std::size_t n) { buf_.append(data, n); }
    // The next complete message. Throws FrameError for a length over the cap or a
    // body that is not CBOR; the stream is unusable afterwards.
    std::optional<Json> next();
    bool mid_frame() const { return pos_ < buf_.size(); }
    // Drops what is buffered and the memory held for it.
    void release() {
        std::string().swap(buf_);
        pos_ = 0;
    }

private:
    void compact();

    std::size_t cap_;
    std::string buf_;
    std::size_t pos_ = 0;
};

// Blocking helpers for the worker's side of the channel. read_frame returns false on
// end of file at a frame boundary; both throw FrameError on anything else.
bool read_frame(int fd, Json& out, std::size_t cap = kFrameCap);
void write_frame(int fd, const std::string& frame);

}  // namespace pool
