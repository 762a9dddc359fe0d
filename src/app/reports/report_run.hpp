#pragma once
// One report run after the user chose the file: the pictures go into a private temporary
// folder that is removed on every path out, the story is laid out and written over the
// target atomically, and the outcome is shown once the folder is gone ("Report Generated",
// or "Report Error" with `error_lead`, a line break and the reason). An error other than
// the layout's or the file's is also logged as an uncaught one.
#include <QString>
#include <functional>
#include <string>

#include "app/reports/pdf/elements.hpp"

class QWidget;

namespace reports {

void run_report(QWidget* parent, const std::string& save_path, const std::string& title, const QString& error_lead,
                const std::function<pdf::Story(const std::string& tmp_dir)>& make_story);

}  // namespace reports
