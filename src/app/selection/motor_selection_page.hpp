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

    // What the pages would do to values the user typed for a new identity.
    struct LostValues {
        std::vector<std::string> emptied;  // names of the fields emptied
        std::vector<std::string> changed;  // sentences on what else changes (the coil table)
        bool empty() const { return emptied.empty() && changed.empty(); }
    };
    // Asked when the user picks another family, rotor arrangement or motor type, with the
    // identity (Mot_Family, Inner_Outer, Motor_Type) that the pick leads to. When something
    // would be lost, the page asks first; Cancel puts the pick back. Without a check nothing
    // is asked.
    std::function<LostValues(const Json& identity)> values_lost_on_change;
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
    // The three boxes' handlers: the question above, then the refill (family and arrangement)
    // or the picture (type).
    void on_family_changed();
    void on_rotor_changed();
    void on_type_changed();
    // True when nothing is lost for `identity` or the user agrees; `what` names the box.
    bool confirm_change(const QString& what, const QString& to, const Json& identity);
    Json identity_of(const QString& family, const QString& rotor, const QString& type) const;
    // The boxes' texts become the ones agreed to.
    void accept_shown();

    // The box texts the user last agreed to; a refill sets the type without asking.
    QString accepted_family_, accepted_rotor_, accepted_type_;
    bool ask_on_change_ = true;
    bool refilling_ = false;

    QMetaObject::Connection family_conn_, rotor_conn_, type_conn_;
};
