// Feeds random command texts, one per line, to an engine session. Commands that
// write or read files or start a solve are skipped, so a run touches nothing on disk;
// drawings are kept to a few thousand objects so that every input finishes quickly.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fem/session.hpp"
#include "large_seeds.hpp"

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

// A drawing built command by command: n squares with their labels and properties.
std::string commands(int n) {
    std::string s = "newdocument(0)\nmi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)\n"
                    "mi_getmaterial(\"M-19 Steel\")\nmi_addcircprop(\"A\",1,1)\n";
    for (int k = 0; k < n; ++k) {
        const std::string x = std::to_string(k % 40 * 3), y = std::to_string(k / 40 * 3);
        const std::string x1 = std::to_string(k % 40 * 3 + 2), y1 = std::to_string(k / 40 * 3 + 2);
        s += "mi_drawline(" + x + "," + y + "," + x1 + "," + y + ")\nmi_drawline(" + x1 + "," + y + "," + x1 + "," + y1 +
             ")\nmi_drawline(" + x1 + "," + y1 + "," + x + "," + y1 + ")\nmi_drawline(" + x + "," + y1 + "," + x + "," + y +
             ")\n";
        s += "mi_addblocklabel(" + x + ".5," + y + ".5)\nmi_selectlabel(" + x + ".5," + y + ".5)\n";
        s += "mi_setblockprop(\"M-19 Steel\",1,0,\"A\",0," + std::to_string(k % 5) + ",1)\nmi_clearselected()\n";
        if (k % 50 == 49) s += "mi_selectgroup(0)\nmi_setgroup(1)\nmi_clearselected()\nmi_zoomnatural()\n";
    }
    return s;
}

}  // namespace

// About a megabyte of commands (the drawing stops growing at the object limit below).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] { return fuzz_seeds::Seeds{{"large_drawing.txt", fuzz_seeds::largest(10000, commands)}}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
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
