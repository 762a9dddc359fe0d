/*
 * Turns typed method calls into solver command texts, sends them over a connection and converts
 * the replies back to numbers. A command passes from a named method to call(), which finds the
 * connection, formats the text, exchanges it under the connection's mutex and parses the reply.
 * The connection sits either in a slot of the client itself or, for the shared default client, in
 * a thread-local slot; the free functions at the end use the latter. openfemm() must fill the slot
 * before other commands are sent, since an empty slot raises FemmError.
 */
#include "core/infra/femm/client.hpp"

#include <filesystem>

#include "core/infra/run_control.hpp"

namespace femm {

// Owns one solver endpoint. Slots and running calls share it through shared_ptr, so the endpoint
// is destroyed when the last of them lets go, not necessarily at the moment a slot is emptied.
struct FemmClient::Connection {
    explicit Connection(std::unique_ptr<SolverEndpoint> ep) : endpoint(std::move(ep)) {}

    // One command at a time per connection, whichever thread sends it. A failure of the
    // far end becomes a FemmError and leaves the connection usable.
    std::string exchange(const std::string& text) {
        // Held for the whole round trip, so the reply that comes back belongs to the text sent
        // here.
        std::lock_guard lock(mutex);
        try {
            return endpoint->execute(text);
        } catch (const infra::SimulationAborted&) {
            // Must stay the first handler: a stop request has to reach the caller as an abort and
            // not be turned into a solver error by the handlers below.
            throw;
        } catch (const FemmError& e) {
            // Rebuilt so that the error carries the command text, which the endpoint may not have
            // set; the solver's reply is kept.
            throw FemmError(e.what(), text, e.reply());
        } catch (const std::exception& e) {
            throw FemmError(e.what(), text);
        } catch (...) {
            // An exception outside std::exception has no message to pass on, so the command text
            // serves as one.
            throw FemmError("the solver failed on " + text, text);
        }
    }

    std::unique_ptr<SolverEndpoint> endpoint;
    std::mutex mutex;
};

namespace {
// The innermost ScopedSolverFolder of this thread, or null.
thread_local const std::string* t_solver_folder = nullptr;
}  // namespace

// The thread's pointer refers to this object's own folder_, so the object must stay at its address
// while it is in scope. With an outer scope "a" and an inner "b", the pointer goes null, a, b, and
// back to a, then null, as the scopes end.
ScopedSolverFolder::ScopedSolverFolder(std::string folder) : folder_(std::move(folder)), previous_(t_solver_folder) {
    t_solver_folder = &folder_;
}

// Restores what the constructor saved, which is right only if scopes end in reverse order and on
// the thread that created them.
ScopedSolverFolder::~ScopedSolverFolder() { t_solver_folder = previous_; }

std::optional<std::string> scoped_solver_folder() {
    if (t_solver_folder == nullptr) return std::nullopt;
    // Returns a copy, so the caller may keep it after the scope has ended.
    return *t_solver_folder;
}

// With factory_ left empty, open() falls back to the process-wide endpoint_factory().
FemmClient::FemmClient() : thread_bound_(false) {}
FemmClient::FemmClient(EndpointFactory factory) : thread_bound_(false), factory_(std::move(factory)) {}
// Reached through the private tag by default_client(). Such a client leaves own_ unused and goes
// to thread_slot() instead.
FemmClient::FemmClient(ThreadBound) : thread_bound_(true) {}
FemmClient::~FemmClient() = default;

// One object serves all threads, yet it holds no connection: thread_bound_ sends each access to
// the slot of the thread that makes it.
FemmClient& FemmClient::default_client() {
    static FemmClient client{ThreadBound{}};
    return client;
}

std::shared_ptr<FemmClient::Connection>& FemmClient::thread_slot() {
    // Released when the thread ends, which ends its engine instance.
    thread_local std::shared_ptr<Connection> slot;
    // The reference is to the calling thread's own slot, which is why its users take no lock. It
    // must not be handed to another thread.
    return slot;
}

// Returns a shared_ptr copy taken under slot_mutex_. A command in progress thus keeps its
// connection alive even if another thread closes or reopens the client meanwhile, and the slot is
// not locked during the exchange. The name is used only in the error.
std::shared_ptr<FemmClient::Connection> FemmClient::connection(std::string_view name) const {
    std::shared_ptr<Connection> conn;
    if (thread_bound_) {
        conn = thread_slot();
    } else {
        std::lock_guard lock(slot_mutex_);
        conn = own_;
    }
    if (!conn) throw FemmError("no solver connection is open", std::string(name));
    return conn;
}

// Puts `next` in the slot and hands back the old connection. The caller drops it after slot_mutex_
// has been released, so a slow endpoint shutdown does not block other users of the slot.
std::shared_ptr<FemmClient::Connection> FemmClient::swap_connection(std::shared_ptr<Connection> next) {
    if (thread_bound_) {
        std::swap(thread_slot(), next);
    } else {
        std::lock_guard lock(slot_mutex_);
        std::swap(own_, next);
    }
    return next;
}

// Tells whether the slot is filled; nothing is sent, so a far end that has stopped answering still
// counts as open.
bool FemmClient::is_open() const {
    if (thread_bound_) return thread_slot() != nullptr;
    std::lock_guard lock(slot_mutex_);
    return own_ != nullptr;
}

void FemmClient::open(int flag, const std::string* folder) {
    // A factory given to this client wins over the process-wide one.
    EndpointFactory factory = factory_ ? factory_ : endpoint_factory();
    if (!factory) throw FemmError("the solver cannot be started: no solver is installed", "openfemm");
    std::unique_ptr<SolverEndpoint> endpoint;
    try {
        // The factory receives true for flag 0, the same case in which main_restore() is sent at
        // the end.
        endpoint = factory(flag == 0);
    } catch (const infra::SimulationAborted&) {
        throw;
    } catch (const std::exception& e) {
        throw FemmError(std::string("the solver cannot be started: ") + e.what(), "openfemm");
    }
    // A null endpoint is rejected here, while the previous connection is still in its slot.
    if (!endpoint) throw FemmError("the solver cannot be started: no connection was made", "openfemm");

    // From here on the new connection is in the slot, and a later failure in this method leaves it
    // there. The old endpoint ends now unless another thread is still running a command on it.
    swap_connection(std::make_shared<Connection>(std::move(endpoint))).reset();

    std::string dir;
    try {
        // Made absolute so that the text sent does not depend on the solver's own current folder:
        // with the process in /work, "out" becomes /work/out.
        dir = folder ? std::filesystem::absolute(*folder).string() : std::filesystem::current_path().string();
    } catch (const std::filesystem::filesystem_error& e) {
        throw FemmError(std::string("the solver's current folder cannot be found: ") + e.what(), "openfemm");
    }
    // Goes through call() and so needs the slot filled above. It precedes any caller's command, so
    // relative file names in those commands start from this folder.
    setcurrentdirectory(dir);
    if (flag == 0) main_restore();
}

// Uses the folder of the innermost ScopedSolverFolder on this thread; a null pointer makes open()
// take the process's current folder.
void FemmClient::openfemm(int flag) { open(flag, t_solver_folder); }
// An explicit folder takes precedence over any ScopedSolverFolder in effect.
void FemmClient::openfemm(int flag, const std::string& folder) { open(flag, &folder); }

void FemmClient::closefemm() {
    // Called only for its exception when the slot is empty; the returned pointer is dropped at
    // once, so it does not keep the connection alive.
    connection("closefemm");
    swap_connection(nullptr).reset();
}

// Sends without parse_reply, so an error text in the reply goes unnoticed unless the caller looks
// at it. Failures of the endpoint itself still raise FemmError.
std::string FemmClient::exchange(std::string_view name, const Args& args) {
    auto conn = connection(name);
    return conn->exchange(format_command(name, args));
}

Reply FemmClient::call(std::string_view name, const Args& args) {
    // Looked up before formatting, so a missing connection is reported ahead of any problem with
    // the arguments.
    auto conn = connection(name);
    // Kept in a variable because parse_reply needs the command text as well as the reply.
    const std::string text = format_command(name, args);
    const std::string reply = conn->exchange(text);
    return parse_reply(text, reply);
}

namespace {
// The optional trailing arguments up to the first one left out.
void append_given(Args& args, std::initializer_list<const Opt*> optional) {
    for (const Opt* o : optional) {
        // Arguments are positional, so a value sent after a gap would land in the wrong place.
        // With the first left out and the second set to 1, neither is sent.
        if (!o->has_value()) return;
        args.push_back(**o);
    }
}
void append_values(Args& args, std::string_view name, const std::vector<double>& values, std::size_t most) {
    // Checked before anything is appended or sent. With a limit of 13, 14 values raise
    // std::invalid_argument, not FemmError, while an empty list passes and adds nothing.
    if (values.size() > most)
        throw std::invalid_argument(std::string(name) + ": at most " + std::to_string(most) +
                                    " values follow the name");
    for (double v : values) args.emplace_back(v);
}
}  // namespace

void FemmClient::newdocument(double doctype) { call("newdocument", {doctype}); }
// The command sent is "open", unlike the method's name.
void FemmClient::opendocument(std::string_view path) { call("open", {path}); }
void FemmClient::setcurrentdirectory(std::string_view path) { call("setcurrentdirectory", {path}); }
void FemmClient::mi_saveas(std::string_view path) { call("mi_saveas", {path}); }
void FemmClient::mi_savebitmap(std::string_view path) { call("mi_savebitmap", {path}); }
// Uses exchange() and drops the returned text, so this command's reply is not parsed for errors.
void FemmClient::mi_savedxf(std::string_view path) { exchange("mi_savedxf", {path}); }
void FemmClient::mo_savebitmap(std::string_view path) { call("mo_savebitmap", {path}); }
void FemmClient::mi_analyze(Opt flag) {
    Args args;
    // With no flag the argument list stays empty and the command goes out without arguments.
    append_given(args, {&flag});
    call("mi_analyze", args);
}
// Brings up the post-processor for the solved problem, so it comes after mi_analyze and before the
// mo_ queries.
void FemmClient::mi_loadsolution() { call("mi_loadsolution"); }
void FemmClient::mo_close() { call("mo_close"); }
void FemmClient::main_restore() { call("main_restore"); }
void FemmClient::main_resize(double width, double height) { call("main_resize", {width, height}); }

void FemmClient::mi_addnode(double x, double y) { call("mi_addnode", {x, y}); }
void FemmClient::mi_addsegment(double x1, double y1, double x2, double y2) {
    call("mi_addsegment", {x1, y1, x2, y2});
}
void FemmClient::mi_addarc(double x1, double y1, double x2, double y2, double angle, double maxseg) {
    call("mi_addarc", {x1, y1, x2, y2, angle, maxseg});
}
void FemmClient::mi_drawline(double x1, double y1, double x2, double y2) {
    // The end nodes go first because the solver joins existing nodes nearest to the given points;
    // without them the segment could attach to others. These are three separate commands, so a
    // thread sharing this client can get its own in between, and a failure midway leaves the nodes
    // already added.
    mi_addnode(x1, y1);
    mi_addnode(x2, y2);
    mi_addsegment(x1, y1, x2, y2);
}
void FemmClient::mi_drawarc(double x1, double y1, double x2, double y2, double angle, double maxseg) {
    // Same order as in mi_drawline: the arc needs its two end nodes in place.
    mi_addnode(x1, y1);
    mi_addnode(x2, y2);
    mi_addarc(x1, y1, x2, y2, angle, maxseg);
}
void FemmClient::mi_addblocklabel(double x, double y) { call("mi_addblocklabel", {x, y}); }
void FemmClient::mi_createradius(double x, double y, double r) { call("mi_createradius", {x, y, r}); }
void FemmClient::mi_selectsegment(double x, double y) { call("mi_selectsegment", {x, y}); }
void FemmClient::mi_selectarcsegment(double x, double y) { call("mi_selectarcsegment", {x, y}); }
void FemmClient::mi_selectlabel(double x, double y) { call("mi_selectlabel", {x, y}); }
void FemmClient::mi_selectgroup(double group) { call("mi_selectgroup", {group}); }
// Selections build up in the solver until cleared, and commands such as mi_setgroup or
// mi_moverotate act on whatever is selected. Clear first when earlier selections must not be
// affected.
void FemmClient::mi_clearselected() { call("mi_clearselected"); }
void FemmClient::mi_setgroup(double group) { call("mi_setgroup", {group}); }
void FemmClient::mi_copyrotate(double bx, double by, double angle, double copies) {
    call("mi_copyrotate", {bx, by, angle, copies});
}
void FemmClient::mi_moverotate(double bx, double by, double angle) { call("mi_moverotate", {bx, by, angle}); }
void FemmClient::mi_mirror(double x1, double y1, double x2, double y2) { call("mi_mirror", {x1, y1, x2, y2}); }
void FemmClient::mi_setblockprop(std::string_view material, double automesh, double meshsize,
                                 std::string_view circuit, double magdir, double group, double turns) {
    call("mi_setblockprop", {material, automesh, meshsize, circuit, magdir, group, turns});
}
void FemmClient::mi_setarcsegmentprop(double maxsegdeg, std::string_view boundary, double hide, double group) {
    call("mi_setarcsegmentprop", {maxsegdeg, boundary, hide, group});
}
void FemmClient::mi_zoomnatural() { call("mi_zoomnatural"); }

void FemmClient::mi_getmaterial(std::string_view name) { call("mi_getmaterial", {name}); }
void FemmClient::mi_addmaterial(std::string_view name, const std::vector<double>& properties) {
    Args args{name};
    // The values follow the name in the caller's order; those beyond the end of a shorter list are
    // simply not sent.
    append_values(args, "mi_addmaterial", properties, 13);
    call("mi_addmaterial", args);
}
void FemmClient::mi_addbhpoint(std::string_view name, double b, double h) { call("mi_addbhpoint", {name, b, h}); }
void FemmClient::mi_clearbhpoints(std::string_view name) { call("mi_clearbhpoints", {name}); }
void FemmClient::mi_deletematerial(std::string_view name) { call("mi_deletematerial", {name}); }
// `value` stays an Arg because a property may take a text as well as a number.
void FemmClient::mi_modifymaterial(std::string_view name, double prop, const Arg& value) {
    call("mi_modifymaterial", {name, prop, value});
}
void FemmClient::mi_addcircprop(std::string_view name, Opt current, Opt type) {
    Args args{name};
    // `type` is sent only together with `current`; given alone it is dropped without an error.
    append_given(args, {&current, &type});
    call("mi_addcircprop", args);
}
void FemmClient::mi_modifycircprop(std::string_view name, double prop, const Arg& value) {
    call("mi_modifycircprop", {name, prop, value});
}
void FemmClient::mi_deletecircuit(std::string_view name) { call("mi_deletecircuit", {name}); }
void FemmClient::mi_setcurrent(std::string_view name, const Arg& current) { mi_modifycircprop(name, 1, current); }
void FemmClient::mi_addboundprop(std::string_view name, const std::vector<double>& properties) {
    Args args{name};
    // Same scheme as mi_addmaterial, with a limit of 11 values.
    append_values(args, "mi_addboundprop", properties, 11);
    call("mi_addboundprop", args);
}
void FemmClient::mi_modifyboundprop(std::string_view name, double prop, const Arg& value) {
    call("mi_modifyboundprop", {name, prop, value});
}
void FemmClient::mi_probdef(double freq, std::string_view units, std::string_view type, double precision,
                            double depth, double minangle, Opt acsolver) {
    // These six are sent every time; acsolver becomes a seventh only when given.
    Args args{freq, units, type, precision, depth, minangle};
    append_given(args, {&acsolver});
    call("mi_probdef", args);
}
void FemmClient::mi_smartmesh(double flag) { call("mi_smartmesh", {flag}); }
void FemmClient::mi_setprevious(std::string_view path, double type) { call("mi_setprevious", {path, type}); }

// Returns the whole reply, so a caller who needs several quantities at one point can read them
// from a single query, for instance the field and is_iron().
Reply FemmClient::mo_getpointvalues(double x, double y) { return call("mo_getpointvalues", {x, y}); }
std::pair<double, double> FemmClient::mo_getb(double x, double y) {
    Reply r = mo_getpointvalues(x, y);
    // Indexes 1 and 2 are read below, so fewer than three values count as a malformed reply.
    if (r.size() < 3) r.malformed();
    return {r.real(1), r.real(2)};
}
double FemmClient::mo_geta(double x, double y) { return mo_getpointvalues(x, y).real(0); }
CircuitProperties FemmClient::mo_getcircuitproperties(std::string_view name) {
    Reply r = call("mo_getcircuitproperties", {name});
    if (r.size() < 3) r.malformed();
    // Read with at() and not real(), so that complex values of a harmonic solution keep their
    // imaginary part.
    return {r.at(0), r.at(1), r.at(2)};
}
double FemmClient::mo_gapintegral(std::string_view boundary, double type) {
    return call("mo_gapintegral", {boundary, type}).value();
}
std::pair<double, double> FemmClient::mo_getgapb(std::string_view boundary, double angle) {
    Reply r = call("mo_getgapb", {boundary, angle});
    if (r.size() < 2) r.malformed();
    return {r.real(0), r.real(1)};
}
std::int64_t FemmClient::mo_numelements() {
    Reply r = call("mo_numelements");
    const double n = r.value();
    // The count arrives as a double. Written as a negated range test, the check also rejects NaN,
    // and the upper bound lies just below 2^63 (about 9.223e18), which keeps the cast defined:
    // 5230 passes, while -1 and 1e19 do not.
    if (!(n >= 0 && n < 9.2e18)) r.malformed();
    return static_cast<std::int64_t>(n);
}
MeshElement FemmClient::mo_getelement(std::int64_t k) {
    Reply r = call("mo_getelement", {k});
    // Seven values are used: three nodes, the centroid's x and y, the area and the group, in that
    // order.
    if (r.size() < 7) r.malformed();
    MeshElement e;
    e.nodes = {r.real(0), r.real(1), r.real(2)};
    e.x = r.real(3);
    e.y = r.real(4);
    e.area = r.real(5);
    const double g = r.real(6);
    // Unlike the element count, a group may be negative, so the range is open on both sides of
    // zero. NaN fails here too.
    if (!(g > -9.2e18 && g < 9.2e18)) r.malformed();
    e.group = static_cast<std::int64_t>(g);
    return e;
}
// Adds to the block selection held by the solver, over which mo_blockintegral then integrates.
// Call mo_clearblock between groups, or the next integral includes the earlier ones as well.
void FemmClient::mo_groupselectblock(double group) { call("mo_groupselectblock", {group}); }
void FemmClient::mo_clearblock() { call("mo_clearblock"); }
// number() lets a complex result through, where mo_gapintegral takes a plain real with value().
Number FemmClient::mo_blockintegral(double type) { return call("mo_blockintegral", {type}).number(); }
void FemmClient::mo_showdensityplot(double legend, double gscale, double upper, double lower,
                                    std::string_view type) {
    call("mo_showdensityplot", {legend, gscale, upper, lower, type});
}
void FemmClient::mo_zoom(double x1, double y1, double x2, double y2) { call("mo_zoom", {x1, y1, x2, y2}); }
void FemmClient::mo_zoomnatural() { call("mo_zoomnatural"); }

// Free functions: the calling thread's connection.
void openfemm(int flag) { default_client().openfemm(flag); }
// This and the wrappers below look up the thread's slot anew on each call. Two threads may
// therefore run the same function on separate solvers, and a thread that has not opened one gets
// FemmError even if another thread has.
void openfemm(int flag, const std::string& folder) { default_client().openfemm(flag, folder); }
// Empties only this thread's slot; a second call without an openfemm() in between raises.
void closefemm() { default_client().closefemm(); }
Reply call(std::string_view name, const Args& args) { return default_client().call(name, args); }

void newdocument(double doctype) { default_client().newdocument(doctype); }
void opendocument(std::string_view path) { default_client().opendocument(path); }
void setcurrentdirectory(std::string_view path) { default_client().setcurrentdirectory(path); }
void mi_saveas(std::string_view path) { default_client().mi_saveas(path); }
void mi_savebitmap(std::string_view path) { default_client().mi_savebitmap(path); }
void mi_savedxf(std::string_view path) { default_client().mi_savedxf(path); }
void mo_savebitmap(std::string_view path) { default_client().mo_savebitmap(path); }
// The optional is taken by value and moved on, which avoids a second copy of its argument.
void mi_analyze(Opt flag) { default_client().mi_analyze(std::move(flag)); }
void mi_loadsolution() { default_client().mi_loadsolution(); }
void mo_close() { default_client().mo_close(); }
void main_restore() { default_client().main_restore(); }
void main_resize(double width, double height) { default_client().main_resize(width, height); }

void mi_addnode(double x, double y) { default_client().mi_addnode(x, y); }
void mi_addsegment(double x1, double y1, double x2, double y2) { default_client().mi_addsegment(x1, y1, x2, y2); }
void mi_addarc(double x1, double y1, double x2, double y2, double angle, double maxseg) {
    default_client().mi_addarc(x1, y1, x2, y2, angle, maxseg);
}
// Forwards once; the member function sends the node and segment commands.
void mi_drawline(double x1, double y1, double x2, double y2) { default_client().mi_drawline(x1, y1, x2, y2); }
void mi_drawarc(double x1, double y1, double x2, double y2, double angle, double maxseg) {
    default_client().mi_drawarc(x1, y1, x2, y2, angle, maxseg);
}
void mi_addblocklabel(double x, double y) { default_client().mi_addblocklabel(x, y); }
void mi_createradius(double x, double y, double r) { default_client().mi_createradius(x, y, r); }
void mi_selectsegment(double x, double y) { default_client().mi_selectsegment(x, y); }
void mi_selectarcsegment(double x, double y) { default_client().mi_selectarcsegment(x, y); }
void mi_selectlabel(double x, double y) { default_client().mi_selectlabel(x, y); }
void mi_selectgroup(double group) { default_client().mi_selectgroup(group); }
void mi_clearselected() { default_client().mi_clearselected(); }
void mi_setgroup(double group) { default_client().mi_setgroup(group); }
void mi_copyrotate(double bx, double by, double angle, double copies) {
    default_client().mi_copyrotate(bx, by, angle, copies);
}
void mi_moverotate(double bx, double by, double angle) { default_client().mi_moverotate(bx, by, angle); }
void mi_mirror(double x1, double y1, double x2, double y2) { default_client().mi_mirror(x1, y1, x2, y2); }
void mi_setblockprop(std::string_view material, double automesh, double meshsize, std::string_view circuit,
                     double magdir, double group, double turns) {
    default_client().mi_setblockprop(material, automesh, meshsize, circuit, magdir, group, turns);
}
void mi_setarcsegmentprop(double maxsegdeg, std::string_view boundary, double hide, double group) {
    default_client().mi_setarcsegmentprop(maxsegdeg, boundary, hide, group);
}
void mi_zoomnatural() { default_client().mi_zoomnatural(); }

void mi_getmaterial(std::string_view name) { default_client().mi_getmaterial(name); }
void mi_addmaterial(std::string_view name, const std::vector<double>& properties) {
    default_client().mi_addmaterial(name, properties);
}
void mi_addbhpoint(std::string_view name, double b, double h) { default_client().mi_addbhpoint(name, b, h); }
void mi_clearbhpoints(std::string_view name) { default_client().mi_clearbhpoints(name); }
void mi_deletematerial(std::string_view name) { default_client().mi_deletematerial(name); }
void mi_modifymaterial(std::string_view name, double prop, const Arg& value) {
    default_client().mi_modifymaterial(name, prop, value);
}
void mi_addcircprop(std::string_view name, Opt current, Opt type) {
    default_client().mi_addcircprop(name, std::move(current), std::move(type));
}
void mi_modifycircprop(std::string_view name, double prop, const Arg& value) {
    default_client().mi_modifycircprop(name, prop, value);
}
void mi_deletecircuit(std::string_view name) { default_client().mi_deletecircuit(name); }
// Ends up as mi_modifycircprop on property 1, so that is the command an error names.
void mi_setcurrent(std::string_view name, const Arg& current) { default_client().mi_setcurrent(name, current); }
void mi_addboundprop(std::string_view name, const std::vector<double>& properties) {
    default_client().mi_addboundprop(name, properties);
}
void mi_modifyboundprop(std::string_view name, double prop, const Arg& value) {
    default_client().mi_modifyboundprop(name, prop, value);
}
void mi_probdef(double freq, std::string_view units, std::string_view type, double precision, double depth,
                double minangle, Opt acsolver) {
    default_client().mi_probdef(freq, units, type, precision, depth, minangle, std::move(acsolver));
}
void mi_smartmesh(double flag) { default_client().mi_smartmesh(flag); }
void mi_setprevious(std::string_view path, double type) { default_client().mi_setprevious(path, type); }

// Reads the solution loaded on this thread's connection; one loaded by another thread is not
// visible here.
Reply mo_getpointvalues(double x, double y) { return default_client().mo_getpointvalues(x, y); }
// Works on a reply already fetched and sends nothing. The margin of 1e-6 keeps rounding in the
// reply from turning air into iron: 1.0 and 1.0000005 give false, 1.02 gives true.
bool is_iron(const Reply& point_values) { return point_values.real(5) > 1.0 + 1e-6; }
std::pair<double, double> mo_getb(double x, double y) { return default_client().mo_getb(x, y); }
double mo_geta(double x, double y) { return default_client().mo_geta(x, y); }
CircuitProperties mo_getcircuitproperties(std::string_view name) {
    return default_client().mo_getcircuitproperties(name);
}
double mo_gapintegral(std::string_view boundary, double type) {
    return default_client().mo_gapintegral(boundary, type);
}
std::pair<double, double> mo_getgapb(std::string_view boundary, double angle) {
    return default_client().mo_getgapb(boundary, angle);
}
std::int64_t mo_numelements() { return default_client().mo_numelements(); }
MeshElement mo_getelement(std::int64_t k) { return default_client().mo_getelement(k); }
void mo_groupselectblock(double group) { default_client().mo_groupselectblock(group); }
void mo_clearblock() { default_client().mo_clearblock(); }
// Integrates over the blocks selected earlier on this same thread's connection.
Number mo_blockintegral(double type) { return default_client().mo_blockintegral(type); }
void mo_showdensityplot(double legend, double gscale, double upper, double lower, std::string_view type) {
    default_client().mo_showdensityplot(legend, gscale, upper, lower, type);
}
void mo_zoom(double x1, double y1, double x2, double y2) { default_client().mo_zoom(x1, y1, x2, y2); }
void mo_zoomnatural() { default_client().mo_zoomnatural(); }

}  // namespace femm
