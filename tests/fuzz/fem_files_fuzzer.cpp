// Feeds random bytes to the model-file (.FEM) and solution-file (.ans) readers. A model
// that reads must write out and read back to the same text; a solution that decodes must
// encode to bytes that decode to the same encoding, and answer post-processor queries
// in an engine session without failing other than by an error reply.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fem/io/ans_file.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/session.hpp"
#include "large_seeds.hpp"
#include "support/sized_engine_files.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qvl_fuzz_fem_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void check_reply(const std::string& reply) {
    if (!reply.empty() && reply[0] != 'e' && reply[0] != '[') __builtin_trap();  // malformed reply
}

}  // namespace

// A model and a static and a time-harmonic solution, each of about a megabyte.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] {
        using namespace sized_engine_files;
        const auto harmonic = [](int scale) {
            fem::post::Solution s = solution(scale);
            s.frequency = 50;
            s.ai.assign(s.nodes.size(), 1e-4);
            for (auto* v : {&s.bxi, &s.byi, &s.hxi, &s.hyi, &s.muXi, &s.muYi}) v->assign(s.tris.size(), 0.5);
            return fem::io::encode_ans(s);
        };
        return fuzz_seeds::Seeds{
            {"large_model.FEM", fuzz_seeds::largest(200, model_file)},
            {"large_solution.ans", fuzz_seeds::largest(200, [](int n) { return fem::io::encode_ans(solution(n)); })},
            {"large_harmonic.ans", fuzz_seeds::largest(200, harmonic)},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    try {
        const fem::model::Document doc = fem::io::read_fem(bytes);
        const std::string text = fem::io::write_fem(doc);
        if (fem::io::write_fem(fem::io::read_fem(text)) != text) __builtin_trap();
    } catch (const std::runtime_error&) {
    }

    fem::post::Solution solution;
    try {
        fem::io::decode_ans(bytes, solution);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string encoded = fem::io::encode_ans(solution);
    fem::post::Solution again;
    fem::io::decode_ans(encoded, again);
    if (fem::io::encode_ans(again) != encoded) __builtin_trap();

    // The post-processor over the decoded solution, as a user's queries would reach it.
    const auto file = scratch() / "fuzz.ans";
    fem::io::write_ans(file, solution);
    fem::Session s;
    s.set_warning_sink([](std::string_view) {});
    check_reply(s.execute("open(\"" + file.string() + "\")"));
    for (const char* q : {"mo_getpointvalues(0.5,0.25)", "mo_numelements()", "mo_getelement(1)",
                          "mo_groupselectblock()", "mo_blockintegral(5)", "mo_blockintegral(22)",
                          "mo_getcircuitproperties(\"A\")", "mo_gapintegral(\"A\",0)", "mo_getgapb(\"A\",10)",
                          "mo_zoomnatural()", "mo_showdensityplot(1,0,1,0,\"mag\")"})
        check_reply(s.execute(q));
    return 0;
}
