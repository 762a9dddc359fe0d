// The Adjust Magnets step: an arrow on every magnet, the table of centroids and directions,
// the radial default with the magnets grouped into alternating poles, and the pole pairs.
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/dxf/core_region.hpp"
#include "core/dxf/salient_poles.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

// A rounded centroid of -0.0 reads 0.0; a small negative value keeps its sign (-0.0).
QString one_place(double x) { return QString::fromStdString(infra::format_fixed(x + 0.0, 1)); }

double angle_of(const dxf::Point& c) {
    const double a = std::atan2(c.y, c.x) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

double wrap(double a, double period) {
    const double m = std::fmod(a, period);
    return m < 0 ? m + period : m;
}

// A magnet as the pole grouping sees it, angles in degrees about the origin: its radial
// direction, its angular extent (taken about that direction, so an outline across +x keeps
// its width), and which way it leans: +1 when its outer end lies at a greater angle than its
// inner end, -1 the other way, 0 when neither end stands off.
struct Placed {
    double at, lo, hi;
    int lean;
};

Placed place(const dxf::Region& m, double at) {
    const dxf::PointList ring = m.exterior();
    Placed p{at, at, at, 0};
    if (ring.size() < 3) return p;
    double r_lo = INFINITY, r_hi = 0;
    for (const dxf::Point& v : ring) {
        const double off = std::remainder(angle_of(v) - at, 360.0), r = std::hypot(v.x, v.y);
        p.lo = std::min(p.lo, at + off);
        p.hi = std::max(p.hi, at + off);
        r_lo = std::min(r_lo, r);
        r_hi = std::max(r_hi, r);
    }
    // The outline's mean angle in its outer and inner quarter of radius, by length (extra
    // vertices on one side do not tip it).
    const double band = 0.25 * (r_hi - r_lo);
    double out = 0, out_len = 0, in = 0, in_len = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        for (int j = 0; j < 16; ++j) {
            const double t = (j + 0.5) / 16;
            const dxf::Point q{ring[k].x + t * (ring[k + 1].x - ring[k].x), ring[k].y + t * (ring[k + 1].y - ring[k].y)};
            const double len = std::hypot(ring[k + 1].x - ring[k].x, ring[k + 1].y - ring[k].y) / 16;
            const double r = std::hypot(q.x, q.y), off = std::remainder(angle_of(q) - at, 360.0);
            if (r >= r_hi - band) {
                out += len * off;
                out_len += len;
            } else if (r <= r_lo + band) {
                in += len * off;
                in_len += len;
            }
        }
    if (!(out_len > 0 && in_len > 0)) return p;
    const double drift = out / out_len - in / in_len;
    if (std::abs(drift) > 0.1 * (p.hi - p.lo)) p.lean = drift > 0 ? 1 : -1;
    return p;
}

// The middle of the widest stretch, within one pole pitch, that no magnet covers, all poles
// laid over one another by the pitch.
double widest_gap(const std::vector<Placed>& mags, double pitch) {
    std::vector<std::pair<double, double>> covered;
    for (const Placed& m : mags) {
        const double start = wrap(m.lo, pitch), len = std::min(m.hi - m.lo, pitch);
        if (start + len <= pitch) {
            covered.emplace_back(start, start + len);
        } else {
            covered.emplace_back(start, pitch);
            covered.emplace_back(0.0, start + len - pitch);
        }
    }
    std::sort(covered.begin(), covered.end());
    double best_gap = -1, best_mid = 0, reach = covered.front().second;
    for (std::size_t k = 1; k < covered.size(); ++k) {
        if (covered[k].first > reach && covered[k].first - reach > best_gap) {
            best_gap = covered[k].first - reach;
            best_mid = 0.5 * (reach + covered[k].first);
        }
        reach = std::max(reach, covered[k].second);
    }
    const double round = covered.front().first + pitch - reach;
    if (round > best_gap) best_mid = wrap(0.5 * (reach + covered.front().first + pitch), pitch);
    return best_mid;
}

// The angle, within one pole pitch, at which one pole ends and the next begins. The halves
// of a split flat pole and the arms of a V lean away from their pole's axis (their inner
// ends by the post, their outer ends spread), so the axis is where the magnets on either
// side lean away from it: gaps alone cannot tell the post from the web between poles, nor
// centroids a wide V from its neighbours' arms. Magnets that do not lean (arcs, single
// slabs) leave it to the widest gap between them.
double pole_boundary(const std::vector<Placed>& mags, double pitch) {
    if (std::all_of(mags.begin(), mags.end(), [](const Placed& m) { return m.lean == 0; }))
        return widest_gap(mags, pitch);
    std::vector<double> at;
    for (const Placed& m : mags) at.push_back(wrap(m.at, pitch));
    std::sort(at.begin(), at.end());
    double best_axis = 0, best_gap = -1;
    int best_score = std::numeric_limits<int>::min();
    for (std::size_t k = 0; k < at.size(); ++k) {
        const double next = k + 1 < at.size() ? at[k + 1] : at.front() + pitch;
        const double axis = wrap(0.5 * (at[k] + next), pitch), gap = next - at[k];
        int score = 0;
        for (const Placed& m : mags) {
            const double side = std::remainder(m.at - axis, pitch);
            score += m.lean * (side > 0 ? 1 : side < 0 ? -1 : 0);
        }
        if (score > best_score || (score == best_score && gap > best_gap)) {
            best_score = score;
            best_gap = gap;
            best_axis = axis;
        }
    }
    return wrap(best_axis + 0.5 * pitch, pitch);
}

// The direction across a magnet block, through its thickness, in degrees modulo 180: the
// principal axis of its outline's least second moment of area. None for an outline not
// clearly longer than thick (its second moments less than twice apart, a block under 1.4
// times as long as thick), whose thickness has no direction of its own.
std::optional<double> thickness_axis(const dxf::Region& m) {
    const dxf::PointList ring = m.exterior();
    if (ring.size() < 4) return std::nullopt;
    // Area, first and second moments of the closed ring, about its first vertex (which
    // keeps the sums small far from the origin).
    const dxf::Point o = ring.front();
    double a = 0, cx = 0, cy = 0, ixx = 0, iyy = 0, ixy = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const double x0 = ring[k].x - o.x, y0 = ring[k].y - o.y, x1 = ring[k + 1].x - o.x, y1 = ring[k + 1].y - o.y;
        const double c = x0 * y1 - x1 * y0;
        a += c;
        cx += (x0 + x1) * c;
        cy += (y0 + y1) * c;
        ixx += (y0 * y0 + y0 * y1 + y1 * y1) * c;
        iyy += (x0 * x0 + x0 * x1 + x1 * x1) * c;
        ixy += (x0 * y1 + 2 * x0 * y0 + 2 * x1 * y1 + x1 * y0) * c;
    }
    a /= 2;
    if (!(std::abs(a) > 0)) return std::nullopt;
    cx /= 6 * a;
    cy /= 6 * a;
    // Central second moments of the spread of area along x (sxx), along y (syy) and across.
    const double sxx = iyy / (12 * a) - cx * cx, syy = ixx / (12 * a) - cy * cy, sxy = ixy / (24 * a) - cx * cy;
    const double mean = 0.5 * (sxx + syy), half = std::hypot(0.5 * (sxx - syy), sxy);
    const double least = mean - half, most = mean + half;
    if (!(least > 0) || most < 2 * least) return std::nullopt;
    // The long axis is the direction of the greatest spread; the thickness runs across it.
    const double along = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180.0 / std::numbers::pi;
    return wrap(along + 90.0, 180.0);
}

// Each magnet's direction with the poles alternating: the magnets go into 2p poles by angle
// (a pole one pitch wide, its ends found by pole_boundary), every magnet of a pole in the
// pole's sense, through its thickness where it is a block and along the pole's axis where it
// is not, the pole whose axis lies nearest +x a north pole facing the gap (outward on an
// inner rotor, inward on an outer one, as the builders draw a rotor). Magnets that do not
// share out evenly over the poles are left radial outward (the user sets them).
// `radial` holds each magnet's radial-outward angle.
std::vector<double> pole_directions(const std::vector<dxf::Region*>& mags, std::vector<double> radial,
                                    int pole_pairs, bool outer_rotor) {
    const std::size_t n = mags.size();
    const std::size_t poles = 2 * static_cast<std::size_t>(std::max(pole_pairs, 1));
    if (n < 2 || n % poles != 0) return radial;

    const double pitch = 360.0 / static_cast<double>(poles);
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < n; ++i) placed.push_back(place(*mags[i], radial[i]));
    const double boundary = pole_boundary(placed, pitch);
    std::vector<std::size_t> pole(n);
    std::vector<std::size_t> members(poles, 0);
    std::vector<double> sx(poles, 0.0), sy(poles, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        pole[i] = std::min(poles - 1, static_cast<std::size_t>(wrap(radial[i] - boundary, 360.0) / pitch));
        ++members[pole[i]];
        const double a = radial[i] * std::numbers::pi / 180.0, w = mags[i]->poly.area();
        sx[pole[i]] += w * std::cos(a);
        sy[pole[i]] += w * std::sin(a);
    }
    if (std::any_of(members.begin(), members.end(), [&](std::size_t c) { return c != n / poles; })) return radial;

    std::vector<double> axis(poles);
    std::size_t north = 0;
    for (std::size_t k = 0; k < poles; ++k) {
        axis[k] = angle_of({sx[k], sy[k]});
        const auto off = [](double a) { return std::abs(std::remainder(a, 360.0)); };
        if (off(axis[k]) < off(axis[north]) - 1e-9) north = k;
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool inward = ((pole[i] + poles - north) % 2 == 1) != outer_rotor;
        double d = wrap(axis[pole[i]] + (inward ? 180.0 : 0.0), 360.0);
        // A block is magnetised through its thickness: the arms of a V lean off their pole's
        // axis by half the V's opening. The sense is the pole's. A block lying across its
        // pole rather than along it (a spoke) keeps the pole's axis.
        if (const auto across = thickness_axis(*mags[i])) {
            const double off = std::remainder(*across - d, 180.0);
            if (std::abs(off) <= 60.0) d = wrap(d + off, 360.0);
        }
        // A pole on +x sums to a hair below the axis: it points along 0, not 359.99...
        out[i] = d > 360.0 - 1e-9 ? 0.0 : d;
    }
    return out;
}

}  // namespace

QWidget* CadImportWizard::_page_magnets() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    mag_view = new GeometryView(scene.get());
    lay->addWidget(mag_view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Step 5 of 6 — Magnetisation.</b>")));
    auto* hint = new QLabel(QString::fromUtf8("Drag each red arrow to set magnetisation direction (0–360°, +x = 0°)."));
    hint->setWordWrap(true);
    col->addWidget(hint);
    mag_table = new QTableWidget(0, 3);
    mag_table->setHorizontalHeaderLabels({"Magnet", "Centroid", QString::fromUtf8("Angle °")});
    mag_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    col->addWidget(mag_table);
    auto* radial = wizard_button("Auto: radial, poles alternating");
    connect(radial, &QPushButton::clicked, this, &CadImportWizard::_auto_radial);
    col->addWidget(radial);
    auto* form = new QFormLayout;
    pp_spin = new QSpinBox;
    pp_spin->setRange(1, 64);
    form->addRow("Pole pairs:", pp_spin);
    col->addLayout(form);
    col->addStretch(1);
    lay->addLayout(col);
    return page;
}

std::vector<dxf::Region*> CadImportWizard::magnets() const {
    std::vector<dxf::Region*> out;
    for (const auto& r : regions)
        if (r->tag == dxf::TAG_MAGNET) out.push_back(r.get());
    return out;
}

namespace {

// The largest k, dividing the count, for which turning the regions by 360/k degrees about
// the axis lays each on one of them (centroid within 1 % of the drawing's radius, area
// within 2 %); 1 when only the full turn does.
int rotational_order(const std::vector<const dxf::Region*>& parts) {
    const std::size_t n = parts.size();
    if (n < 2) return 1;
    std::vector<dxf::Point> at;
    std::vector<double> area;
    double reach = 0;
    for (const dxf::Region* r : parts) {
        at.push_back(r->centroid());
        area.push_back(std::abs(r->poly.area()));
        reach = std::max(reach, std::hypot(at.back().x, at.back().y));
    }
    const double near = 0.01 * reach;
    for (std::size_t k = n; k >= 2; --k) {
        if (n % k != 0) continue;
        const double turn = 2 * std::numbers::pi / static_cast<double>(k), c = std::cos(turn), s = std::sin(turn);
        bool repeats = true;
        for (std::size_t i = 0; i < n && repeats; ++i) {
            const dxf::Point moved{c * at[i].x - s * at[i].y, s * at[i].x + c * at[i].y};
            repeats = false;
            for (std::size_t j = 0; j < n && !repeats; ++j)
                repeats = std::hypot(moved.x - at[j].x, moved.y - at[j].y) <= near &&
                          std::abs(area[j] - area[i]) <= 0.02 * std::max(area[i], area[j]);
        }
        if (repeats) return static_cast<int>(k);
    }
    return 1;
}

// The poles magnets make by their directions: the runs of magnets, in order round the axis,
// whose directions point out of the rotor or into it. None when a direction lies across the
// radius (spokes, Halbach segments: their sense says nothing of the pole) or when the
// senses do not alternate.
std::optional<int> poles_by_direction(const std::vector<dxf::Region*>& mags) {
    if (mags.size() < 2) return std::nullopt;
    std::vector<std::pair<double, int>> sense;
    for (const dxf::Region* m : mags) {
        if (!m->magnetization_angle) return std::nullopt;
        const dxf::Point c = m->centroid();
        const double at = std::atan2(c.y, c.x);
        const double radial = std::cos(*m->magnetization_angle * std::numbers::pi / 180.0 - at);
        if (std::abs(radial) < 0.5) return std::nullopt;
        sense.emplace_back(at, radial > 0 ? 1 : -1);
    }
    std::sort(sense.begin(), sense.end());
    int changes = 0;
    for (std::size_t i = 0; i < sense.size(); ++i) changes += sense[i].second != sense[(i + 1) % sense.size()].second;
    if (changes < 2) return std::nullopt;
    return changes;
}

}  // namespace

std::optional<CadImportWizard::DrawnPoles> CadImportWizard::_drawn_poles() const {
    if (motor_family == "SRM") {
        if (const std::optional<int> n = _drawing_pole_count())
            return DrawnPoles{*n, true, "the rotor poles the drawing holds"};
        return std::nullopt;
    }
    const std::vector<dxf::Region*> mags = magnets();
    if (!mags.empty()) {
        if (const std::optional<int> n = poles_by_direction(mags))
            return DrawnPoles{*n, true, "the poles the magnets' directions make"};
        if (const std::optional<int> n = _drawing_pole_count())
            return DrawnPoles{*n, false, "the times the drawing's magnets repeat round the axis"};
        return std::nullopt;
    }
    // Air pockets make poles only in a reluctance rotor: an induction motor's cooling holes
    // or a magnet rotor's empty pockets say nothing of its winding's poles.
    if (motor_family != "SynRM" && motor_family != "PMaSynRM") return std::nullopt;
    if (const std::optional<int> n = _drawing_pole_count())
        return DrawnPoles{*n, true, "the poles the rotor's flux barriers make"};
    return std::nullopt;
}

std::optional<int> CadImportWizard::_drawing_pole_count() const {
    if (motor_family == "SRM") {
        // Its poles stand out of the rotor core; nothing else of the drawing repeats with them.
        std::vector<const dxf::Region*> all;
        for (const auto& r : regions) all.push_back(r.get());
        const dxf::Region* core = dxf::core_region(all, dxf::TAG_ROTOR);
        if (!core) return std::nullopt;
        return dxf::salient_pole_count(core->poly, _topology() == "Outer Rotor");
    }
    std::vector<const dxf::Region*> parts;
    for (const dxf::Region* m : magnets()) parts.push_back(m);
    if (parts.empty()) {
        // A magnet-free rotor shows its poles in its barriers: the rotor's air regions, less
        // the shaft round the axis.
        for (const auto& r : regions)
            if (r->tag == dxf::TAG_SHAFT && !dxf::surrounds_axis(r->poly)) parts.push_back(r.get());
    }
    const int order = rotational_order(parts);
    if (order < 2 || order % 2 != 0) return std::nullopt;
    return order;
}

std::optional<std::int64_t> CadImportWizard::_drawing_slot_count() const {
    if (!payload || !payload->stator.is_object()) return std::nullopt;
    const auto it = payload->stator.find("slot_count");
    if (it == payload->stator.end() || !it->is_number_integer() || it->get<std::int64_t>() < 1) return std::nullopt;
    return it->get<std::int64_t>();
}

int CadImportWizard::_default_pole_pairs(std::size_t magnet_count) const {
    if (magnet_count == 0) return 1;
    // The drawing's own repeat first: a project's pole count may be another motor's.
    if (const std::optional<int> drawn = _drawing_pole_count()) return *drawn / 2;
    if (project_poles && *project_poles >= 2 && *project_poles % 2 == 0 &&
        magnet_count % static_cast<std::size_t>(*project_poles) == 0)
        return *project_poles / 2;
    return std::max<int>(1, int(magnet_count / 2));
}

void CadImportWizard::_refresh_mag_table() {
    const std::vector<dxf::Region*> mags = magnets();
    const std::size_t n = mags.size();
    // A pole-pair count the user chose stays until the magnets themselves change.
    if (_mag_count_seen != n) pp_spin->setValue(_default_pole_pairs(n));
    _mag_count_seen = n;
    mag_table->setRowCount(int(n));
    const std::vector<double> auto_dirs = _auto_directions();
    for (std::size_t i = 0; i < n; ++i) {
        dxf::Region* m = mags[i];
        const dxf::Point c = m->centroid();
        if (!m->magnetization_angle) m->magnetization_angle = auto_dirs[i];
        const int row = int(i);
        mag_table->setItem(row, 0, new QTableWidgetItem("M" + QString::fromStdString(infra::format_fixed(double(i + 1), 0))));
        mag_table->setItem(row, 1, new QTableWidgetItem("(" + one_place(c.x) + ", " + one_place(c.y) + ")"));
        auto* angle = new QTableWidgetItem(one_place(*m->magnetization_angle));
        // The row's own region, so a typed angle reaches that very magnet.
        angle->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(m)));
        mag_table->setItem(row, 2, angle);
    }
}

void CadImportWizard::on_arrow_angle_changed(dxf::Region* region, double angle) {
    const std::vector<dxf::Region*> mags = magnets();
    const auto it = std::find(mags.begin(), mags.end(), region);
    if (it == mags.end()) return;
    const int row = int(it - mags.begin());
    if (row >= mag_table->rowCount()) return;
    auto* item = new QTableWidgetItem(one_place(angle));
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(region)));
    mag_table->setItem(row, 2, item);
}

std::vector<double> CadImportWizard::_auto_directions() const {
    const std::vector<dxf::Region*> mags = magnets();
    std::vector<double> radial;
    for (const dxf::Region* m : mags) {
        const dxf::Point c = m->centroid();
        radial.push_back(backend_.cart2polar(c.x, c.y).second);
    }
    return pole_directions(mags, std::move(radial), pp_spin->value(), _topology() == "Outer Rotor");
}

void CadImportWizard::_auto_radial() {
    const std::vector<dxf::Region*> mags = magnets();
    const std::vector<double> dirs = _auto_directions();
    for (std::size_t i = 0; i < mags.size(); ++i) mags[i]->magnetization_angle = dirs[i];
    scene->show_arrows(true);
    _refresh_mag_table();
}

}  // namespace cad
