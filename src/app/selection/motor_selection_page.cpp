/*
 * Lets the user pick a motor by family, rotor arrangement and type, shows its picture, and takes
 * the rated speed and friction loss as text. A pick in one box passes through its handler, which
 * may ask before values are lost, then either puts the box back or accepts the pick and refills
 * the boxes that depend on it. The accepted_ texts remember the last agreed state, and refilling_
 * silences questions while the code itself moves the boxes. Restoring a project cuts the handlers
 * instead, and must set family and rotor before the type.
 */
#include "app/selection/motor_selection_page.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <stdexcept>
#include <string>

#include "app/selection/pixmap_widget.hpp"
#include "app/selection/resource_path.hpp"
#include "core/infra/json/kind.hpp"

namespace {

// Compared with the rotor box's text and selected in it, so it must equal that box's entry and the
// rotor part of the figure_map keys.
const QString kInner = QStringLiteral("Inner Rotor");

// The text a project stores under `key`; any other kind of value refuses the project,
// naming the key.
std::string stored_text(const Json& data, const char* key) {
    // Callers check contains() first, so an absent key leaves its field untouched and does not get
    // this far.
    const Json& value = data.at(key);
    if (!value.is_string())
        throw std::runtime_error(std::string(key) + " in the project data is " + infra::kind_name(value) +
                                 ", not a text");
    return value.get<std::string>();
}

// These families exist with an inner rotor only and have one type each, so update_motor_types
// locks both boxes for them.
bool reluctance_family(const QString& family) {
    return family == QLatin1String("SynRM") || family == QLatin1String("PMaSynRM");
}

// The width a combo box needs to show the widest of `texts`, as the style frames it.
int combo_width_for(const QComboBox* box, const QStringList& texts) {
    int widest = 0;
    for (const QString& t : texts) widest = std::max(widest, box->fontMetrics().horizontalAdvance(t));
    // The text width alone is too small: the style adds the frame and the arrow. initFrom gives it
    // the state and font of the real box.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    const QSize content(widest, box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, box).width();
}

// The first entry is the one a refill selects, and identity_for predicts it, so order matters. The
// texts are also figure_map keys and are saved in projects; a reworded type loses its picture and
// is no longer found when an older project is restored.
QStringList types_for(const QString& family, bool inner) {
    if (family == QLatin1String("PMSM"))
        return inner ? QStringList{"SPM", "Flat IPM", "V IPM", "Spoke Motor"}
                     : QStringList{"Outer Rotor PMSM"};
    if (family == QLatin1String("Three phase Induction motor"))
        return inner ? QStringList{"3 Phase Induction motor"}
                     : QStringList{"Outer rotor 3 phase Induction motor"};
    if (family == QLatin1String("Single phase Induction motor"))
        return inner ? QStringList{"Single phase Induction motor"}
                     : QStringList{"Outer Rotor Induction motor (PSC)",
                                   "Ceiling fan stator Induction motor (PSC)"};
    if (family == QLatin1String("SynRM")) return {"SynRM: 'U' shaped rotor"};
    if (family == QLatin1String("PMaSynRM")) return {"PmaSynRM: 'U' shaped rotor"};
    if (family == QLatin1String("SRM"))
        return inner ? QStringList{"Inner rotor SRM"} : QStringList{"Outer rotor SRM"};
    // An unknown family has no types; callers test for the empty list before taking its front.
    return {};
}

// A text the box does not offer leaves the current selection alone, with no error.
void select_text(QComboBox* box, const std::string& text) {
    const int i = box->findText(QString::fromStdString(text), Qt::MatchExactly);
    if (i >= 0) box->setCurrentIndex(i);
}

}  // namespace

// Keyed by the exact texts of the three boxes and built once, on the first call. Several keys may
// share a picture, as the inner-rotor three-phase and single-phase motors do.
const std::map<MotorSelectionPage::FigureKey, QString>& MotorSelectionPage::figure_map() {
    static const std::map<FigureKey, QString> m = {
        {{"PMSM", "Inner Rotor", "SPM"}, "IR SPM.jpg"},
        {{"PMSM", "Inner Rotor", "Flat IPM"}, "Flat IPM.jpg"},
        {{"PMSM", "Inner Rotor", "V IPM"}, "V IPM.jpg"},
        {{"PMSM", "Inner Rotor", "Spoke Motor"}, "Spoke IPM.jpg"},
        {{"PMSM", "Outer Rotor", "Outer Rotor PMSM"}, "OR PMSM.jpg"},
        {{"Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"},
         "3ph 1ph IR IM.jpg"},
        {{"Three phase Induction motor", "Outer Rotor", "Outer rotor 3 phase Induction motor"},
         "OR 1ph 3ph IM.jpg"},
        {{"Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"},
         "3ph 1ph IR IM.jpg"},
        {{"Single phase Induction motor", "Outer Rotor", "Outer Rotor Induction motor (PSC)"},
         "OR 1ph 3ph IM.jpg"},
        {{"Single phase Induction motor", "Outer Rotor",
          "Ceiling fan stator Induction motor (PSC)"},
         "OR CF IM.jpg"},
        {{"SynRM", "Inner Rotor", "SynRM: 'U' shaped rotor"}, "U SynRM.jpg"},
        {{"PMaSynRM", "Inner Rotor", "PmaSynRM: 'U' shaped rotor"}, "U PmASynRM.jpg"},
        {{"SRM", "Inner Rotor", "Inner rotor SRM"}, "IR SRM.jpg"},
        {{"SRM", "Outer Rotor", "Outer rotor SRM"}, "OR SRM.jpg"},
    };
    return m;
}

const std::set<QString>& MotorSelectionPage::supported_families() {
    static const std::set<QString> s = {"PMSM",     "SynRM", "PMaSynRM",
                                        "SRM",      "Three phase Induction motor",
                                        "Single phase Induction motor"};
    return s;
}

// The boxes are filled before the handlers are connected, so building the page asks no questions.
// The type box stays empty until update_motor_types runs at the end.
MotorSelectionPage::MotorSelectionPage() {
    auto* form_container = new QWidget;
    auto* form = new QFormLayout(form_container);
    motor_family = new QComboBox;
    motor_family->addItems({"PMSM", "Three phase Induction motor", "Single phase Induction motor",
                            "SynRM", "PMaSynRM", "SRM"});
    rotor_type = new QComboBox;
    rotor_type->addItems({"Inner Rotor", "Outer Rotor"});
    motor_type = new QComboBox;
    speed_input = new QLineEdit;
    pfw_input = new QLineEdit;
    form->addRow(QStringLiteral("Motor Family:"), motor_family);
    form->addRow(QStringLiteral("Inner / Outer Rotor:"), rotor_type);
    form->addRow(QStringLiteral("Motor Type:"), motor_type);
    form->addRow(QStringLiteral("Rated Speed (RPM):"), speed_input);
    // A caption made by the form would be the field's buddy, and a buddy reads "&" as a
    // shortcut marker: it would hide the ampersand and underline the space after it.
    form->addRow(new QLabel(QStringLiteral("Friction & Windage (W):")), pfw_input);
    // Each box has room for its longest entry; the type box for the longest type of any
    // family, so the column does not change width with the family.
    for (QComboBox* c : {motor_family, rotor_type, motor_type}) c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QStringList all_types;
    for (const QString& family : supported_families())
        for (bool inner : {true, false}) all_types << types_for(family, inner);
    motor_family->setMinimumWidth(motor_family->sizeHint().width());
    // The type box is still empty here, so its own size hint would not know the entries to come.
    motor_type->setMinimumWidth(combo_width_for(motor_type, all_types));

    figure_area = new QFrame;
    figure_area->setStyleSheet(QStringLiteral("background-color: white; border: 1px solid gray;"));
    auto* figure_layout = new QVBoxLayout(figure_area);
    figure_layout->setContentsMargins(4, 4, 4, 4);
    pixmap_widget = new PixmapWidget;
    figure_layout->addWidget(pixmap_widget);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(form_container);
    splitter->addWidget(figure_area);
    // The sizes act as weights: the splitter shares its real width about 40 to 60.
    splitter->setSizes({400, 600});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    connect_handlers();
    update_motor_types();
    accept_shown();
}

// The connection handles are kept so that disconnect_handlers can cut exactly these three. Calling
// this twice without a disconnect between would run each handler twice per pick.
void MotorSelectionPage::connect_handlers() {
    family_conn_ = connect(motor_family, &QComboBox::currentIndexChanged, this,
                           [this](int) { on_family_changed(); });
    rotor_conn_ = connect(rotor_type, &QComboBox::currentIndexChanged, this,
                          [this](int) { on_rotor_changed(); });
    type_conn_ = connect(motor_type, &QComboBox::currentIndexChanged, this,
                         [this](int) { on_type_changed(); });
}

void MotorSelectionPage::disconnect_handlers() {
    disconnect(family_conn_);
    disconnect(rotor_conn_);
    disconnect(type_conn_);
}

Json MotorSelectionPage::identity_of(const QString& family, const QString& rotor, const QString& type) const {
    Json id = Json::object();
    id["Mot_Family"] = family.toStdString();
    id["Inner_Outer"] = rotor.toStdString();
    id["Motor_Type"] = type.toStdString();
    return id;
}

// Predicts what the boxes will hold once update_motor_types has run for this family. With "Outer
// Rotor" shown, a move to SynRM yields "Inner Rotor" and the one SynRM type. The two methods must
// follow the same rules, or the question would be about the wrong motor.
Json MotorSelectionPage::identity_for(const QString& family) const {
    const bool reluctance = reluctance_family(family);
    const QString rotor = reluctance ? kInner : rotor_type->currentText();
    const QStringList types = types_for(family, reluctance || rotor == kInner);
    return identity_of(family, rotor, types.isEmpty() ? QString() : types.front());
}

// True means go ahead. No question appears when asking is off, during a refill, when no
// values_lost_on_change callback is set, or when the callback reports nothing lost.
bool MotorSelectionPage::confirm_change(const QString& what, const QString& to, const Json& identity) {
    if (!ask_on_change_ || refilling_ || !values_lost_on_change) return true;
    const LostValues lost = values_lost_on_change(identity);
    if (lost.empty()) return true;
    QString text = QStringLiteral("Changing the %1 to %2 ").arg(what, to);
    if (!lost.emptied.empty()) {
        // A long list is cut short: the box stays on the screen.
        constexpr std::size_t kShown = 12;
        QStringList names;
        for (std::size_t i = 0; i < lost.emptied.size() && i < kShown; ++i)
            names << QString::fromStdString(lost.emptied[i]);
        // With 15 emptied fields, 12 are named and the last item reads "… and 3 more".
        if (lost.emptied.size() > kShown) names << QStringLiteral("\u2026 and %1 more").arg(lost.emptied.size() - kShown);
        text += QStringLiteral("empties these fields, which hold values:\n\n%1\n\n").arg(names.join(QStringLiteral(", ")));
    } else {
        text += QStringLiteral("changes values you typed.\n\n");
    }
    for (const std::string& change : lost.changed) text += QString::fromStdString(change) + QStringLiteral("\n\n");
    text += QStringLiteral("Change the %1?").arg(what);
    QString title = what;
    // Turns "motor family" into "Motor Family". Testing i == 0 first keeps title[i - 1] inside the
    // string.
    for (qsizetype i = 0; i < title.size(); ++i)
        if (i == 0 || title[i - 1] == QLatin1Char(' ')) title[i] = title[i].toUpper();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Change ") + title, text,
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    // Pressing Enter or closing the box keeps the values; only a deliberate Yes gives them up.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

// The box already shows the new family when this runs, so refusing means setting the old text
// back.
void MotorSelectionPage::on_family_changed() {
    const QString family = motor_family->currentText();
    if (family != accepted_family_ && !confirm_change(QStringLiteral("motor family"), family, identity_for(family))) {
        // Without the blocker, putting the text back would run this handler again.
        const QSignalBlocker quiet(motor_family);
        motor_family->setCurrentText(accepted_family_);
        return;
    }
    accepted_family_ = family;
    update_motor_types();
}

void MotorSelectionPage::on_rotor_changed() {
    const QString rotor = rotor_type->currentText();
    // An unchanged rotor asks nothing but still refills the types below.
    if (rotor != accepted_rotor_) {
        const QString family = motor_family->currentText();
        const QStringList types = types_for(family, rotor == kInner);
        if (!confirm_change(QStringLiteral("rotor arrangement"), rotor,
                            identity_of(family, rotor, types.isEmpty() ? QString() : types.front()))) {
            const QSignalBlocker quiet(rotor_type);
            rotor_type->setCurrentText(accepted_rotor_);
            return;
        }
    }
    accepted_rotor_ = rotor;
    update_motor_types();
}

void MotorSelectionPage::on_type_changed() {
    const QString type = motor_type->currentText();
    // An empty type comes from clearing the box and is not a user's pick, so it raises no
    // question.
    if (type != accepted_type_ && !type.isEmpty() &&
        !confirm_change(QStringLiteral("motor type"), type,
                        identity_of(motor_family->currentText(), rotor_type->currentText(), type))) {
        const QSignalBlocker quiet(motor_type);
        motor_type->setCurrentText(accepted_type_);
        return;
    }
    // Texts passing through during a refill are not agreed picks; update_motor_types records the
    // final one itself.
    if (!refilling_) accepted_type_ = type;
    update_figure();
}

void MotorSelectionPage::update_motor_types() {
    const QString family = motor_family->currentText();
    const bool inner = rotor_type->currentText() == kInner;
    // The boxes change under the refill without asking: the pick that started it was agreed.
    const bool outer_refill = std::exchange(refilling_, true);
    motor_type->clear();
    if (reluctance_family(family)) {
        // If the box showed "Outer Rotor", this runs on_rotor_changed and so this method again,
        // inside the current call. That inner call finds refilling_ set and asks nothing.
        rotor_type->setCurrentText(kInner);
        rotor_type->setEnabled(false);
        // Selecting "Inner Rotor" may have run a nested refill through the rotor box's
        // handler; clear again so the list holds the item once.
        motor_type->clear();
        motor_type->addItems(types_for(family, true));
    } else {
        motor_type->addItems(types_for(family, inner));
        rotor_type->setEnabled(true);
    }
    motor_type->setEnabled(!reluctance_family(family));
    // Restores the previous value rather than false: a nested call leaves the flag true for the
    // outer one, and only the outermost ends the silence.
    refilling_ = outer_refill;
    accepted_rotor_ = rotor_type->currentText();
    accepted_type_ = motor_type->currentText();
    emit pmsm_only_changed(supported_families().count(family) > 0);
    update_figure();
}

// A combination without an entry, or a picture that fails to load, clears the old figure so it
// cannot stand for the wrong motor.
void MotorSelectionPage::update_figure() {
    const auto& map = figure_map();
    auto it = map.find({motor_family->currentText(), rotor_type->currentText(),
                        motor_type->currentText()});
    if (it != map.end()) {
        const QPixmap pixmap(resource_path({"Images", "Page1", it->second}));
        if (!pixmap.isNull()) {
            pixmap_widget->setPixmap(pixmap);
            return;
        }
    }
    pixmap_widget->clear();
}

// All five values are texts, the speed and loss just as typed and unchecked. restore_values relies
// on this, as stored_text refuses other kinds.
Json MotorSelectionPage::get_values() const {
    Json v = Json::object();
    v["Mot_Family"] = motor_family->currentText().toStdString();
    v["Inner_Outer"] = rotor_type->currentText().toStdString();
    v["Motor_Type"] = motor_type->currentText().toStdString();
    v["Rated_Speed"] = speed_input->text().toStdString();
    v["Pfw"] = pfw_input->text().toStdString();
    return v;
}

// With the handlers cut, setting the boxes neither asks nor refills. The explicit refill must come
// after family and rotor and before the type, since select_text finds only types already listed.
// It also forces the reluctance families back to the inner rotor.
void MotorSelectionPage::restore_values(const Json& data) {
    disconnect_handlers();
    try {
        if (data.contains("Mot_Family")) select_text(motor_family, stored_text(data, "Mot_Family"));
        if (data.contains("Inner_Outer")) select_text(rotor_type, stored_text(data, "Inner_Outer"));
        update_motor_types();
        if (data.contains("Motor_Type")) select_text(motor_type, stored_text(data, "Motor_Type"));
        if (data.contains("Rated_Speed"))
            speed_input->setText(QString::fromStdString(stored_text(data, "Rated_Speed")));
        if (data.contains("Pfw")) pfw_input->setText(QString::fromStdString(stored_text(data, "Pfw")));
    } catch (...) {
        // Fields set before the throw keep their new contents. Reconnecting here keeps the page
        // answering picks after a refused project.
        accept_shown();
        connect_handlers();
        throw;
    }
    accept_shown();
    connect_handlers();
    // The refill drew the figure for the first type, and no handler was connected to follow the
    // stored one.
    update_figure();
}

void MotorSelectionPage::accept_shown() {
    accepted_family_ = motor_family->currentText();
    accepted_rotor_ = rotor_type->currentText();
    accepted_type_ = motor_type->currentText();
}

void MotorSelectionPage::reset_values() {
    // A new project: the user agreed already that what was typed goes.
    ask_on_change_ = false;
    // The handlers stay connected, so a box that moves runs its own refill. Moving the family
    // first unlocks the rotor box after a reluctance motor.
    motor_family->setCurrentIndex(0);
    rotor_type->setCurrentIndex(0);
    ask_on_change_ = true;
    speed_input->clear();
    pfw_input->clear();
}
