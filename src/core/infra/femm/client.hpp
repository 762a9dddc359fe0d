#pragma once
// The solver client: opens and closes connections and sends checked commands.
//
// A connection belongs to the thread that opened it: the free functions below (and
// default_client()) act on the calling thread's connection, kept in a thread-local
// slot and released when the thread ends. A FemmClient object made by its owner holds
// a connection of its own instead, which any thread it is handed to may use; every
// call on a connection runs under that connection's mutex.
//
// Every command is checked: an error reply raises FemmError with the solver's text.
// Only mi_savedxf ignores its reply; a failed connection still raises.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/infra/femm/command.hpp"
#include "core/infra/femm/endpoint.hpp"

namespace femm {

// An optional trailing argument: left out, nothing is sent for it.
using Opt = std::optional<Arg>;

struct CircuitProperties {
    Number current;
    Number voltage;
    Number flux_linkage;
};

struct MeshElement {
    std::array<double, 3> nodes{};
    double x = 0.0;  // centroid, mm
    double y = 0.0;
    double area = 0.0;  // mm²
    std::int64_t group = 0;
};

class FemmClient {
public:
    // A client with a connection slot of its own; `factory` (when given) makes its
    // endpoints in place of the process-wide factory.
    FemmClient();
    explicit FemmClient(EndpointFactory factory);
    ~FemmClient();
    FemmClient(const FemmClient&) = delete;
    FemmClient& operator=(const FemmClient&) = delete;

    // The client of the calling thread's connection, used by the free functions.
    static FemmClient& default_client();

    // Makes a new endpoint first (a failure propagates and the previous connection
    // stays), then releases the previous connection, then sends setcurrentdirectory
    // with the absolute current folder (or `folder`) in forward slashes, then
    // main_restore() unless `flag` is non-zero.
    void openfemm(int flag = 0);
    void openfemm(int flag, const std::string& folder);
    // Releases the connection; with none open it raises "no solver connection is open".
    void closefemm();
    bool is_open() const;

    // Sends name(args) and parses the checked reply.
    Reply call(std::string_view name, const Args& args = {});

    // Documents, files and windows.
    void newdocument(double doctype);
    void opendocument(std::string_view path);
    void setcurrentdirectory(std::string_view path);
    void mi_saveas(std::string_view path);
    void mi_savebitmap(std::string_view path);
    void mi_savedxf(std::string_view path);
    void mo_savebitmap(std::string_view path);
    void mi_analyze(Opt flag = std::nullopt);
    void mi_loadsolution();
    void mo_close();
    void main_restore();
    void main_resize(double width, double height);

    // Drawing.
    void mi_addnode(double x, double y);
    void mi_addsegment(double x1, double y1, double x2, double y2);
    void mi_addarc(double x1, double y1, double x2, double y2, double angle, double maxseg);
    void mi_drawline(double x1, double y1, double x2, double y2);
    void mi_drawarc(double x1, double y1, double x2, double y2, double angle, double maxseg);
    void mi_addblocklabel(double x, double y);
    void mi_createradius(double x, double y, double r);
    void mi_selectsegment(double x, double y);
    void mi_selectarcsegment(double x, double y);
    void mi_selectlabel(double x, double y);
    void mi_selectgroup(double group);
    void mi_clearselected();
    void mi_setgroup(double group);
    void mi_copyrotate(double bx, double by, double angle, double copies);
    void mi_moverotate(double bx, double by, double angle);
    void mi_mirror(double x1, double y1, double x2, double y2);
    void mi_setblockprop(std::string_view material, double automesh, double meshsize, std::string_view circuit,
                         double magdir, double group, double turns);
    void mi_setarcsegmentprop(double maxsegdeg, std::string_view boundary, double hide, double group);
    void mi_zoomnatural();

    // Materials, circuits, boundaries and the problem.
    void mi_getmaterial(std::string_view name);
    // `properties` are the values after the name, as many as the caller gives (at most 13).
    void mi_addmaterial(std::string_view name, const std::vector<double>& properties = {});
    void mi_addbhpoint(std::string_view name, double b, double h);
    void mi_clearbhpoints(std::string_view name);
    void mi_deletematerial(std::string_view name);
    void mi_modifymaterial(std::string_view name, double prop, const Arg& value);
    void mi_addcircprop(std::string_view name, Opt current = std::nullopt, Opt type = std::nullopt);
    void mi_modifycircprop(std::string_view name, double prop, const Arg& value);
    void mi_deletecircuit(std::string_view name);
    // mi_modifycircprop(name, 1, current).
    void mi_setcurrent(std::string_view name, const Arg& current);
    // `properties` are the values after the name, as many as the caller gives (at most 11).
    void mi_addboundprop(std::string_view name, const std::vector<double>& properties = {});
    void mi_modifyboundprop(std::string_view name, double prop, const Arg& value);
    void mi_probdef(double freq, std::string_view units, std::string_view type, double precision, double depth,
                    double minangle, Opt acsolver = std::nullopt);
    void mi_smartmesh(double flag);
    void mi_setprevious(std::string_view path, double type);

    // Post-processor.
    Reply mo_getpointvalues(double x, double y);
    // Elements 1 and 2 of mo_getpointvalues: (Bx, By) in T.
    std::pair<double, double> mo_getb(double x, double y);
    // Element 0 of mo_getpointvalues: A in Wb/m.
    double mo_geta(double x, double y);
    // [current, voltage, flux linkage]; complex in time-harmonic solutions.
    CircuitProperties mo_getcircuitproperties(std::string_view name);
    // Type 0 on "SlidingBand": the torque in N m.
    double mo_gapintegral(std::string_view boundary, double type);
    // (Br, Bt) in T at `angle` degrees.
    std::pair<double, double> mo_getgapb(std::string_view boundary, double angle);
    std::int64_t mo_numelements();
    MeshElement mo_getelement(std::int64_t k);
    void mo_groupselectblock(double group);
    void mo_clearblock();
    // Type 10: volume in m³; type 4: resistive loss in W (complex in harmonic solutions).
    Number mo_blockintegral(double type);
    void mo_showdensityplot(double legend, double gscale, double upper, double lower, std::string_view type);
    void mo_zoom(double x1, double y1, double x2, double y2);
    void mo_zoomnatural();

private:
    struct Connection;
    struct ThreadBound {};
    explicit FemmClient(ThreadBound);

    static std::shared_ptr<Connection>& thread_slot();
    void open(int flag, const std::string* folder);
    std::shared_ptr<Connection> connection(std::string_view name) const;
    std::shared_ptr<Connection> swap_connection(std::shared_ptr<Connection> next);
    std::string exchange(std::string_view name, const Args& args);

    const bool thread_bound_;
    EndpointFactory factory_;
    mutable std::mutex slot_mutex_;
    std::shared_ptr<Connection> own_;
};

// While alive, openfemm without a folder on this thread hands the solver `folder`
// instead of the process's current folder, so the connections that code run in a
// pool task opens stay in the task's folder without a change of the process's folder.
// Scopes nest; other threads are unaffected.
class ScopedSolverFolder {
public:
    explicit ScopedSolverFolder(std::string folder);
    ~ScopedSolverFolder();
    ScopedSolverFolder(const ScopedSolverFolder&) = delete;
    ScopedSolverFolder& operator=(const ScopedSolverFolder&) = delete;

private:
    std::string folder_;
    const std::string* previous_;
};
// The folder of this thread's innermost ScopedSolverFolder, if any.
std::optional<std::string> scoped_solver_folder();

// The same operations on the calling thread's connection.
inline FemmClient& default_client() { return FemmClient::default_client(); }

void openfemm(int flag = 0);
void openfemm(int flag, const std::string& folder);
void closefemm();
Reply call(std::string_view name, const Args& args = {});

void newdocument(double doctype);
void opendocument(std::string_view path);
void setcurrentdirectory(std::string_view path);
void mi_saveas(std::string_view path);
void mi_savebitmap(std::string_view path);
void mi_savedxf(std::string_view path);
void mo_savebitmap(std::string_view path);
void mi_analyze(Opt flag = std::nullopt);
void mi_loadsolution();
void mo_close();
void main_restore();
void main_resize(double width, double height);

void mi_addnode(double x, double y);
void mi_addsegment(double x1, double y1, double x2, double y2);
void mi_addarc(double x1, double y1, double x2, double y2, double angle, double maxseg);
void mi_drawline(double x1, double y1, double x2, double y2);
void mi_drawarc(double x1, double y1, double x2, double y2, double angle, double maxseg);
void mi_addblocklabel(double x, double y);
void mi_createradius(double x, double y, double r);
void mi_selectsegment(double x, double y);
void mi_selectarcsegment(double x, double y);
void mi_selectlabel(double x, double y);
void mi_selectgroup(double group);
void mi_clearselected();
void mi_setgroup(double group);
void mi_copyrotate(double bx, double by, double angle, double copies);
void mi_moverotate(double bx, double by, double angle);
void mi_mirror(double x1, double y1, double x2, double y2);
void mi_setblockprop(std::string_view material, double automesh, double meshsize, std::string_view circuit,
                     double magdir, double group, double turns);
void mi_setarcsegmentprop(double maxsegdeg, std::string_view boundary, double hide, double group);
void mi_zoomnatural();

void mi_getmaterial(std::string_view name);
void mi_addmaterial(std::string_view name, const std::vector<double>& properties = {});
void mi_addbhpoint(std::string_view name, double b, double h);
void mi_clearbhpoints(std::string_view name);
void mi_deletematerial(std::string_view name);
void mi_modifymaterial(std::string_view name, double prop, const Arg& value);
void mi_addcircprop(std::string_view name, Opt current = std::nullopt, Opt type = std::nullopt);
void mi_modifycircprop(std::string_view name, double prop, const Arg& value);
void mi_deletecircuit(std::string_view name);
void mi_setcurrent(std::string_view name, const Arg& current);
void mi_addboundprop(std::string_view name, const std::vector<double>& properties = {});
void mi_modifyboundprop(std::string_view name, double prop, const Arg& value);
void mi_probdef(double freq, std::string_view units, std::string_view type, double precision, double depth,
                double minangle, Opt acsolver = std::nullopt);
void mi_smartmesh(double flag);
void mi_setprevious(std::string_view path, double type);

Reply mo_getpointvalues(double x, double y);
// Whether a mo_getpointvalues reply is iron's: air, copper and aluminium have a relative
// permeability (entry 5) of exactly 1; iron, however saturated, more.
bool is_iron(const Reply& point_values);
std::pair<double, double> mo_getb(double x, double y);
double mo_geta(double x, double y);
CircuitProperties mo_getcircuitproperties(std::string_view name);
double mo_gapintegral(std::string_view boundary, double type);
std::pair<double, double> mo_getgapb(std::string_view boundary, double angle);
std::int64_t mo_numelements();
MeshElement mo_getelement(std::int64_t k);
void mo_groupselectblock(double group);
void mo_clearblock();
Number mo_blockintegral(double type);
void mo_showdensityplot(double legend, double gscale, double upper, double lower, std::string_view type);
void mo_zoom(double x1, double y1, double x2, double y2);
void mo_zoomnatural();

}  // namespace femm
