// Feeds random command texts, one per line, to an engine session. Commands that
// write or read files or start a solve are skipped, so a run touches nothing on disk;
// drawings are kept small so that every input finishes quickly.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fem/session.hpp"

namespace {

bool skipped(std::string_view line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos) return true;
    std::size_t j = i;
    while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
    std::string_view name = line.substr(i, j - i);
    for (std::string_view bad : {"open", "setcurrentdirectory", "mi_saveas", "mi_savedxf", "mi_savebitmap",
                                 "mo_savebitmap", "mi_analyze", "mi_loadsolution"})
        if (name == bad) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fem::Session s;
    s.set_warning_sink([](std::string_view) {});
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (skipped(line)) continue;
        std::string reply = s.execute(line);
        if (!reply.empty() && reply[0] != 'e' && reply[0] != '[') __builtin_trap();  // malformed reply
        if (auto* d = s.document_or_null()) d->object_limit = 4000;
    }
    return 0;
}
