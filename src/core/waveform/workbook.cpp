#include "core/waveform/workbook.hpp"

#include <clocale>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/infra/replace_file.hpp"
#include "core/infra/text_form.hpp"
#include "core/waveform/cycle.hpp"

namespace waveform {

namespace {

std::string trimmed(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

std::string header_text(const Json& cell) {
    if (cell.is_null()) return "";
    return trimmed(cell.is_string() ? cell.get<std::string>() : infra::plain_form(cell));
}

// The C numeric locale on this thread while alive: the writer prints numbers with printf.
class CNumbers {
public:
    CNumbers() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumbers() {
        if (c_) {
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// A scratch file of our own in the temporary folder, removed when done.
class ScratchFile {
public:
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/qvl_template_XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file: " + std::string(std::strerror(errno)));
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void check(lxw_error e) {
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("the workbook could not be written: ") + lxw_strerror(e));
}

}  // namespace

Rows read_excel_rows(const std::string& path) { return xlsx::read_active_sheet(path); }

std::pair<std::vector<std::string>, Rows> split_header(const Rows& rows) {
    if (rows.empty()) return {};
    const Row& first = rows.front();
    const bool looks_numeric =
        std::all_of(first.begin(), first.end(), [](const Json& c) { return c.is_null() || _to_float(c).has_value(); });
    std::vector<std::string> headers;
    if (looks_numeric) {
        std::size_t width = 0;
        for (const Row& r : rows) width = std::max(width, r.size());
        for (std::size_t i = 1; i <= width; ++i) headers.push_back("Column " + std::to_string(i));
        return {std::move(headers), rows};
    }
    for (const Json& c : first) headers.push_back(header_text(c));
    return {std::move(headers), Rows(rows.begin() + 1, rows.end())};
}

Row column(const Rows& data_rows, std::optional<std::size_t> idx) {
    Row out;
    out.reserve(data_rows.size());
    for (const Row& r : data_rows) out.push_back(idx && *idx < r.size() ? r[*idx] : Json());
    return out;
}

void write_template(const std::string& path, const std::vector<std::string>& phases) {
    ScratchFile scratch;
    {
        const CNumbers c_numbers;
        lxw_workbook* wb = workbook_new(scratch.path().c_str());
        if (!wb) throw std::runtime_error("the workbook could not be created");
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Current Waveform");
        if (!ws) {
            workbook_close(wb);
            throw std::runtime_error("the sheet could not be added");
        }
        lxw_error e = worksheet_write_string(ws, 0, 0, "Time", nullptr);
        for (std::size_t p = 0; p < phases.size() && e == LXW_NO_ERROR; ++p)
            e = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(p + 1), phases[p].c_str(), nullptr);
        const double times[] = {0.0, 0.5, 1.0};
        for (lxw_row_t r = 0; r < 3 && e == LXW_NO_ERROR; ++r)
            for (std::size_t c = 0; c <= phases.size() && e == LXW_NO_ERROR; ++c)
                e = worksheet_write_number(ws, r + 1, static_cast<lxw_col_t>(c), c == 0 ? times[r] : 0.0, nullptr);
        const lxw_error closed = workbook_close(wb);
        check(e);
        check(closed);
    }
    std::ifstream in(scratch.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("the written workbook could not be read back");
    int error = 0;
    if (!infra::replace_file(path, bytes, &error))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace waveform
