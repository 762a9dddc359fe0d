#include <deque>
#include <string>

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

}  // namespace

Json read_cbor(std::string_view bytes) {
    CborDocument doc;
    Json::sax_parse(bytes.begin(), bytes.end(), &doc, nlohmann::detail::input_format_t::cbor, true);
    return doc.take();
}

}  // namespace infra
