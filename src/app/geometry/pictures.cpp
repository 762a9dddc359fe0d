// The picture pane of the geometry page: a stator and a rotor picture per configuration,
// or one picture of the whole machine for the families drawn from DXF only. The files
// are read at every update; a missing or unreadable one is shown as a text.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include "app/geometry/geometry_page.hpp"

std::optional<std::string> GeometryPage::get_combined_image_filename() const {
    if (current_mot_family == "SynRM" || current_mot_family == "PMaSynRM") return "SynRM.jpeg";
    if (current_mot_family == "SRM") return "SRM.jpeg";
    return std::nullopt;
}

std::optional<std::string> GeometryPage::get_stator_image_filename() const {
    if (current_inner_outer == "Inner Rotor") return "IRStator.jpeg";
    if (current_inner_outer == "Outer Rotor") {
        if (current_motor_type != "Ceiling fan stator Induction motor (PSC)") return "ORStator.jpeg";
        if (current_mot_family == "Single phase Induction motor") return "CFIMStator.jpeg";
    }
    return std::nullopt;
}

std::optional<std::string> GeometryPage::get_rotor_image_filename() const {
    const std::string& f = current_mot_family;
    const std::string& io = current_inner_outer;
    const std::string& t = current_motor_type;
    if (f == "PMSM" && io == "Inner Rotor") {
        if (t == "SPM") return "IRSPM.jpeg";
        if (t == "Flat IPM") return "FlatIPM.jpeg";
        if (t == "V IPM") return "VIPM.jpeg";
        if (t == "Spoke Motor") return "Spoke.jpeg";
    }
    if (f == "PMSM" && io == "Outer Rotor") return "ORSPM.jpeg";
    const bool induction = f == "Three phase Induction motor" || f == "Single phase Induction motor";
    if (induction && io == "Inner Rotor") return "IRIMRotor.jpeg";
    if (induction && io == "Outer Rotor") return "ORIMRotor.jpeg";
    return std::nullopt;
}

namespace {

void show_picture(QLabel* label, const QString& folder, const std::string& file, const QString& caption) {
    const QString name = QString::fromStdString(file);
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo::exists(path)) {
        label->setText(caption + "\n(" + name + ")\nNot available yet");
        return;
    }
    const QPixmap picture(path);
    if (picture.isNull()) {
        label->setText(caption + "\n(" + name + ")\nFailed to load");
        return;
    }
    // Scaled once, to the label as it is now. A label on a page not shown yet has not
    // been laid out: it gets the picture at its minimum height, the height it has on
    // screen in a window of the usual size.
    QSize size = label->size();
    if (!label->isVisible() || size.isEmpty()) size = QSize(QWIDGETSIZE_MAX, label->minimumHeight());
    label->setPixmap(size.isEmpty() ? picture
                                    : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

void GeometryPage::update_images() {
    const QString folder = QString::fromStdString(images_path);
    if (const auto whole = get_combined_image_filename()) {
        rotor_image_label->hide();
        stator_image_label->show();
        show_picture(stator_image_label, folder, *whole, QStringLiteral("Motor Image"));
        return;
    }
    stator_image_label->show();
    rotor_image_label->show();
    if (const auto stator = get_stator_image_filename())
        show_picture(stator_image_label, folder, *stator, QStringLiteral("Stator Image"));
    else
        stator_image_label->setText(QStringLiteral("Stator Image\nNo image available"));
    if (const auto rotor = get_rotor_image_filename())
        show_picture(rotor_image_label, folder, *rotor, QStringLiteral("Rotor Image"));
    else
        rotor_image_label->setText(QStringLiteral("Rotor Image\nNo image available"));
}
