/*
 * Reads the active sheet of an xlsx workbook, from a path or from bytes, into rows of JSON values
 * padded to one width. read_archive sets the order: the sheet list, the relationships, the shared
 * strings and the styles come before the sheet, whose cells need them. Parts are read through
 * Part, which inflates an entry once to check its size and its tokens and a second time to feed
 * Qt's pull parser in chunks. The Archive is shared by these parts and adds up their inflated
 * bytes against one limit. Input that breaks a rule is refused with a ReadError, so no partly read
 * sheet is returned.
 */
#include "core/export/xlsx/reader.hpp"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "core/infra/num.hpp"
#include "core/infra/utf8.hpp"
#include "fem/text/excerpt.hpp"

namespace xlsx {

// The base class is built first, while part and reason are still whole; they are moved into the
// members afterwards. An empty part stands for the archive itself and leaves the reason alone as
// the message.
ReadError::ReadError(std::string part, std::string reason)
    : std::runtime_error(part.empty() ? reason : fem::text::excerpt(part) + ": " + reason),
      part_(std::move(part)),
      reason_(std::move(reason)) {}

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The parser reads a token that spans chunks again from its start with every chunk, so
// one long token (a comment, a text) fed in fixed chunks costs the square of its length.
// Chunks that double while no token comes keep that linear.
constexpr std::size_t kMaxChunk = 16 * 1024 * 1024;
constexpr const char* kWorkbookPart = "xl/workbook.xml";
constexpr const char* kWorkbookRels = "xl/_rels/workbook.xml.rels";

// A comma goes in where the number of digits left is a multiple of three: 1048576 has seven, so
// commas land before the second and the fifth digit and give 1,048,576.
std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of longer UTF-8 characters stay
// as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// ---------------------------------------------------------------------------------------
// The archive and one part of it, fed to a pull parser chunk by chunk.

struct ZipCloser {
    // Closes without writing, which suits archives opened read-only, and has no failure to report,
    // unlike zip_close.
    void operator()(zip_t* z) const { zip_discard(z); }
};

struct Archive {
    std::unique_ptr<zip_t, ZipCloser> zip;
    // Inflated bytes of the parts counted so far. It lives here rather than in Part so that the
    // limit on the sum holds across parts.
    std::uint64_t read_total = 0;

    bool has(const std::string& name) const { return zip_name_locate(zip.get(), name.c_str(), ZIP_FL_NOCASE) >= 0; }
};

std::string open_reason(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return "not a workbook: the file is not a ZIP archive";
    case ZIP_ER_INCONS: return "not a workbook: the ZIP archive is damaged or truncated";
    case ZIP_ER_NOENT: return "the file does not exist";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ: return std::string("the file could not be read: ") + std::strerror(errno);
    default: {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        // Copied into a string before zip_error_fini, which releases what the error holds.
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return "the file could not be opened as a ZIP archive: " + text;
    }
    }
}

void check_entries(const Archive& a) {
    const zip_int64_t n = zip_get_num_entries(a.zip.get(), 0);
    if (n > kMaxEntries)
        throw ReadError("", "the archive holds " + thousands(static_cast<std::uint64_t>(n)) + " entries, more than " +
                                thousands(kMaxEntries));
}

// Prefixes are a file's own choice, so "x:row" and "row" both give "row". The result is a view
// into the argument and lasts no longer than it does.
QStringView local_name(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Matches by local name and takes the first hit, so "id" finds "r:id" but not "sheetId". None
// means that the attribute is absent, which differs from one present with an empty value.
std::optional<std::string> attribute(const QXmlStreamAttributes& attrs, std::string_view name) {
    const QLatin1StringView wanted(name.data(), static_cast<qsizetype>(name.size()));
    for (const QXmlStreamAttribute& a : attrs)
        if (local_name(a.qualifiedName()) == wanted) return a.value().toString().toStdString();
    return std::nullopt;
}

// Sizes every token of a part from its bytes before the parser sees any of them. The
// parser compares each attribute of a start tag with every other one before it, and holds
// a token whole (a tag, a run of text, a comment), in UTF-16 and more than once, so one
// element of many attributes or one very long token costs time or memory out of all
// proportion to the file.
class TokenLimits {
public:
    // Why the bytes so far break a limit; none while they keep them. The first reason
    // stands: later bytes are not looked at.
    const std::optional<std::string>& feed(std::string_view bytes) {
        if (problem_) return problem_;
        if (width_ == 0) {
            // head_ is shorter than four bytes as long as width_ is 0, so the subtraction cannot
            // wrap. Once full it goes through units() like the rest, which keeps these first bytes
            // in the counts and the line numbers.
            const std::size_t take = std::min(bytes.size(), 4 - head_.size());
            head_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (head_.size() < 4) return problem_;
            choose_encoding();
            units(head_);
        }
        units(bytes);
        return problem_;
    }

private:
    // Open lasts for the one unit after '<', and Bang until the characters after "<!" settle the
    // kind. The states after them return to Text at their closer.
    enum class State { Text, Open, Bang, Tag, Declaration, Instruction, Comment, Cdata };

    // UTF-16 and UTF-32 by their byte-order mark or by the zero bytes of a leading '<'
    // or blank; else one byte a unit (UTF-8 and the single-byte encodings).
    void choose_encoding() {
        const auto b = [&](int i) { return static_cast<unsigned char>(head_[static_cast<std::size_t>(i)]); };
        width_ = 1;
        // The little-endian marks begin alike: FF FE 00 00 is UTF-32, FF FE before other bytes
        // UTF-16. Without a mark, '<' followed by '?' reads 3C 00 3F 00 in UTF-16 and the '<'
        // alone 3C 00 00 00 in UTF-32, which the last test tells apart.
        if (b(0) == 0xFF && b(1) == 0xFE) width_ = b(2) == 0 && b(3) == 0 ? 4 : 2;
        else if (b(0) == 0xFE && b(1) == 0xFF) width_ = 2, big_endian_ = true;
        else if (b(0) == 0 && b(1) == 0) width_ = 4, big_endian_ = true;
        else if (b(0) == 0) width_ = 2, big_endian_ = true;
        else if (b(1) == 0) width_ = b(2) == 0 && b(3) == 0 ? 4 : 2;
    }

    void units(std::string_view bytes) {
        if (width_ == 1) {
            for (std::size_t i = 0; i < bytes.size() && !problem_; ++i) {
                if (state_ == State::Text) {
                    // The common case, a run of text, in bulk.
                    const std::size_t lt = bytes.find('<', i);
                    const std::size_t stop = lt == std::string_view::npos ? bytes.size() : lt;
                    if (stop > i) {
                        // Goes before the newlines are added to line_, because text() records the
                        // line on which a new run starts.
                        text(stop - i);
                        line_ += static_cast<std::uint64_t>(std::count(bytes.begin() + i, bytes.begin() + stop, '\n'));
                        i = stop;
                        // A chunk that ends in text leaves i at its end, where there is no byte
                        // for unit() to read.
                        if (i == bytes.size() || problem_) break;
                    }
                }
                unit(static_cast<unsigned char>(bytes[i]));
            }
            return;
        }
        std::size_t i = 0;
        // Finishes a unit that the end of the last chunk cut in two: in little-endian UTF-16 a '<'
        // may leave 3C behind and find its 00 here. If the new bytes do not complete it, it waits
        // for the next call.
        if (!carry_.empty()) {
            while (carry_.size() < static_cast<std::size_t>(width_) && i < bytes.size()) carry_ += bytes[i++];
            if (carry_.size() < static_cast<std::size_t>(width_)) return;
            unit(decode(carry_.data()));
            carry_.clear();
        }
        for (; i + static_cast<std::size_t>(width_) <= bytes.size() && !problem_; i += static_cast<std::size_t>(width_))
            unit(decode(bytes.data() + i));
        if (!problem_) carry_.assign(bytes.substr(i));
    }

    std::uint32_t decode(const char* p) const {
        std::uint32_t v = 0;
        for (int k = 0; k < width_; ++k) {
            // Takes the most significant byte first, so little-endian units are read backwards: 3C
            // 00 gives 0x3C. Surrogate pairs are not joined, since the scan compares units with
            // ASCII characters alone.
            const auto byte = static_cast<unsigned char>(p[big_endian_ ? k : width_ - 1 - k]);
            v = (v << 8) | byte;
        }
        return v;
    }

    void text(std::size_t n) {
        // A count of 0 marks the start of a new run; unit() sets it back at the next '<'.
        if (text_bytes_ == 0) text_line_ = line_;
        text_bytes_ += n;
        if (text_bytes_ > kMaxTokenBytes)
            problem_ = "a run of text at line " + std::to_string(text_line_) + " passes the limit of " +
                       thousands(kMaxTokenBytes) + " bytes";
    }

    void unit(std::uint32_t c) {
        const auto w = static_cast<std::uint64_t>(width_);
        if (state_ == State::Text) {
            if (c != '<') {
                text(w);
                if (c == '\n') ++line_;
                return;
            }
            text_bytes_ = 0;
            token_bytes_ = 0;
            token_line_ = line_;
            attributes_ = 0;
            state_ = State::Open;
        } else if (c == '\n') {
            ++line_;
        }
        // Counts bytes, not characters, with the '<' and the closer included: a tag of 100
        // characters in UTF-16 counts 200.
        token_bytes_ += w;
        if (token_bytes_ > kMaxTokenBytes) {
            problem_ = token_name() + " at line " + std::to_string(token_line_) + " passes the limit of " +
                       thousands(kMaxTokenBytes) + " bytes";
            return;
        }
        switch (state_) {
        case State::Text: break;
        case State::Open:
            if (token_bytes_ == w) return;  // the '<' itself
            if (c == '/') state_ = State::Tag, start_tag_ = false;
            else if (c == '?') state_ = State::Instruction, previous_ = 0;
            else if (c == '!') state_ = State::Bang, bang_.clear();
            else state_ = State::Tag, start_tag_ = true, tag_unit(c);
            break;
        case State::Bang: {
            // "<!--" opens a comment, "<![CDATA[" a CDATA section, anything else a declaration.
            bang_ += c < 0x80 ? static_cast<char>(c) : '\x80';
            // The choice stays open while bang_ is the start of either opener: "-" waits, "-x"
            // makes a declaration. The units passed over while waiting hold no quote and no '>',
            // so tag_unit needs to see only the one that decides.
            constexpr std::string_view comment = "--", cdata = "[CDATA[";
            if (bang_ == comment) state_ = State::Comment, run_ = 0;
            else if (bang_ == cdata) state_ = State::Cdata, run_ = 0;
            else if (!comment.starts_with(bang_) && !cdata.starts_with(bang_))
                state_ = State::Declaration, start_tag_ = false, tag_unit(c);
            break;
        }
        case State::Tag:
            // No tag holds a '<', even quoted: the parser stops there, so the scan starts
            // the next token there rather than sizing one tag to the end of the part.
            if (c == '<') {
                // A quote left open would swallow the closing '>' of the next tag. The '<' is then
                // handed to unit() again in state Text, which opens a new token and does not
                // recurse further.
                quote_ = 0;
                state_ = State::Text;
                token_bytes_ = 0;
                unit(c);
                return;
            }
            tag_unit(c);
            break;
        case State::Declaration: tag_unit(c); break;
        case State::Instruction:
            // previous_ starts at 0, so the '?' of the opening "<?" does not count towards the
            // closer and "<?>" stays open.
            if (previous_ == '?' && c == '>') state_ = State::Text;
            previous_ = c;
            break;
        case State::Comment:
        case State::Cdata: {
            // Two or more closers in a row before the '>' end the section, so "--->" works like
            // "-->". run_ starts at 0 after the opener, whose own dashes therefore do not count.
            const std::uint32_t closer = state_ == State::Comment ? '-' : ']';
            if (c == closer) {
                ++run_;
            } else {
                if (c == '>' && run_ >= 2) state_ = State::Text;
                run_ = 0;
            }
            break;
        }
        }
    }

    // Inside a tag or declaration: quoted values, the '=' of each attribute, the closing '>'.
    void tag_unit(std::uint32_t c) {
        // Inside quotes nothing but the same quote character matters, so the value "a=b>c" adds no
        // attribute and does not end the tag. Outside them, one '=' in a start tag counts as one
        // attribute.
        if (quote_ != 0) {
            if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '=' && start_tag_) {
            if (++attributes_ > kMaxAttributes)
                problem_ = "an element at line " + std::to_string(token_line_) + " has more than " +
                           std::to_string(kMaxAttributes) + " attributes, the limit";
        } else if (c == '>') {
            state_ = State::Text;
        }
    }

    std::string token_name() const {
        switch (state_) {
        case State::Declaration: return "a declaration";
        case State::Instruction: return "a processing instruction";
        case State::Comment: return "a comment";
        case State::Cdata: return "a CDATA section";
        // Covers Open and Bang as well, where the kind of the token is not settled yet.
        default: return "a tag";
        }
    }

    int width_ = 0;  // bytes a unit; 0 until the first four bytes are in
    bool big_endian_ = false;
    // head_ gathers the first four bytes; carry_ holds a unit cut by the end of a chunk and stays
    // empty while units are one byte wide.
    std::string head_, carry_;
    State state_ = State::Text;
    // The current line, the line where the run of text began and the line where the token began;
    // the messages give the last two, not the place where the limit was passed.
    std::uint64_t line_ = 1, text_line_ = 1, token_line_ = 1;
    std::uint64_t text_bytes_ = 0, token_bytes_ = 0, attributes_ = 0;
    bool start_tag_ = false;
    // quote_ is the open quote character or 0, previous_ the last unit of an instruction, and run_
    // the closers in a row inside a comment or a CDATA section.
    std::uint32_t quote_ = 0, previous_ = 0, run_ = 0;
    std::string bang_;
    std::optional<std::string> problem_;
};

// One archive entry as a stream of XML tokens. The constructor takes a reference to the archive,
// which must outlive the part, and owns an open entry, hence no copies.
class Part {
public:
    Part(Archive& archive, std::string name) : archive_(archive), name_(std::move(name)) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(archive_.zip.get(), name_.c_str(), ZIP_FL_NOCASE, &st) != 0)
            throw ReadError(name_, "no such part in the archive");
        // Refusing a declared size costs no inflation. The entry may declare none, or a wrong one,
        // so count() measures the real bytes as well.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes)
            throw ReadError(name_, "the part declares " + thousands(st.size) + " bytes, more than the limit of " +
                                       thousands(kMaxPartBytes));
        // Must come before the parser gets its data. If it throws, the destructor does not run, so
        // count() closes its own handle.
        count();
        file_ = open();
        // Elements and attributes are matched by local name, so the parser has no need to resolve
        // prefixes and hands them over as written.
        xml_.setNamespaceProcessing(false);
    }
    ~Part() {
        if (file_) zip_fclose(file_);
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    const std::string& name() const { return name_; }
    // The part's size, inflated.
    std::uint64_t bytes() const { return bytes_; }
    QXmlStreamReader& xml() { return xml_; }

    // The next token; throws for malformed XML, a DOCTYPE or an exceeded limit.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // With data still to come, a premature end means that the parser has used up its
                // bytes, not that the XML is broken: it gets the next chunk and goes on. After the
                // end of the entry the same error is real.
                if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !eof_) {
                    chunk_ = tokens_since_feed_ == 0 ? std::min(chunk_ * 2, kMaxChunk) : kChunk;
                    tokens_since_feed_ = 0;
                    feed();
                    continue;
                }
                fail("malformed XML at line " + std::to_string(xml_.lineNumber()) + ", column " +
                     std::to_string(xml_.columnNumber()) + ": " + fem::text::excerpt(xml_.errorString().toStdString(), 200));
            }
            // Entities of a document's own can be declared in a DOCTYPE and nowhere else, so
            // refusing it also rules out their expansion.
            if (token == QXmlStreamReader::DTD) fail("a DOCTYPE declaration is not allowed in a workbook part");
            ++tokens_since_feed_;
            return token;
        }
    }

    // Valid until the next token.
    QStringView element() const { return local_name(xml_.qualifiedName()); }
    std::optional<std::string> attr(std::string_view name) const { return attribute(xml_.attributes(), name); }

    // The character data up to the end of the current element, nested elements' included.
    std::string text() {
        std::string out;
        // The start tag has been read already, so the depth begins at 1. The loop takes the
        // matching end tag too, and a caller that tracks depth must not count that one again.
        int depth = 1;
        while (depth > 0) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) ++depth;
            else if (t == QXmlStreamReader::EndElement) --depth;
            else if (t == QXmlStreamReader::Characters) append(out);
            else if (t == QXmlStreamReader::EndDocument) fail("the XML ends inside an element");
        }
        return out;
    }

    void append(std::string& out) const {
        const QByteArray utf8 = xml_.text().toUtf8();
        out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }

    [[noreturn]] void fail(const std::string& reason) const { throw ReadError(name_, reason); }

private:
    zip_file_t* open() {
        zip_file_t* f = zip_fopen(archive_.zip.get(), name_.c_str(), ZIP_FL_NOCASE);
        if (!f) throw ReadError(name_, std::string("the entry cannot be read: ") + zip_strerror(archive_.zip.get()));
        return f;
    }

    // Inflates the entry once without parsing, so a bomb is refused at the speed of inflation
    // rather than of the parser, and sizes its tokens. Its size limits go first: a part past
    // them is refused for its size whatever its tokens.
    void count() {
        zip_file_t* f = open();
        std::vector<char> buf(1 << 20);
        std::uint64_t bytes = 0;
        TokenLimits tokens;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
            if (n < 0) {
                // Copied before zip_fclose, since the text belongs to the open entry.
                const std::string why = zip_file_strerror(f);
                zip_fclose(f);
                fail("the entry is damaged: " + why);
            }
            if (n == 0) break;
            bytes += static_cast<std::uint64_t>(n);
            // Added in this pass alone; feed() reads the same bytes again without adding them.
            archive_.read_total += static_cast<std::uint64_t>(n);
            const bool part_over = bytes > kMaxPartBytes, all_over = archive_.read_total > kMaxReadBytes;
            if (part_over || all_over) {
                zip_fclose(f);
                if (part_over) fail("the part inflates past the limit of " + thousands(kMaxPartBytes) + " bytes");
                fail("the workbook's parts inflate past the limit of " + thousands(kMaxReadBytes) + " bytes in all");
            }
            // The verdict waits until the loop is over. After a broken limit the call returns at
            // once, so the remaining blocks cost little more than their inflation.
            tokens.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        }
        zip_fclose(f);
        bytes_ = bytes;
        // An empty feed adds nothing and hands back the stored reason, if there is one.
        if (const auto& why = tokens.feed({})) fail(*why);
    }

    void feed() {
        buf_.resize(chunk_);
        const zip_int64_t n = zip_fread(file_, buf_.data(), buf_.size());
        if (n < 0) fail(std::string("the entry is damaged: ") + zip_file_strerror(file_));
        if (n == 0) {
            // No data is added, so the parser reports the premature end once more, and next() then
            // treats it as malformed XML.
            eof_ = true;
            return;
        }
        // Counted already; the second pass over the same bytes only keeps to it.
        part_bytes_ += static_cast<std::uint64_t>(n);
        if (part_bytes_ > kMaxPartBytes)
            fail("the part inflates past the limit of " + thousands(kMaxPartBytes) + " bytes");
        // This QByteArray constructor copies the bytes, which lets buf_ be filled again by the
        // next chunk.
        xml_.addData(QByteArray(buf_.data(), static_cast<qsizetype>(n)));
    }

    Archive& archive_;
    std::string name_;
    zip_file_t* file_ = nullptr;
    QXmlStreamReader xml_;
    // part_bytes_ grows as feed() reads; bytes_ is the full size that count() found and is set
    // before parsing starts.
    std::uint64_t part_bytes_ = 0, bytes_ = 0;
    bool eof_ = false;
    std::size_t chunk_ = kChunk / 2;
    std::size_t tokens_since_feed_ = 1;
    std::vector<char> buf_;
};

// Reads a part to its end, handing every start element to `on_start`.
template <class OnStart>
void walk(Part& part, OnStart on_start) {
    // on_start may read further tokens itself, as the shared strings do. No depth is kept here, so
    // an end tag taken elsewhere upsets nothing. The view it is given is valid only until it asks
    // for the next token.
    for (;;) {
        const auto t = part.next();
        if (t == QXmlStreamReader::EndDocument) return;
        if (t == QXmlStreamReader::StartElement) on_start(part.element());
    }
}

// ---------------------------------------------------------------------------------------
// Texts.

// The escape "_xHHHH_" at s[i]: the UTF-16 code unit it stands for and its length in
// bytes. A hex place may hold any decimal digit; one outside ASCII makes the unit 0.
bool escape_at(const std::string& s, std::size_t i, std::uint32_t& unit, std::size_t& length) {
    // "_x000D_" gives the unit 0x0D and the length 7. The index i may equal the size of s, as it
    // can when decode_escapes looks for a second half at the end of the text.
    if (i + 1 >= s.size() || s[i] != '_' || s[i + 1] != 'x') return false;
    std::size_t j = i + 2;
    std::uint32_t v = 0;
    bool ascii = true;
    for (int k = 0; k < 4; ++k) {
        if (j >= s.size()) return false;
        const auto [cp, n] = infra::detail::decode_utf8(s, j);
        if (cp >= '0' && cp <= '9') v = v * 16 + static_cast<std::uint32_t>(cp - '0');
        else if (cp >= 'a' && cp <= 'f') v = v * 16 + static_cast<std::uint32_t>(cp - 'a' + 10);
        else if (cp >= 'A' && cp <= 'F') v = v * 16 + static_cast<std::uint32_t>(cp - 'A' + 10);
        else if (cp >= 0x80 && cp <= 0xFFFF && QChar::isDigit(static_cast<char32_t>(cp))) ascii = false;
        else return false;
        j += n;
    }
    if (j >= s.size() || s[j] != '_') return false;
    unit = ascii ? v : 0;
    // A length in bytes, and so more than 7 when a place holds a digit from outside ASCII.
    length = j + 1 - i;
    return true;
}

bool high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// "_xHHHH_" stands for the UTF-16 code unit HHHH (a carriage return, a tab, an underscore).
// Decoded in place from `from` on, since the text only shrinks: an escaped high surrogate
// followed by an escaped low one makes one character, any other surrogate a '?'.
void decode_escapes(std::string& s, std::size_t from = 0) {
    if (s.find("_x", from) == std::string::npos) return;
    // r reads and w writes. An escape of at least seven bytes becomes at most three, and a pair of
    // at least fourteen becomes four, so w cannot overtake r.
    std::size_t r = from, w = from;
    std::string character;
    auto put = [&](std::uint32_t cp) {
        character.clear();
        infra::detail::append_utf8(character, cp);
        std::copy(character.begin(), character.end(), s.begin() + static_cast<std::ptrdiff_t>(w));  // never past r
        w += character.size();
    };
    while (r < s.size()) {
        std::uint32_t unit = 0, low = 0;
        std::size_t length = 0, low_length = 0;
        if (s[r] != '_' || !escape_at(s, r, unit, length)) {
            // Output is not scanned again: in "_x005F_x0041_" the first seven bytes become "_" and
            // the rest is copied, which leaves the literal text "_x0041_".
            s[w++] = s[r++];
            continue;
        }
        r += length;
        if (high_surrogate(unit) && escape_at(s, r, low, low_length) && low_surrogate(low)) {
            r += low_length;
            // The units D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, one character
            // outside the basic plane.
            put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            put(high_surrogate(unit) || low_surrogate(unit) ? '?' : unit);
        }
    }
    s.resize(w);
}

std::string decoded(std::string s) {
    decode_escapes(s);
    return s;
}

// The text of a string item (<si> or <is>), appended to `out`: its <t> elements joined,
// phonetic runs left out.
void string_item(Part& part, std::string& out) {
    // out may already hold other strings, as the shared pool does. Decoding from this point leaves
    // them alone; a second pass could take their decoded text for escapes.
    const std::size_t start = out.size();
    // Each depth names the element that opened the state, with 0 for none. A <t> with "AB" beside
    // an <rPh> whose <t> holds "xy" gives "AB".
    int depth = 1, phonetic_depth = 0, text_depth = 0;
    while (depth > 0) {
        const auto t = part.next();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = part.element();
            if (name == u"rPh" && phonetic_depth == 0) phonetic_depth = depth;
            else if (name == u"t" && text_depth == 0) text_depth = depth;
        } else if (t == QXmlStreamReader::EndElement) {
            // Compared before depth drops, because the stored value is the depth of the element
            // itself, counted after its start.
            if (depth == phonetic_depth) phonetic_depth = 0;
            if (depth == text_depth) text_depth = 0;
            --depth;
        } else if (t == QXmlStreamReader::Characters) {
            if (text_depth != 0 && phonetic_depth == 0) part.append(out);
        } else if (t == QXmlStreamReader::EndDocument) {
            part.fail("the XML ends inside a string item");
        }
    }
    // Done once the pieces are joined, since the parser may hand over one text in several tokens
    // and cut an escape between them.
    decode_escapes(out, start);
}

// The shared strings, each held once: one buffer with the end offset of each.
struct SharedStrings {
    std::string pool;
    // "ab" and "c" give the pool "abc" and the ends 2 and 3. The offsets have 32 bits, so a larger
    // kMaxPartBytes must still keep the pool below 4 GiB.
    std::vector<std::uint32_t> ends;

    std::size_t size() const { return ends.size(); }
    // i must be below size(). The view points into pool and is valid as long as the pool is
    // neither changed nor destroyed.
    std::string_view at(std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(pool).substr(begin, ends[i] - begin);
    }
};

SharedStrings read_shared_strings(Archive& a, const std::string& name) {
    SharedStrings out;
    Part part(a, name);
    // The texts of a UTF-8 part take no more bytes than the part: sized once, the pool
    // is never copied while it grows.
    out.pool.reserve(static_cast<std::size_t>(part.bytes()));
    walk(part, [&](QStringView element) {
        if (element != u"si") return;
        string_item(part, out.pool);
        // Pushed for an empty item too; without it the later strings would shift and the cells'
        // indices would point at the wrong ones.
        out.ends.push_back(static_cast<std::uint32_t>(out.pool.size()));
    });
    return out;
}

// ---------------------------------------------------------------------------------------
// Number formats.

enum class DateKind { None, Date, Time, DateTime };

DateKind builtin_kind(std::int64_t id) {
    if (id >= 14 && id <= 17) return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateKind::Time;
    if (id == 22) return DateKind::DateTime;
    return DateKind::None;
}

// A custom code is a date or time format when date or time letters stand outside quoted
// texts, brackets ([Red], [$-409], [h]) and escaped or spacing characters.
DateKind code_kind(const std::string& code) {
    // "yyyy-mm-dd" gives Date, "hh:mm" Time, "d hh:mm" DateTime and "0.00" None. An m is noted
    // apart because it means months or minutes depending on the letters around it.
    bool date = false, time = false, month_or_minute = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            // The rest of the code then counts as quoted, and the kind follows from the letters
            // seen before it.
            if (close == std::string::npos) break;
            i = close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Skips the character after it as well, so the d in "\d" is not taken for a day.
            ++i;
        } else {
            switch (c) {
            case 'd': case 'D': case 'y': case 'Y': date = true; break;
            case 'h': case 'H': case 's': case 'S': time = true; break;
            case 'm': case 'M': month_or_minute = true; break;
            default: break;
            }
        }
    }
    // Next to a time letter an m is read as minutes and adds no date; without one it makes the
    // format a date, as in "mmm".
    if (time) return date ? DateKind::DateTime : DateKind::Time;
    return date || month_or_minute ? DateKind::Date : DateKind::None;
}

// The date kind of every cell format (cellXfs), by index.
std::vector<DateKind> read_styles(Archive& a, const std::string& name) {
    // The codes are collected here and looked up after the part has ended, so the result does not
    // depend on whether they stand before or after the formats that use them.
    std::map<std::int64_t, std::string> codes;
    std::vector<std::int64_t> xf_formats;
    Part part(a, name);
    int depth = 0, cell_xfs_depth = 0;
    for (;;) {
        const auto t = part.next();
        if (t == QXmlStreamReader::EndDocument) break;
        if (t == QXmlStreamReader::EndElement) {
            if (depth == cell_xfs_depth) cell_xfs_depth = 0;
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        ++depth;
        const QStringView element = part.element();
        if (element == u"numFmt") {
            const auto id = num::parse_int_text(part.attr("numFmtId").value_or(""));
            if (id) codes[*id] = part.attr("formatCode").value_or("");
        } else if (element == u"cellXfs") {
            // A cell's style number counts the <xf> elements directly under cellXfs. Those in
            // other lists, such as cellStyleXfs, must stay out, or the indices would be off.
            cell_xfs_depth = depth;
        } else if (element == u"xf" && cell_xfs_depth != 0 && depth == cell_xfs_depth + 1) {
            // An entry is pushed even when the number cannot be read, with 0 in its place, so that
            // the positions keep matching the style numbers.
            xf_formats.push_back(num::parse_int_text(part.attr("numFmtId").value_or("0")).value_or(0));
        }
    }
    std::vector<DateKind> out;
    out.reserve(xf_formats.size());
    for (const std::int64_t id : xf_formats) {
        const auto it = codes.find(id);
        // A code given in the file goes before the built-in meaning of the same number.
        out.push_back(it != codes.end() ? code_kind(it->second) : builtin_kind(id));
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Dates.

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February belong to the year before. For 1970-01-01 that is year 1969, era 4, year 369 of the
    // era and day 306: 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Holds for 0 to 99 only; a larger value would give a character past '9'.
std::string two(unsigned v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

std::string civil_text(std::int64_t days) {
    // Undoes the steps of days_from_civil, so both must keep the same shift and the same March
    // start.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February; these fall in the next
    // calendar year, which the line below adds.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    std::string year = std::to_string(y);
    while (year.size() < 4) year.insert(year.begin(), '0');
    return year + "-" + two(m) + "-" + two(d);
}

// Expects the seconds of one day, 0 to 86399, as the remainder in serial_text gives them.
std::string clock_text(std::int64_t seconds) {
    return two(static_cast<unsigned>(seconds / 3600)) + ":" + two(static_cast<unsigned>(seconds / 60 % 60)) + ":" +
           two(static_cast<unsigned>(seconds % 60));
}

// The text of a date serial, or none when it lies outside 0 to 9999-12-31.
std::optional<std::string> serial_text(double serial, DateKind kind, bool date1904) {
    if (!std::isfinite(serial) || serial < 0.0 || serial >= 2958466.0) return std::nullopt;
    // 1900 system: serials below 60 skip the 29 February 1900 that never was.
    if (!date1904 && serial > 0.0 && serial < 60.0) serial += 1.0;
    // Rounded to whole seconds before the split, so a time a hair before midnight carries into the
    // next day and does not show 60 seconds. A serial of 44927.5 gives day 44927 and second 43200,
    // which is 2023-01-01 at 12:00:00.
    const auto total = static_cast<std::int64_t>(std::llround(serial * 86400.0));
    const std::int64_t day = total / 86400, second = total % 86400;
    // Counted from 1899-12-30, serial 61 is 1 March 1900 as it stands. Serial 59 was raised to 60
    // above and gives 28 February, and serial 1, raised to 2, gives 1 January.
    const std::int64_t epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    switch (kind) {
    case DateKind::Time: return clock_text(second);
    case DateKind::Date:
        // A date format on a value with a time of day falls through and shows both, so the time is
        // not lost.
        if (second == 0) return civil_text(epoch + day);
        [[fallthrough]];
    default: return civil_text(epoch + day) + " " + clock_text(second);
    }
}

// An ISO 8601 value of a t="d" cell: its date and time of day, zone and fractions dropped.
std::string iso_text(const std::string& v) {
    auto digits = [&](std::size_t at, std::size_t n) {
        if (at + n > v.size()) return false;
        for (std::size_t i = at; i < at + n; ++i)
            if (v[i] < '0' || v[i] > '9') return false;
        return true;
    };
    // The size test stands before the direct indexing, which would otherwise read past a short
    // text; digits() checks its own bounds.
    const bool date = digits(0, 4) && v.size() >= 10 && v[4] == '-' && digits(5, 2) && v[7] == '-' && digits(8, 2);
    // After a date the time starts at position 11, behind the 'T' or blank: "2023-01-01T12:30:00Z"
    // gives "2023-01-01 12:30:00". On its own it starts at 0, and "12:30:00.5" gives "12:30:00".
    const std::size_t t = date ? 11 : 0;
    const bool time = (!date || (v.size() > 10 && (v[10] == 'T' || v[10] == ' '))) && digits(t, 2) &&
                      v.size() >= t + 8 && v[t + 2] == ':' && digits(t + 3, 2) && v[t + 5] == ':' && digits(t + 6, 2);
    if (date && time) return v.substr(0, 10) + " " + v.substr(11, 8);
    if (date) return v.substr(0, 10);
    if (time) return v.substr(0, 8);
    // A text of neither shape is passed on unchanged rather than refused.
    return v;
}

// ---------------------------------------------------------------------------------------
// The workbook and its sheet.

struct SheetEntry {
    std::string name;
    std::string rel_id;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    // Kept as text and parsed in read_archive, where a missing or unreadable value falls back to
    // the first sheet.
    std::string active_tab;
    bool date1904 = false;
};

bool truthy_attr(const std::optional<std::string>& v) { return v && (*v == "1" || lower(*v) == "true"); }

WorkbookInfo read_workbook(Archive& a) {
    if (!a.has(kWorkbookPart)) throw ReadError(kWorkbookPart, "no such part in the archive: the file is not a workbook");
    WorkbookInfo info;
    Part part(a, kWorkbookPart);
    bool view_seen = false;
    walk(part, [&](QStringView element) {
        if (element == u"workbookPr") {
            info.date1904 = truthy_attr(part.attr("date1904"));
        } else if (element == u"workbookView" && !view_seen) {
            // Further views are passed over, so the active tab is that of the first one even if it
            // names none.
            view_seen = true;
            info.active_tab = part.attr("activeTab").value_or("");
        } else if (element == u"sheet") {
            // The order of this list matters, because the active tab is an index into it.
            info.sheets.push_back({part.attr("name").value_or(""), part.attr("id").value_or("")});
        }
    });
    if (info.sheets.empty()) part.fail("the workbook lists no sheets");
    return info;
}

struct Relationship {
    std::string target;
    std::string type;
    bool external = false;
};

std::map<std::string, Relationship> read_relationships(Archive& a) {
    std::map<std::string, Relationship> out;
    // An empty map is no error yet; read_archive refuses the workbook when it finds no entry for
    // the sheet.
    if (!a.has(kWorkbookRels)) return out;
    Part part(a, kWorkbookRels);
    walk(part, [&](QStringView element) {
        if (element != u"Relationship") return;
        const std::string id = part.attr("Id").value_or("");
        // try_emplace keeps the first of two relationships with the same id.
        out.try_emplace(id, Relationship{part.attr("Target").value_or(""), part.attr("Type").value_or(""),
                                         lower(part.attr("TargetMode").value_or("")) == "external"});
    });
    return out;
}

// A relationship target as a part name inside the archive: relative to "xl/", or to the
// archive's root after a leading "/". Nothing may climb out.
std::string part_name(const Relationship& rel) {
    if (rel.external) throw ReadError(kWorkbookRels, "the target \"" + fem::text::excerpt(rel.target) + "\" lies outside the workbook");
    std::string path = rel.target;
    std::string base = "xl/";
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/styles.xml" becomes
    // "xl/styles.xml", and "./a//b" becomes "xl/a/b", since empty and "." segments are dropped.
    if (!path.empty() && path.front() == '/') base.clear();
    std::string out = base;
    std::size_t pos = path.find_first_not_of('/');
    while (pos != std::string::npos && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(pos, end - pos);
        if (segment == "..")
            throw ReadError(kWorkbookRels, "the target \"" + fem::text::excerpt(rel.target) + "\" leads out of the archive");
        if (!segment.empty() && segment != ".") out += (out.empty() || out.back() == '/' ? "" : "/") + segment;
        pos = end + 1;
    }
    // An empty target leaves the bare "xl/", which names a folder.
    if (out.empty() || out.back() == '/') throw ReadError(kWorkbookRels, "the target \"" + fem::text::excerpt(rel.target) + "\" names no part");
    return out;
}

// The part of a relationship of the given type, or the usual name when the workbook lists
// none and the archive has it; empty when neither.
std::string related_part(Archive& a, const std::map<std::string, Relationship>& rels, std::string_view type_tail,
                         const std::string& usual) {
    // Only the tail of the type is compared, since the strict and the transitional form of the
    // format use different prefixes. Where several match, the lowest id in the map's order wins.
    for (const auto& [id, rel] : rels)
        if (ends_with(rel.type, type_tail)) return part_name(rel);
    return a.has(usual) ? usual : std::string();
}

// "B12" as (row 12, column 2); none for anything else or past the sheet's bounds.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(const std::string& ref) {
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && i < 3) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        // Letters count in base 26 from 1, without a zero: "AB" is 1 * 26 + 2 = 28.
        col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
        ++i;
    }
    // At least one letter and one to seven further characters must be there, which keeps the row
    // sum small. A fourth letter is caught below, where digits alone are accepted.
    if (i == 0 || col > kMaxColumns || i == ref.size() || ref.size() - i > 7) return std::nullopt;
    std::uint64_t row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    }
    if (row == 0 || row > kMaxRows) return std::nullopt;
    return std::make_pair(row, col);
}

// Turns one worksheet into rows. read() follows the nesting and calls start_row and read_cell,
// which passes its value to place(). The strings and styles are held by reference and must outlive
// the reader, and read() moves the rows out, so it serves for one call.
class SheetReader {
public:
    SheetReader(Archive& a, const std::string& name, std::string sheet_name, const SharedStrings& strings,
                const std::vector<DateKind>& styles, bool date1904)
        : part_(a, name), sheet_name_(std::move(sheet_name)), strings_(strings), styles_(styles), date1904_(date1904) {}

    Rows read() {
        // The last two hold the depth of the open sheetData and row, or 0. Rows count only
        // directly under the one and cells only directly under the other, so elements of the same
        // name elsewhere are passed over.
        int depth = 0, data_depth = 0, row_depth = 0;
        for (;;) {
            const auto t = part_.next();
            if (t == QXmlStreamReader::EndDocument) break;
            if (t == QXmlStreamReader::EndElement) {
                if (depth == data_depth) data_depth = 0;
                if (depth == row_depth) row_depth = 0;
                --depth;
                continue;
            }
            if (t != QXmlStreamReader::StartElement) continue;
            ++depth;
            const QStringView element = part_.element();
            if (element == u"sheetData" && data_depth == 0) {
                data_depth = depth;
            } else if (data_depth != 0 && element == u"row" && depth == data_depth + 1) {
                row_depth = depth;
                start_row();
            } else if (row_depth != 0 && element == u"c" && depth == row_depth + 1) {
                read_cell();
                --depth;  // read_cell consumed the cell's end
            }
        }
        refuse_non_finite();
        // Done last, when the widest row is known; the added cells are null.
        for (Row& r : rows_) r.resize(width_);
        return std::move(rows_);
    }

private:
    void start_row() {
        const auto r = part_.attr("r");
        if (r) {
            const auto n = num::parse_int_text(*r);
            if (!n || *n < 1 || static_cast<std::uint64_t>(*n) > kMaxRows)
                part_.fail("the row number \"" + fem::text::excerpt(*r) + "\" is not valid");
            // A row that gives its number sets the position; one that gives none follows the row
            // before it.
            row_ = static_cast<std::uint64_t>(*n);
        } else if (++row_ > kMaxRows) {
            part_.fail("the sheet has more than " + thousands(kMaxRows) + " rows, the limit");
        }
        col_ = 0;
    }

    void read_cell() {
        // A cell without a reference goes right of the one before it. The attributes have to be
        // read now, because the next token replaces them.
        std::uint64_t row = row_, col = col_ + 1;
        if (const auto r = part_.attr("r")) {
            const auto ref = cell_ref(*r);
            if (!ref) part_.fail("the cell reference \"" + fem::text::excerpt(*r) + "\" is not valid");
            // The cell's own reference decides where the value goes, even if it names another row;
            // row_ itself stays as it is.
            std::tie(row, col) = *ref;
        }
        if (col > kMaxColumns) part_.fail("a cell lies past the last column, XFD");
        col_ = col;
        const std::string type = part_.attr("t").value_or("n");
        // An unreadable style counts as 0. A negative one turns into a huge number in the cast,
        // lies past the end of the styles and so means no date.
        const std::size_t style = static_cast<std::size_t>(num::parse_int_text(part_.attr("s").value_or("0")).value_or(0));
        const std::string cell = column_letters(col) + std::to_string(row);
        const std::string where = "cell " + cell;

        std::optional<std::string> v, inline_text;
        int depth = 1;
        while (depth > 0) {
            const auto t = part_.next();
            if (t == QXmlStreamReader::StartElement) {
                const QStringView element = part_.element();
                // text() and string_item() consume the end tag of their element, so depth is not
                // raised for these two. Other children, such as a formula, raise it and are read
                // over.
                if (depth == 1 && element == u"v") v = part_.text();
                else if (depth == 1 && element == u"is") string_item(part_, inline_text.emplace());
                else ++depth;
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::EndDocument) {
                part_.fail("the XML ends inside " + where);
            }
        }

        Json value;
        // The inline item goes first, then a plain value. With neither, the return places nothing,
        // so the cell stays null and does not widen the sheet.
        if (type == "inlineStr") {
            if (inline_text) value = text(std::move(*inline_text));
            else if (v) value = text(decoded(std::move(*v)));
            else return;
        } else if (!v) {
            return;  // no value: an empty or formatted cell, or a formula never calculated
        } else if (type == "s") {
            const auto i = num::parse_int_text(*v);
            // The index comes from the file and must be checked before at(), which does not check
            // it.
            if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= strings_.size())
                part_.fail(where + " refers to shared string \"" + fem::text::excerpt(*v) + "\", which the workbook does not hold");
            value = text(strings_.at(static_cast<std::size_t>(*i)));
        } else if (type == "str") {
            value = text(decoded(std::move(*v)));
        } else if (type == "e") {
            // The code of a failed formula, such as "#DIV/0!", is kept as text.
            value = text(*v);
        } else if (type == "b") {
            const std::string b = lower(*v);
            if (b == "1" || b == "true") value = true;
            else if (b == "0" || b == "false") value = false;
            else part_.fail(where + " holds \"" + fem::text::excerpt(*v) + "\", not a truth value");
        } else if (type == "d") {
            value = iso_text(*v);
        } else if (type == "n") {
            value = number(*v, style, cell);
        } else {
            part_.fail(where + " has the unknown type \"" + fem::text::excerpt(type) + "\"");
        }
        place(row, col, std::move(value));
    }

    // A text cell's value, counted against the sheet's text budget before it is copied.
    Json text(std::string_view s) {
        count_text(s.size());
        return Json(std::string(s));
    }
    Json text(std::string&& s) {
        count_text(s.size());
        return Json(std::move(s));
    }
    void count_text(std::size_t bytes) {
        // A shared string counts again for each cell that refers to it, since each gets its own
        // copy: 1,000 cells with one text of 50 bytes count 50,000.
        text_bytes_ += bytes;
        if (text_bytes_ > kMaxTextBytes)
            part_.fail("the cells' texts pass the limit of " + thousands(kMaxTextBytes) + " bytes in all");
    }

    Json number(const std::string& text, std::size_t style, const std::string& cell) {
        // A style past the end of the list, or a workbook without styles, makes the value a plain
        // number.
        const DateKind kind = style < styles_.size() ? styles_[style] : DateKind::None;
        const std::optional<double> x = num::parse_real(text);
        if (!x) part_.fail("cell " + cell + " holds \"" + fem::text::excerpt(text) + "\", not a number");
        if (!std::isfinite(*x)) {
            // Named with the others at the sheet's end, so that one refusal lists them all.
            if (non_finite_.size() < kNamedCells) non_finite_.push_back(cell + " (\"" + fem::text::excerpt(text) + "\")");
            ++non_finite_count_;
            return Json();
        }
        // A serial that serial_text does not accept, such as -1, falls through and stays a number.
        if (kind != DateKind::None)
            if (auto date = serial_text(*x, kind, date1904_)) return *date;
        if (const auto whole = num::parse_int_text(text)) {
            // A whole number too long for 64 bits saturates in parse_int_text: keep it real.
            if (*whole != std::numeric_limits<std::int64_t>::max() && *whole != std::numeric_limits<std::int64_t>::min())
                return *whole;
        }
        return *x;
    }

    void place(std::uint64_t row, std::uint64_t col, Json value) {
        // The padded sheet is at least this large: refuse it before growing anything.
        const std::uint64_t width = std::max<std::uint64_t>(width_, col);
        const std::uint64_t height = std::max<std::uint64_t>(rows_.size(), row);
        // Measures the rectangle from A1, not the cells present: two values, one in row 500,000
        // and one in column 200, already ask for 100,000,000.
        if (height * width > kMaxCells)
            part_.fail("the sheet spans " + thousands(height) + " rows by " + thousands(width) +
                       " columns, more than " + thousands(kMaxCells) + " cells");
        width_ = static_cast<std::size_t>(width);
        if (rows_.size() < row) rows_.resize(static_cast<std::size_t>(row));
        Row& r = rows_[static_cast<std::size_t>(row - 1)];
        // A row grows to its own last cell here and to the full width at the end of read().
        if (r.size() < col) r.resize(static_cast<std::size_t>(col));
        // When two cells name the same place, the later value replaces the earlier one.
        r[static_cast<std::size_t>(col - 1)] = std::move(value);
    }

    // Cells holding a number past the range of a double (1e400) or none at all (NaN, inf).
    void refuse_non_finite() const {
        if (non_finite_count_ == 0) return;
        std::string cells;
        for (const std::string& c : non_finite_) cells += (cells.empty() ? "" : ", ") + c;
        // With 23 such cells, the message names the first 20 and ends in "and 3 more".
        if (non_finite_count_ > non_finite_.size()) cells += " and " + thousands(non_finite_count_ - non_finite_.size()) + " more";
        part_.fail((non_finite_count_ == 1 ? "cell " : "cells ") + cells + " of the sheet \"" +
                   fem::text::excerpt(sheet_name_) + "\" " +
                   (non_finite_count_ == 1 ? "holds a number that is" : "hold numbers that are") +
                   " not finite (past \u00b11.8e308, NaN or infinite)");
    }

    static std::string column_letters(std::uint64_t col) {
        std::string out;
        while (col > 0) {
            // The reverse of the letters in cell_ref. The 1 is taken off because there is no zero
            // digit: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", and so "AB".
            out.insert(out.begin(), static_cast<char>('A' + (col - 1) % 26));
            col = (col - 1) / 26;
        }
        return out;
    }

    static constexpr std::size_t kNamedCells = 20;

    Part part_;
    std::string sheet_name_;
    const SharedStrings& strings_;
    const std::vector<DateKind>& styles_;
    bool date1904_;
    Rows rows_;
    // The largest column placed so far; while reading goes on, rows may be shorter.
    std::size_t width_ = 0;
    // The row and column last seen, counted from 1, with 0 before the first.
    std::uint64_t row_ = 0, col_ = 0;
    std::uint64_t text_bytes_ = 0;
    std::vector<std::string> non_finite_;  // the first kNamedCells of them
    std::uint64_t non_finite_count_ = 0;
};

Rows read_archive(Archive& a) {
    check_entries(a);
    const WorkbookInfo info = read_workbook(a);
    const auto rels = read_relationships(a);

    // Stays 0, the first sheet, when the active tab is missing, unreadable or past the end of the
    // list.
    std::size_t active = 0;
    if (const auto tab = num::parse_int_text(info.active_tab); tab && *tab >= 0 &&
                                                               static_cast<std::uint64_t>(*tab) < info.sheets.size())
        active = static_cast<std::size_t>(*tab);
    const SheetEntry& sheet = info.sheets[active];
    const auto rel = rels.find(sheet.rel_id);
    if (rel == rels.end())
        throw ReadError(kWorkbookRels, "no relationship \"" + fem::text::excerpt(sheet.rel_id) + "\" for the sheet \"" + fem::text::excerpt(sheet.name) + "\"");
    // Checked before the part is opened, since a chart sheet has no cells to read.
    if (ends_with(rel->second.type, "/chartsheet"))
        throw ReadError(kWorkbookPart, "the active sheet \"" + fem::text::excerpt(sheet.name) + "\" is a chart, not a worksheet");
    const std::string sheet_part = part_name(rel->second);

    // Both lists may stay empty when the archive lacks the part. They are declared here because
    // the reader keeps references to them until it is done.
    SharedStrings strings;
    if (const std::string name = related_part(a, rels, "/sharedStrings", "xl/sharedStrings.xml"); !name.empty())
        strings = read_shared_strings(a, name);
    std::vector<DateKind> styles;
    if (const std::string name = related_part(a, rels, "/styles", "xl/styles.xml"); !name.empty())
        styles = read_styles(a, name);

    return SheetReader(a, sheet_part, sheet.name, strings, styles, info.date1904).read();
}

}  // namespace

Rows read_active_sheet(const std::string& path) {
    int code = 0;
    Archive a;
    a.zip.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
    // open_reason reads errno for some codes, so nothing that may change it should run between
    // zip_open and this call.
    if (!a.zip) throw ReadError("", open_reason(code));
    return read_archive(a);
}

Rows read_active_sheet_bytes(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // With 0 as the third argument libzip neither copies nor frees the buffer, so the caller's
    // bytes must stay in place until the function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ReadError("", "the workbook could not be read: " + text);
    }
    Archive a;
    a.zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!a.zip) {
        // The archive takes over the source only when it opens; after a failure it still has to be
        // freed here.
        zip_source_free(source);
        // Taken before zip_error_fini clears the error.
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        throw ReadError("", open_reason(code));
    }
    zip_error_fini(&error);
    return read_archive(a);
}

}  // namespace xlsx
