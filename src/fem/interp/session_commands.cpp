// Documents, folders, files and view commands.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fem/interp/handlers.hpp"
#include "fem/io/dxf_export.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/text/excerpt.hpp"

namespace fem::interp {

std::string normalise_path(std::string_view p) {
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Joins slashes in pairs during one pass and does not look at its own output: "a//b"
        // becomes "a/b", but "a///b" becomes "a//b". Backslashes were converted before, so a
        // doubled backslash also ends as one slash.
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            out += '/';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

namespace {

// Gives the last extension with its dot in lower case, "Model.FEM" as ".fem", which is the form
// openers are registered under. The cast to unsigned char is needed because tolower is undefined
// for negative values.
std::string lower_extension(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string no_reply(Session&, const Args&) { return ""; }

}  // namespace

void register_session_commands() {
    register_command("newdocument", "i", [](Session& s, const Args& a) {
        if (a.num(0) != 0) throw CommandError("only document type 0 (magnetics) is supported");
        s.add_document(std::make_unique<model::Document>());
        return std::string();
    });
    register_command("setcurrentdirectory", "t", [](Session& s, const Args& a) {
        std::filesystem::path p = s.resolve(normalise_path(a.text(0)));
        std::error_code ec;
        // The error_code overload makes a path that cannot be examined count as no folder, so the
        // reply is the message below and not a filesystem exception.
        if (a.text(0).empty() || !std::filesystem::is_directory(p, ec))
            throw CommandError("no such folder: " + text::excerpt(a.text(0)));
        // Stored as an absolute path with "." and ".." resolved by text alone, so "/a/b/../c"
        // becomes "/a/c" without looking at links.
        s.set_current_directory(std::filesystem::absolute(p, ec).lexically_normal());
        return std::string();
    });
    register_command("open", "t", [](Session& s, const Args& a) {
        std::filesystem::path p = s.resolve(normalise_path(a.text(0)));
        std::string ext = lower_extension(p);
        if (ext == ".fem") {
            // Loaded into a local document first, so a file that fails to load adds nothing to the
            // session.
            model::Document d;
            try {
                d = io::load_fem(p);
            } catch (const std::exception& e) {
                throw CommandError(e.what());
            }
            d.name = p.string();
            s.add_document(std::make_unique<model::Document>(std::move(d)));
            return std::string();
        }
        // The opener adds its own document to the session, so nothing is added here.
        if (const FileOpener* op = find_file_opener(ext)) {
            (*op)(s, p);
            return std::string();
        }
        throw CommandError("cannot open files of this kind: " + text::excerpt(a.text(0)));
    });
    register_command("mi_saveas", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        if (a.text(0).empty()) throw CommandError("empty file name");
        std::filesystem::path p = s.resolve(normalise_path(a.text(0)));
        io::save_fem(d, p);
        // Set only after save_fem has returned; if it throws, the document keeps its former name.
        d.name = p.string();
        return std::string();
    });
    register_command("mi_savedxf", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        if (a.text(0).empty()) throw CommandError("empty file name");
        io::save_dxf(d, s.resolve(a.text(0)));
        return std::string();
    });

    // The viewer window belongs to another part of the program; without one these
    // only keep the view state.
    register_command("main_restore", "", no_reply);
    register_command("main_minimize", "", no_reply);
    register_command("main_maximize", "", no_reply);
    register_command("main_resize", "ii", [](Session& s, const Args& a) {
        int w = a.integer(0), h = a.integer(1);
        // Both sizes are checked before either is stored, so a refused call leaves the old view
        // size in place.
        if (w < 1 || h < 1 || w > 16384 || h > 16384) throw CommandError("view size out of range");
        s.view_width = w;
        s.view_height = h;
        return std::string();
    });
    // Asks for the current document and drops the result; the numbers given to mi_zoom are not
    // used. register_view_commands runs later, and a name registered again there replaces the one
    // here.
    auto view = [](Session& s, const Args&) {
        s.document();
        return std::string();
    };
    register_command("mi_zoomnatural", "", view);
    register_command("mi_zoomin", "", view);
    register_command("mi_zoomout", "", view);
    register_command("mi_refreshview", "", view);
    register_command("mi_zoom", "nnnn", view);
}

}  // namespace fem::interp
