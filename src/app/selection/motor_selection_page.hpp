#pragma once
// Page 1: the motor's family, rotor arrangement and type, the rated speed and the
// friction-and-windage loss, with a picture of the chosen topology.
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/infra/json/json.hpp"

class QComboBox;
class QFrame;
class QLineEdit;
class QSplitter;
class PixmapWidget;

class MotorSelectionPage : public QWidget {
    Q_OBJECT
public:
    using FigureKey = std::tuple<QString, QString, QString>;  // family, rotor, type
    static const std::map<FigureKey, QString>& figure_map();
    static const std::set<QString>& supported_families();

    MotorSelectionPage();

    // Refills the type list for the family and arrangement on show.
    void update_motor_types();
    // Shows the picture of the three boxes' texts, read from its file every time.
    void update_figure();
    // Mot_Family, Inner_Outer, Motor_Type, Rated_Speed, Pfw, as they stand.
    Json get_values() const;

    // Sets the page from saved project data with the box handlers disconnected, one refill
    // in between; the handlers are connected again on every path and a failure is passed
    // on after that (then the picture is not updated). A stored value that is not a text
    // fails with "<key> in the project data is a number, not a text".
    void restore_values(const Json& data);
    // A new project: first family and arrangement (handlers connected), both fields empty.
    void reset_values();

    // Asked when the user picks another family: the names of the fields holding values that
    // the pages would empty for the identity (Mot_Family, Inner_Outer, Motor_Type) that
    // the pick leads to. With names, the page asks first; Cancel puts the family back.
    // Without a check nothing is asked.
    std::function<std::vector<std::string>(const Json& identity)> values_lost_on_change;
    // The identity a pick of `family` leads to: the arrangement it keeps or forces and the
    // first motor type of its list.
    Json identity_for(const QString& family) const;

    QComboBox* motor_family;
    QComboBox* rotor_type;
    QComboBox* motor_type;
    QLineEdit* speed_input;
    QLineEdit* pfw_input;
    QFrame* figure_area;
    PixmapWidget* pixmap_widget;
    QSplitter* splitter;

signals:
    void pmsm_only_changed(bool supported);

private:
    void connect_handlers();
    void disconnect_handlers();
    // The family box's handler: the question above, then the refill.
    void on_family_changed();

    QString accepted_family_;
    bool ask_on_change_ = true;

    QMetaObject::Connection family_conn_, rotor_conn_, type_conn_;
};
