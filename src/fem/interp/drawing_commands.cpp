// Drawing, selection and editing commands of the pre-processor.
#include "fem/interp/handlers.hpp"
#include "fem/model/edit.hpp"

namespace fem::interp {
namespace {

using model::Point;

// A new edge may split every edge it crosses.
void room_for_edge(const model::Document& d) { model::check_room(d, 3 + d.segments.size() + d.arcs.size()); }

// Arguments 0-1 and 2-3 are the two end points, 4 goes to model::add_arc as it is, and 5 is the
// largest segment angle in degrees, carried in props. mi_drawarc calls this too, after adding the
// end nodes, so the checks here run a second time on that path.
std::string add_arc(Session& s, const Args& a) {
    model::Document& d = s.document();
    room_for_edge(d);
    double maxseg = a.num(5);
    // Written as a negated comparison so that zero, negative values and NaN all fail.
    if (!(maxseg > 0)) throw CommandError("the maximum segment angle must be positive");
    model::Arc props;
    props.maxseg_deg = maxseg;
    model::add_arc(d, point_arg(a, 0), point_arg(a, 2), a.num(4), props);
    return "";
}

// The spellings that mean "no circuit" in mi_setblockprop; the caller stores all of them as an
// empty name, so a label has one form for it. The comparison is case-sensitive: "none" counts as a
// circuit name.
bool is_no_circuit(const std::string& c) { return c.empty() || c == "None" || c == "<None>"; }

}  // namespace

void register_drawing_commands() {
    register_command("mi_addnode", "nn", [](Session& s, const Args& a) {
        model::check_room(s.document(), 3);
        model::add_node(s.document(), point_arg(a, 0));
        return std::string();
    });
    register_command("mi_addsegment", "nnnn", [](Session& s, const Args& a) {
        room_for_edge(s.document());
        model::add_segment(s.document(), point_arg(a, 0), point_arg(a, 2));
        return std::string();
    });
    register_command("mi_addarc", "nnnnnn", add_arc);
    // Replays of recorded client composites behave exactly like their expansion.
    register_command("mi_drawline", "nnnn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // Room is checked before the first node goes in, so a full document is refused while it is
        // still unchanged. With 10 segments and 2 arcs the request is for 15 entries.
        room_for_edge(d);
        model::add_node(d, point_arg(a, 0));
        model::add_node(d, point_arg(a, 2));
        model::add_segment(d, point_arg(a, 0), point_arg(a, 2));
        return std::string();
    });
    register_command("mi_drawarc", "nnnnnn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // add_arc makes the same test, but only after the two nodes exist; testing here keeps a
        // refused angle from leaving stray nodes behind.
        if (!(a.num(5) > 0)) throw CommandError("the maximum segment angle must be positive");
        room_for_edge(d);
        model::add_node(d, point_arg(a, 0));
        model::add_node(d, point_arg(a, 2));
        return add_arc(s, a);
    });
    register_command("mi_addblocklabel", "nn", [](Session& s, const Args& a) {
        model::check_room(s.document(), 1);
        model::add_label(s.document(), point_arg(a, 0));
        return std::string();
    });

    register_command("mi_selectnode", "nn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        int i = model::nearest_node(d, point_arg(a, 0));
        // A negative index means that nothing was found. The command then does nothing and still
        // replies with the empty text, as the other three nearest-object selections do.
        if (i >= 0) model::select(d, model::Kind::Node, i);
        return std::string();
    });
    register_command("mi_selectsegment", "nn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        int i = model::nearest_segment(d, point_arg(a, 0));
        if (i >= 0) model::select(d, model::Kind::Segment, i);
        return std::string();
    });
    register_command("mi_selectarcsegment", "nn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        int i = model::nearest_arc(d, point_arg(a, 0));
        if (i >= 0) model::select(d, model::Kind::Arc, i);
        return std::string();
    });
    register_command("mi_selectlabel", "nn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        int i = model::nearest_label(d, point_arg(a, 0));
        if (i >= 0) model::select(d, model::Kind::Label, i);
        return std::string();
    });
    register_command("mi_selectgroup", "i", [](Session& s, const Args& a) {
        model::select_group(s.document(), a.integer(0));
        return std::string();
    });
    register_command("mi_clearselected", "", [](Session& s, const Args&) {
        model::clear_selection(s.document());
        return std::string();
    });
    register_command("mi_setgroup", "i", [](Session& s, const Args& a) {
        model::set_group(s.document(), a.integer(0));
        return std::string();
    });

    register_command("mi_setblockprop", "tnntnii", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // Zero is allowed here, unlike the segment angle of an arc, which must be positive.
        if (a.num(2) < 0) throw CommandError("the mesh size must not be negative");
        // Worked out once before the loop, since the result is the same for every selected label.
        std::string circuit = is_no_circuit(a.text(3)) ? std::string() : a.text(3);
        for (model::BlockLabel& l : d.labels) {
            if (!l.selected) continue;
            l.material = a.text(0);
            // Any nonzero number switches automatic meshing on, and the mesh size is stored in
            // either case.
            l.automesh = a.num(1) != 0;
            l.meshsize = a.num(2);
            l.circuit = circuit;
            l.magdir = a.num(4);
            l.group = a.integer(5);
            l.turns = a.integer(6);
        }
        // The revision goes up once per call, however many labels were selected, and even if none
        // was.
        ++d.mesh_revision;
        return std::string();
    });
    register_command("mi_setarcsegmentprop", "ntii", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        if (!(a.num(0) > 0)) throw CommandError("the maximum segment angle must be positive");
        // Only "<None>" is translated to the empty name here; "None" would be kept as the name of
        // a boundary property.
        std::string boundary = a.text(1) == "<None>" ? std::string() : a.text(1);
        for (model::Arc& arc : d.arcs) {
            if (!arc.selected) continue;
            arc.maxseg_deg = a.num(0);
            arc.boundary = boundary;
            arc.hidden = a.num(2) != 0;
            arc.group = a.integer(3);
        }
        ++d.mesh_revision;
        return std::string();
    });

    register_command("mi_copyrotate", "nnnn", [](Session& s, const Args& a) {
        double n = a.num(3);
        // The cap is tested on the double, before the cast drops the fraction: 3600.5 is refused,
        // while 12.9 is passed on as 12.
        if (n > 3600) throw CommandError("too many copies");
        model::copy_rotate(s.document(), point_arg(a, 0), a.num(2), static_cast<int>(n));
        return std::string();
    });
    register_command("mi_moverotate", "nnn", [](Session& s, const Args& a) {
        model::move_rotate(s.document(), point_arg(a, 0), a.num(2));
        return std::string();
    });
    register_command("mi_mirror", "nnnn", [](Session& s, const Args& a) {
        // Takes two points, arguments 0-1 and 2-3; point_arg refuses either one if a coordinate
        // lies beyond kMaxCoordinate.
        model::mirror(s.document(), point_arg(a, 0), point_arg(a, 2));
        return std::string();
    });
    register_command("mi_createradius", "nnn", [](Session& s, const Args& a) {
        model::create_radius(s.document(), point_arg(a, 0), a.num(2));
        return std::string();
    });
}

}  // namespace fem::interp
