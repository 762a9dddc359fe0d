#include "core/export/results_export.hpp"

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/infra/replace_file.hpp"

namespace exports {

namespace {

constexpr const char* kHeadings[3] = {"Section", "Parameter", "Value"};

void append_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_row(std::string& out, const std::string& a, const std::string& b, const std::string& c) {
    append_field(out, a);
    out += ',';
    append_field(out, b);
    out += ',';
    append_field(out, c);
    out += "\r\n";
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error("cannot write " + path + ": " + reason);
}

// libxlsxwriter prints its numbers (column widths among them) with the C library's printf,
// which follows the thread's numeric locale; a decimal comma there corrupts the workbook.
class CNumericLocale {
public:
    CNumericLocale() {
        // The other categories stay those of the process.
        if (locale_t base = ::duplocale(LC_GLOBAL_LOCALE)) {
            c_ = ::newlocale(LC_NUMERIC_MASK, "C", base);
            if (!c_) ::freelocale(base);
        }
        if (c_) previous_ = ::uselocale(c_);
    }
    ~CNumericLocale() {
        if (!c_) return;
        ::uselocale(previous_);
        ::freelocale(c_);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t c_ = nullptr;
    locale_t previous_ = nullptr;
};

// The file a rename must replace: a symbolic link keeps pointing where it did.
std::filesystem::path rename_target(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        auto real = std::filesystem::weakly_canonical(path, ec);
        if (!ec) return real;
    }
    return path;
}

// Fills a temporary file beside `path` through `write` (given the temporary path, it
// returns an error text, empty on success), then renames it over the target.
template <class Write>
void replace_through(const std::string& path, Write write) {
    if (path.empty()) fail(path, std::strerror(ENOENT));
    const std::filesystem::path target = rename_target(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string name = ".";
    name += target.filename().string();
    name += ".tmpXXXXXX";
    std::string temp = (dir / name).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(path, std::strerror(errno));
    ::close(fd);
    const mode_t mode = static_cast<mode_t>(infra::replacement_mode(target.string()));
    std::string reason;
    try {
        reason = write(temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (reason.empty() && ::chmod(temp.c_str(), mode) != 0) reason = std::strerror(errno);
    if (reason.empty() && ::rename(temp.c_str(), target.c_str()) != 0) reason = std::strerror(errno);
    if (!reason.empty()) {
        ::unlink(temp.c_str());
        fail(path, reason);
    }
}

std::string write_workbook(const std::string& temp_path, const ResultsMap& results) {
    const CNumericLocale c_numbers;
    lxw_workbook* book = workbook_new(temp_path.c_str());
    if (!book) return "the workbook could not be created";
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Motor Results");
    lxw_format* heading = workbook_add_format(book);
    if (!sheet || !heading) {
        lxw_workbook_free(book);
        return "the workbook could not be created";
    }
    format_set_bold(heading);
    format_set_pattern(heading, LXW_PATTERN_SOLID);
    format_set_fg_color(heading, 0xCCCCCC);
    format_set_bg_color(heading, 0xCCCCCC);

    lxw_error err = LXW_NO_ERROR;
    auto put = [&](lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* format) {
        if (err == LXW_NO_ERROR && !text.empty())
            err = worksheet_write_string(sheet, row, col, text.c_str(), format);
    };
    for (lxw_col_t col = 0; col < 3; ++col) put(0, col, kHeadings[col], heading);
    lxw_row_t row = 1;
    for (const auto& [section, values] : results)
        for (const auto& [key, text] : values) {
            put(row, 0, section, nullptr);
            put(row, 1, key, nullptr);
            put(row, 2, text, nullptr);
            ++row;
        }
    if (err == LXW_NO_ERROR) err = worksheet_set_column(sheet, 0, 0, 20, nullptr);
    if (err == LXW_NO_ERROR) err = worksheet_set_column(sheet, 1, 1, 30, nullptr);
    if (err == LXW_NO_ERROR) err = worksheet_set_column(sheet, 2, 2, 20, nullptr);
    if (err != LXW_NO_ERROR) {
        lxw_workbook_free(book);
        return lxw_strerror(err);
    }
    err = workbook_close(book);
    return err == LXW_NO_ERROR ? std::string() : std::string(lxw_strerror(err));
}

}  // namespace

std::string results_csv(const ResultsMap& results) {
    std::string out;
    append_row(out, kHeadings[0], kHeadings[1], kHeadings[2]);
    for (const auto& [section, values] : results)
        for (const auto& [key, text] : values) append_row(out, section, key, text);
    return out;
}

void _export_to_csv(const std::string& file_path, const ResultsMap& results) {
    int error = 0;
    if (!infra::replace_file(file_path, results_csv(results), &error))
        fail(file_path, std::strerror(error ? error : EIO));
}

void _export_to_excel(const std::string& file_path, const ResultsMap& results) {
    replace_through(file_path, [&](const std::string& temp) { return write_workbook(temp, results); });
}

}  // namespace exports
