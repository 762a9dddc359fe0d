#include "core/infra/pool/frame.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/infra/json/reader.hpp"

namespace pool {
namespace {

// A reader's buffer larger than this is let go once it is empty.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

std::size_t length_of(const char* p) {
    auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

Json decode_body(const char* p, std::size_t n) {
    try {
        return infra::read_cbor(std::string_view(p, n));
    } catch (const Json::exception& e) {
        throw FrameError(std::string("unreadable message: ") + e.what());
    }
}

std::string over_cap(std::size_t n, std::size_t cap) {
    return "message of " + std::to_string(n) + " bytes over the limit of " + std::to_string(cap) + " bytes";
}

// Reads exactly n bytes; returns the count read before end of file.
std::size_t read_full(int fd, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r == 0) {
            break;
        } else if (errno != EINTR) {
            throw FrameError(std::string("channel read failed: ") + std::strerror(errno));
        }
    }
    return got;
}

}  // namespace

std::string encode_frame(const Json& message, std::size_t cap) {
    const std::vector<std::uint8_t> body = Json::to_cbor(message);
    const std::size_t n = body.size();
    if (n > cap || n > UINT32_MAX) throw FrameError(over_cap(n, cap));
    std::string frame(4 + n, '\0');
    std::memcpy(frame.data() + 4, body.data(), n);
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
    return frame;
}

void FrameReader::compact() {
    if (pos_ == buf_.size()) {
        // A buffer grown for one large frame is not kept for the beats that follow.
        if (buf_.capacity() > kKeptBytes) std::string().swap(buf_);
        else buf_.clear();
        pos_ = 0;
    } else if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
}

std::optional<Json> FrameReader::next() {
    if (buf_.size() - pos_ < 4) {
        compact();
        return std::nullopt;
    }
    const std::size_t n = length_of(buf_.data() + pos_);
    if (n > cap_) throw FrameError(over_cap(n, cap_));
    if (buf_.size() - pos_ - 4 < n) {
        // Room for this frame and the piece that ends it, so that its body arrives without a
        // copy at each doubling.
        compact();
        if (buf_.capacity() < 4 + n + kFeedPiece) buf_.reserve(4 + n + kFeedPiece);
        return std::nullopt;
    }
    Json message = decode_body(buf_.data() + pos_ + 4, n);
    pos_ += 4 + n;
    if (pos_ == buf_.size() || pos_ > kKeptBytes) compact();
    return message;
}

bool read_frame(int fd, Json& out, std::size_t cap) {
    char head[4];
    const std::size_t got = read_full(fd, head, 4);
    if (got == 0) return false;
    if (got < 4) throw FrameError("channel closed inside a message");
    const std::size_t n = length_of(head);
    if (n > cap) throw FrameError(over_cap(n, cap));
    // The body grows as it arrives, so a length that claims more than the peer sends costs
    // no more memory than what it sent.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::string body;
    while (body.size() < n) {
        const std::size_t had = body.size(), step = std::min(kStep, n - had);
        body.resize(had + step);
        if (read_full(fd, body.data() + had, step) < step) throw FrameError("channel closed inside a message");
    }
    out = decode_body(body.data(), n);
    return true;
}

void write_frame(int fd, const std::string& frame) {
    std::size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t r = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (r >= 0) {
            sent += static_cast<std::size_t>(r);
        } else if (errno != EINTR) {
            throw FrameError(std::string("channel write failed: ") + std::strerror(errno));
        }
    }
}

}  // namespace pool
