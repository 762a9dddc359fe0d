#include "app/results/collapsible_section.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/theme.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace results {

namespace {

DarkQuery dark_query = nullptr;
// The blank a line edit keeps on each side of its text inside the frame.
constexpr int kLineEditSideMargin = 2;

bool header_dark() {
    try {
        return dark_query ? dark_query() : theme::is_dark();
    } catch (...) {
        return false;
    }
}

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void set_dark_query(DarkQuery query) { dark_query = query; }

namespace {

std::string significant4(double x) {
    if (!std::isfinite(x) || x == 0.0) return infra::format_fixed(x, std::isfinite(x) ? 4 : 0);
    const int decimals = std::max(0, 3 - static_cast<int>(std::floor(std::log10(std::fabs(x)))));
    return infra::format_fixed(x, decimals);
}

// Four decimals, but a value too small for them to hold three significant digits keeps
// three (0.000976 -> "0.000976", not "0.0010"); below 1e-4 in exponent form.
std::string fixed4_or_significant3(double x) {
    const double a = std::fabs(x);
    if (!std::isfinite(x) || a == 0.0 || a >= 0.01) return infra::format_fixed(x, 4);
    if (a < 1e-4) return infra::format_sci(x, 2);
    return infra::format_fixed(x, 2 - static_cast<int>(std::floor(std::log10(a))));
}

}  // namespace

std::string shown_text(const Json& value, Shown shown) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>() ? "1.0000" : "0.0000";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            const double x = value.get<double>();
            if (!std::isfinite(x)) return infra::kMissingFigure;
            switch (shown) {
                case Shown::Whole:
                    return std::isfinite(x) && x == std::trunc(x) ? infra::format_fixed(x, 0) : infra::format_fixed(x, 4);
                case Shown::Significant4: return significant4(x);
                case Shown::HenryAsMilli: return significant4(x * 1000.0);
                case Shown::Fixed4: break;
            }
            return fixed4_or_significant3(x);
        }
        case Json::value_t::string: return value.get<std::string>();
        default: return infra::plain_form(value);
    }
}

CollapsibleSection::CollapsibleSection(const QString& title, QWidget* parent) : QWidget(parent) {
    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    toggle_btn = new QPushButton(QStringLiteral("\u25bc ") + title);
    toggle_btn->setCheckable(true);
    toggle_btn->setChecked(true);
    apply_header_style();
    connect(toggle_btn, &QPushButton::clicked, this, [this] { toggle_content(); });
    main_layout->addWidget(toggle_btn);
    content_frame = new QFrame;
    content_frame->setFrameShape(QFrame::StyledPanel);
    content_layout = new QFormLayout(content_frame);
    content_layout->setContentsMargins(10, 10, 10, 10);
    content_layout->setLabelAlignment(Qt::AlignRight);
    main_layout->addWidget(content_frame);
}

void CollapsibleSection::apply_header_style() {
    const bool dark = header_dark();
    const char* bg = dark ? "#3a3f44" : "#e0e0e0";
    const char* hover = dark ? "#454b52" : "#d0d0d0";
    const char* checked = dark ? "#2e3338" : "#c0c0c0";
    const char* text = dark ? "#dcdcdc" : "#000000";
    const char* border = dark ? "#55595f" : "#c0c0c0";
    toggle_btn->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; background-color: %1; "
                                             "color: %2; border: 1px solid %3; font-weight: bold; }"
                                             "QPushButton:hover { background-color: %4; }"
                                             "QPushButton:checked { background-color: %5; }")
                                  .arg(QLatin1String(bg), QLatin1String(text), QLatin1String(border),
                                       QLatin1String(hover), QLatin1String(checked)));
}

void CollapsibleSection::toggle_content() {
    const bool was_visible = content_frame->isVisible();
    content_frame->setVisible(!was_visible);
    QString text = toggle_btn->text();
    if (was_visible) text.replace(QChar(0x25bc), QChar(0x25b6));
    else text.replace(QChar(0x25b6), QChar(0x25bc));
    toggle_btn->setText(text);
}

QLineEdit* CollapsibleSection::add_field(const QString& label_text, const std::string& field_key, const QString& unit,
                                         bool read_only, const QString& placeholder, Shown shown) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(read_only);
    // A row holds the whole of its value, which the export writes: the box's own limit would
    // cut a long text without a word.
    edit->setMaxLength(std::numeric_limits<int>::max());
    if (!placeholder.isEmpty()) edit->setPlaceholderText(placeholder);
    const QString label = label_text + QLatin1Char(':');
    if (!unit.isEmpty()) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(edit);
        auto* unit_label = new QLabel(unit);
        unit_label->setMinimumWidth(40);
        box->addWidget(unit_label);
        content_layout->addRow(label, box);
    } else {
        content_layout->addRow(label, edit);
    }
    fields.put(field_key, edit);
    shown_.put(field_key, shown);
    return edit;
}

namespace {

// The form row whose field is the box or holds it beside its unit; -1 when none.
int row_of(const QFormLayout* layout, QLineEdit* edit) {
    for (int i = 0; i < layout->rowCount(); ++i) {
        QLayoutItem* item = layout->itemAt(i, QFormLayout::FieldRole);
        if (!item) continue;
        if (item->widget() == edit) return i;
        if (QLayout* box = item->layout(); box && box->indexOf(edit) >= 0) return i;
    }
    return -1;
}

}  // namespace

void CollapsibleSection::set_row_visible(std::string_view field_key, bool visible) {
    QLineEdit* const* edit = fields.find(field_key);
    if (!edit) return;
    if (const int i = row_of(content_layout, *edit); i >= 0) content_layout->setRowVisible(i, visible);
}

bool CollapsibleSection::row_visible(std::string_view field_key) const {
    QLineEdit* const* edit = fields.find(field_key);
    return edit && !(*edit)->isHidden();
}

void show_text(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // A text longer than the box shows from its start, not its end.
    edit->setCursorPosition(0);
    // A box squeezed by the long labels of its section would cut a figure's digits: it keeps
    // room for the whole of any text up to twenty digits long.
    const QFontMetrics metrics(edit->font());
    const QMargins margins = edit->textMargins();
    const int frame = 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const int chrome = frame + margins.left() + margins.right() + 2 * kLineEditSideMargin;
    const int widest = metrics.horizontalAdvance(QString(20, QLatin1Char('0')));
    // Measured from its start: 256 characters of any script are wider than twenty digits, and
    // a megabyte's layout would cost as much as the rest of the page.
    const int advance = metrics.horizontalAdvance(text.left(256));
    edit->setMinimumWidth(std::min(advance, widest) + chrome);
    // A longer text, a note beside a figure, may still be cut: the whole of it on hover (a
    // text from outside by its start).
    edit->setToolTip(advance > widest ? q(fem::text::excerpt(text.toStdString(), 1024)) : QString());
}

void CollapsibleSection::set_field_value(std::string_view field_key, const Json& value) {
    const Shown* shown = shown_.find(field_key);
    QLineEdit* const* edit = fields.find(field_key);
    if (!edit) return;
    show_text(*edit, q(shown_text(value, shown ? *shown : Shown::Fixed4)));
    // A figure the file holds as NaN or an infinity shows as missing, and says why on hover.
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        (*edit)->setToolTip(q("The results file holds no finite figure here (" + infra::format_real(value.get<double>()) +
                              ")."));
}

void CollapsibleSection::set_marked_value(std::string_view field_key, const Json& value, const std::string& note) {
    if (note.empty()) return set_field_value(field_key, value);
    const Shown* shown = shown_.find(field_key);
    set_field_value(field_key, shown_text(value, shown ? *shown : Shown::Fixed4) + " (" + note + ")");
}

std::optional<std::string> CollapsibleSection::get_field_value(std::string_view field_key) const {
    if (QLineEdit* const* edit = fields.find(field_key)) return (*edit)->text().toStdString();
    return std::nullopt;
}

exports::SectionValues CollapsibleSection::get_all_values() const {
    exports::SectionValues out;
    out.reserve(fields.size());
    // A row hidden for the motor's family is not among its results.
    for (const auto& [key, edit] : fields)
        if (!edit->isHidden()) out.emplace_back(key, edit->text().toStdString());
    return out;
}

void CollapsibleSection::clear_all_fields() {
    for (const auto& entry : fields) entry.second->clear();
}

}  // namespace results
