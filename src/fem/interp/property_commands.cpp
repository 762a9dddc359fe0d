// Materials, boundary and circuit properties, problem definition.
#include "fem/interp/handlers.hpp"
#include "fem/materials/builtin.hpp"
#include "fem/text/excerpt.hpp"

namespace fem::interp {
namespace {

// Finds a material by name or throws, so handlers need no null check. They change the document
// through the returned reference, so use it before entries are added or deleted. circuit() and
// boundary() work the same way.
model::Material& material(model::Document& d, const std::string& name) {
    model::Material* m = d.find_material(name);
    if (!m) throw CommandError("no material named \"" + text::excerpt(name) + "\"");
    return *m;
}

model::Circuit& circuit(model::Document& d, const std::string& name) {
    model::Circuit* c = d.find_circuit(name);
    if (!c) throw CommandError("no circuit named \"" + text::excerpt(name) + "\"");
    return *c;
}

model::BoundaryProp& boundary(model::Document& d, const std::string& name) {
    model::BoundaryProp* b = d.find_boundary(name);
    if (!b) throw CommandError("no boundary property named \"" + text::excerpt(name) + "\"");
    return *b;
}

template <class V, class T>
void put_named(V& list, T item) {
    // Replaces the first entry of the same name in place, keeping its position in the list, and
    // appends only if there is none. Adding through here therefore never creates a second entry
    // with a name already in use.
    for (auto& x : list)
        if (x.name == item.name) {
            x = std::move(item);
            return;
        }
    list.push_back(std::move(item));
}

int whole(double v, const char* what, int lo, int hi) {
    double t = std::trunc(v);
    if (t < lo || t > hi) throw CommandError(std::string(what) + " out of range");
    return static_cast<int>(t);
}

// For the 'a' arguments of the modify commands, where the signature lets every kind through.
// Without this test a text would read as 0 and a complex number would silently lose its imaginary
// part.
double number_value(const Args& a, std::size_t i) {
    if (a.is_text(i) || a.is_complex(i)) throw CommandError("this property takes a real number");
    return a.num(i);
}

int circuit_type(double v) {
    // Only 0 and 1 pass, after truncation, so 1.9 counts as 1.
    int t = whole(v, "circuit type", 0, 1);
    return t;
}

}  // namespace

void register_property_commands() {
    // --- materials: never touch the selection -----------------------------------
    register_command("mi_getmaterial", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        const model::Material* m = materials::find_builtin(a.text(0));
        if (!m) throw CommandError("no material named \"" + text::excerpt(a.text(0)) + "\" in the library");
        // The library entry is copied, so later mi_modifymaterial calls change the document's
        // material and leave the library as it is. A material of the same name already in the
        // document is overwritten.
        put_named(d.materials, *m);
        return std::string();
    });
    register_command("mi_addmaterial", "tnnnnnnnninnin", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // Starts from a fresh Material, so defining a name again replaces the whole entry, its B-H
        // points included. Add the points after this command, not before.
        model::Material m;
        m.name = a.text(0);
        m.mu_x = a.num(1), m.mu_y = a.num(2), m.h_c = a.num(3), m.j = a.num(4), m.cduct = a.num(5);
        m.lam_d = a.num(6), m.phi_hmax = a.num(7), m.lam_fill = a.num(8), m.lam_type = a.integer(9);
        m.phi_hx = a.num(10), m.phi_hy = a.num(11), m.nstr = a.integer(12), m.wire_d = a.num(13);
        put_named(d.materials, std::move(m));
        return std::string();
    });
    register_command("mi_modifymaterial", "tia", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        model::Material& m = material(d, a.text(0));
        int prop = a.integer(1);
        // Property 0 is the name and needs a text; all others need a real number. Handling it
        // first lets the switch below work on a single double.
        if (prop == 0) {
            if (!a.is_text(2)) throw CommandError("property 0 (name) takes a text");
            // Renaming a material to its present name is allowed; taking the name of another one
            // is not, because lookups go by name.
            if (a.text(2) != m.name && d.find_material(a.text(2)))
                throw CommandError("a material named \"" + text::excerpt(a.text(2)) + "\" exists already");
            m.name = a.text(2);
            return std::string();
        }
        // Runs before the property number is checked, so a text for an unknown property is
        // reported as a wrong kind of value.
        double v = number_value(a, 2);
        switch (prop) {
            case 1: m.mu_x = v; break;
            case 2: m.mu_y = v; break;
            case 3: m.h_c = v; break;
            case 4: m.j = v; break;
            case 5: m.cduct = v; break;
            case 6: m.lam_d = v; break;
            case 7: m.phi_hmax = v; break;
            case 8: m.lam_fill = v; break;
            case 9: m.lam_type = whole(v, "LamType", -1000, 1000); break;
            case 10: m.phi_hx = v; break;
            case 11: m.phi_hy = v; break;
            case 12: m.nstr = whole(v, "strand count", 0, 1000000000); break;
            case 13: m.wire_d = v; break;
            default: throw CommandError("no material property " + std::to_string(prop));
        }
        return std::string();
    });
    register_command("mi_deletematerial", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // Called only for its exception when the name is unknown; without it, deleting a missing
        // material would pass silently.
        material(d, a.text(0));
        // Compares with the argument and not with the found entry's name, since erase_if moves and
        // destroys entries while it runs.
        std::erase_if(d.materials, [&](const model::Material& m) { return m.name == a.text(0); });
        return std::string();
    });
    register_command("mi_clearbhpoints", "t", [](Session& s, const Args& a) {
        material(s.document(), a.text(0)).bh.clear();
        return std::string();
    });
    register_command("mi_addbhpoint", "tnn", [](Session& s, const Args& a) {
        model::Material& m = material(s.document(), a.text(0));
        // The curve holds at most 100000 points; the next one is refused. Points are kept in the
        // order of the calls.
        if (m.bh.size() >= 100000) throw CommandError("too many B-H points");
        m.bh.push_back({a.num(1), a.num(2)});
        return std::string();
    });

    // --- boundaries ---------------------------------------------------------------
    register_command("mi_addboundprop", "tnnnnnnnninn", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        model::BoundaryProp b;
        b.name = a.text(0);
        // An empty name is how an arc says that it has no boundary property, so a property may not
        // be called that.
        if (b.name.empty()) throw CommandError("empty boundary name");
        b.a0 = a.num(1), b.a1 = a.num(2), b.a2 = a.num(3), b.phi = a.num(4), b.mu = a.num(5), b.sig = a.num(6);
        // The format must lie in 0 to 7 here as well as in mi_modifyboundprop; change both limits
        // together.
        b.c0 = a.num(7), b.c1 = a.num(8), b.format = whole(a.num(9), "boundary format", 0, 7);
        b.inner_angle = a.num(10), b.outer_angle = a.num(11);
        put_named(d.boundaries, std::move(b));
        return std::string();
    });
    register_command("mi_modifyboundprop", "tia", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        model::BoundaryProp& b = boundary(d, a.text(0));
        int prop = a.integer(1);
        if (prop == 0) {
            if (!a.is_text(2)) throw CommandError("property 0 (name) takes a text");
            if (a.text(2) != b.name && d.find_boundary(a.text(2)))
                throw CommandError("a boundary property named \"" + text::excerpt(a.text(2)) + "\" exists already");
            // Segments and arcs refer to a boundary property by name. The old name is copied
            // before it is overwritten, so that the loops can find the edges that use it: renaming
            // "left" to "outer" also changes each edge marked "left".
            std::string old = b.name;
            b.name = a.text(2);
            for (auto& e : d.segments)
                if (e.boundary == old) e.boundary = b.name;
            for (auto& e : d.arcs)
                if (e.boundary == old) e.boundary = b.name;
            return std::string();
        }
        double v = number_value(a, 2);
        switch (prop) {
            case 1: b.a0 = v; break;
            case 2: b.a1 = v; break;
            case 3: b.a2 = v; break;
            case 4: b.phi = v; break;
            case 5: b.mu = v; break;
            case 6: b.sig = v; break;
            case 7: b.c0 = v; break;
            case 8: b.c1 = v; break;
            case 9: b.format = whole(v, "boundary format", 0, 7); break;
            case 10: b.inner_angle = v; break;
            case 11: b.outer_angle = v; break;
            default: throw CommandError("no boundary property " + std::to_string(prop));
        }
        return std::string();
    });

    // --- circuits -------------------------------------------------------------------
    register_command("mi_addcircprop", "tci", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        model::Circuit c;
        c.name = a.text(0);
        if (c.name.empty()) throw CommandError("empty circuit name");
        c.current = a.complex(1);
        c.type = circuit_type(a.num(2));
        // Has to come before put_named, which moves the circuit away and after which the name
        // would always be found. Redefinition is allowed and only warned about.
        if (d.find_circuit(c.name)) s.warn("circuit \"" + text::excerpt(c.name) + "\" defined again; the new definition replaces it");
        put_named(d.circuits, std::move(c));
        return std::string();
    });
    register_command("mi_modifycircprop", "tia", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        model::Circuit& c = circuit(d, a.text(0));
        switch (a.integer(1)) {
            case 0:
                if (!a.is_text(2)) throw CommandError("property 0 (name) takes a text");
                if (a.text(2) != c.name && d.find_circuit(a.text(2)))
                    throw CommandError("a circuit named \"" + text::excerpt(a.text(2)) + "\" exists already");
                c.name = a.text(2);
                break;
            case 1:
                // Tests for text only, because this is the one property here that may be complex;
                // the type below goes through number_value and must be real.
                if (a.is_text(2)) throw CommandError("property 1 (current) takes a number");
                c.current = a.complex(2);
                break;
            case 2: c.type = circuit_type(number_value(a, 2)); break;
            default: throw CommandError("no circuit property " + std::to_string(a.integer(1)));
        }
        return std::string();
    });
    register_command("mi_deletecircuit", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // Throws for an unknown name, as in mi_deletematerial; the returned reference is not used.
        circuit(d, a.text(0));
        std::erase_if(d.circuits, [&](const model::Circuit& c) { return c.name == a.text(0); });
        return std::string();
    });

    // --- problem definition --------------------------------------------------------------
    register_command("mi_probdef", "nttnnn|i", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // The four checks stand before the first assignment, so a bad frequency, unit, type or
        // precision leaves the problem definition untouched.
        if (a.num(0) < 0) throw CommandError("the frequency must not be negative");
        if (a.text(1) != "millimeters") throw CommandError("unsupported length units \"" + text::excerpt(a.text(1)) + "\"");
        if (a.text(2) != "planar") throw CommandError("unsupported problem type \"" + text::excerpt(a.text(2)) + "\"");
        if (!(a.num(3) > 0)) throw CommandError("the precision must be positive");
        model::ProblemDef& p = d.problem;
        // Compared before minangle is overwritten below. Of these settings only a new minimum
        // angle raises the mesh revision; a run that changes just the frequency leaves it alone.
        if (p.minangle != a.num(5)) ++d.mesh_revision;
        p.frequency = a.num(0);
        p.units = a.text(1);
        p.type = a.text(2);
        p.precision = a.num(3);
        p.depth = a.num(4);
        p.minangle = a.num(5);
        // The last argument is optional. When it is left out, the solver set earlier stays in
        // force.
        if (a.size() > 6) p.acsolver = a.integer(6);
        return std::string();
    });
    register_command("mi_smartmesh", "i", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        // The argument is truncated first, so 0.5 switches smart meshing off. The revision goes up
        // even if the setting stays the same.
        d.problem.smartmesh = a.integer(0) != 0;
        ++d.mesh_revision;
        return std::string();
    });
    register_command("mi_setprevious", "t|i", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        d.problem.previous = a.text(0);
        // Unlike the solver in mi_probdef, a missing type is reset to 0 and not kept from an
        // earlier call.
        d.problem.previous_type = a.size() > 1 ? a.integer(1) : 0;
        return std::string();
    });
}

}  // namespace fem::interp
