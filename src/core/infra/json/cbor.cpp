#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/infra/json/objects.hpp"
#include "core/infra/json/reader.hpp"

namespace infra {

namespace {

// Json's own document builder, save that objects fill through a JsonObjectBuilder.
class CborDocument {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json(std::move(v))); }

    // The length a message claims sizes nothing: it is only checked as the library does.
    bool start_object(std::size_t len) {
        static const std::size_t most = Json::object_t().max_size();
        if (len != static_cast<std::size_t>(-1) && len > most)
            throw nlohmann::detail::out_of_range::create(408, "excessive object size: " + std::to_string(len), nullptr);
        stack_.emplace_back(true);
        return true;
    }
    bool key(string_t& k) {
        stack_.back().pending = &stack_.back().object.member(std::move(k));
        return true;
    }
    bool end_object() {
        Json done = stack_.back().object.finish();
        stack_.pop_back();
        return put(std::move(done));
    }
    bool start_array(std::size_t len) {
        static const std::size_t most = Json::array_t().max_size();
        if (len != static_cast<std::size_t>(-1) && len > most)
            throw nlohmann::detail::out_of_range::create(408, "excessive array size: " + std::to_string(len), nullptr);
        stack_.emplace_back(false);
        return true;
    }
    bool end_array() {
        Json done = std::move(stack_.back().array);
        stack_.pop_back();
        return put(std::move(done));
    }
    // Thrown as Json's own builder throws it, of the type it was made as.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        throw e;
    }

    Json take() { return std::move(root_); }

private:
    struct Frame {
        explicit Frame(bool is_object) : is_object(is_object) {
            if (!is_object) array = Json::array();
        }
        bool is_object;
        JsonObjectBuilder object;
        Json array;
        Json* pending = nullptr;  // the object's member whose value comes next
    };

    bool put(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
        } else if (stack_.back().is_object) {
            *stack_.back().pending = std::move(v);
        } else {
            stack_.back().array.push_back(std::move(v));
        }
        return true;
    }

    std::deque<Frame> stack_;
    Json root_;
};

// The library reads a list or map of 2^64 - 1 entries as one of indefinite length.
constexpr std::uint64_t kOpenEnded = UINT64_MAX;

// Walks the items without building them, so that the library's reader, which recurses once
// a level and once a chunk of an indefinite-length string, is never handed nesting deeper
// than kMaxJsonDepth. The walk stops, refusing nothing, at the first byte the library's
// reader fails on, so any other fault is reported as the library reports it.
void check_shape(std::string_view bytes) {
    struct Open {
        std::uint64_t left;     // entries still to come, or kOpenEnded: until a break
        bool map = false;
        bool key_next = false;  // a map whose next item is a key
        int chunks_of = -1;     // an indefinite-length string: the major type of its chunks
    };
    static const std::uint64_t most_items = Json::array_t().max_size();
    static const std::uint64_t most_members = Json::object_t().max_size();
    std::vector<Open> open;
    int depth = 0;
    std::size_t i = 0, at = 0;
    const auto refuse = [&](const std::string& why) {
        throw nlohmann::detail::parse_error::create(112, at + 1, "syntax error while parsing CBOR value: " + why,
                                                    nullptr);
    };
    while (i < bytes.size()) {
        at = i;
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int major = b >> 5, info = b & 31;
        Open* top = open.empty() ? nullptr : &open.back();
        if (b == 0xFF) {
            // A break ends an open-ended list, a map before a key, or a chunked string.
            if (!top || top->left != kOpenEnded || (top->map && !top->key_next)) return;
            ++i;
            if (top->chunks_of < 0) --depth;
            open.pop_back();
        } else {
            if (top && top->chunks_of >= 0) {
                if (major != top->chunks_of) return;
                if (info == 31) refuse("an indefinite-length string holds a chunk of indefinite length");
            }
            if (top && top->map && top->key_next && major != 3) return;
            ++i;
            std::uint64_t arg = static_cast<std::uint64_t>(info);
            if (major == 7) {
                // false, true, null, and half, single and double reals.
                if (info >= 20 && info <= 22) arg = 0;
                else if (info >= 25 && info <= 27) arg = std::uint64_t{1} << (info - 24);
                else return;
                if (bytes.size() - i < arg) return;
                i += static_cast<std::size_t>(arg);
            } else if (major == 6 || (info >= 28 && info <= 30) || (info == 31 && major < 2)) {
                return;  // tags are refused; the rest are not CBOR
            } else if (info >= 24 && info <= 27) {
                const std::size_t n = std::size_t{1} << (info - 24);
                if (bytes.size() - i < n) return;
                arg = 0;
                for (std::size_t k = 0; k < n; ++k) arg = (arg << 8) | static_cast<unsigned char>(bytes[i + k]);
                i += n;
            } else if (info == 31) {
                arg = kOpenEnded;
            }
            if (major == 2 || major == 3) {
                if (info == 31) {
                    open.push_back({kOpenEnded, false, false, major});
                    continue;
                }
                if (bytes.size() - i < arg) return;
                i += static_cast<std::size_t>(arg);
            } else if (major == 4 || major == 5) {
                if (arg != kOpenEnded && arg > (major == 4 ? most_items : most_members)) return;
                if (depth == kMaxJsonDepth)
                    refuse("lists and maps nest deeper than " + std::to_string(kMaxJsonDepth) + " levels");
                if (arg != 0) {
                    ++depth;
                    open.push_back({arg, major == 5, major == 5});
                    continue;
                }
            }
        }
        // An item is complete: it may complete the lists and maps around it.
        for (;;) {
            if (open.empty()) return;  // the whole document
            Open& t = open.back();
            if (t.chunks_of >= 0) break;
            if (t.map && t.key_next) {
                t.key_next = false;
                break;
            }
            t.key_next = t.map;
            if (t.left == kOpenEnded || --t.left > 0) break;
            open.pop_back();
            --depth;
        }
    }
}

}  // namespace

Json read_cbor(std::string_view bytes) {
    check_shape(bytes);
    CborDocument doc;
    Json::sax_parse(bytes.begin(), bytes.end(), &doc, nlohmann::detail::input_format_t::cbor, true);
    return doc.take();
}

}  // namespace infra
