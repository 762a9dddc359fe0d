#!/usr/bin/env python3
"""Writes the engine commands that draw a full 360-degree 36-slot 6-pole interior-magnet
motor (nonlinear steels, three-phase single-layer winding, flat magnets), the benchmark
model of the mesher and the solver.

  python3 make_ipm_36s6p.py > ipm_36s6p.txt            air gap meshed in three rings
  python3 make_ipm_36s6p.py band > ipm_36s6p_band.txt  middle ring unmeshed, its two circles
                                                       carrying the air-gap boundary "SlidingBand"

Groups: stator outlines and steel 1, coils 11, rotor outlines, shaft and rotor steel 2,
magnets 21, rotor-side gap air 2, stator-side gap air 1, the gap circles 0 (so turning groups
2 and 21 with mi_moverotate turns the drawn rotor). Slot i is centred at 10 i degrees; phase A's go conductors sit in the
slots at 0 and 10 degrees and its returns at 60 and 70, so its axis lies at 35 degrees
(+ 60 k, polarity alternating), B's 40 degrees and C's 20 degrees further on (A, B, C in
counter-clockwise order). Magnet k's d axis is at 60 k degrees, magnetised outward for even k.
The band circles sit at 49.5 and 49.75 mm, the band angle turns the rotor counter-clockwise;
the meshed gap rings beside the band have a fixed mesh size of 0.4 mm."""
import math
import sys

BAND = len(sys.argv) > 1 and sys.argv[1] == "band"

SLOTS, POLES = 36, 6
R_BORE, R_OUT, R_ROTOR, R_SHAFT = 50.0, 75.0, 49.25, 15.0
R_GAP1, R_GAP2 = 49.5, 49.75
OPEN_HALF, NECK_U, BODY_HALF0, BODY_HALF1, BODY_TOP = 1.25, 51.0, 2.5, 4.0, 62.0
MAG_U0, MAG_U1, MAG_HALF = 38.0, 42.0, 14.0
TURNS, CURRENT = 20, 10.0
GAP_MESH = 0.4  # mm, the meshed gap rings of the band variant
HC = 1.2 / (4e-7 * math.pi * 1.05)

out = []


def f(v):
    return repr(round(v, 12) + 0.0)


def cmd(name, *args):
    parts = []
    for a in args:
        parts.append('"%s"' % a if isinstance(a, str) else f(a))
    out.append("%s(%s)" % (name, ",".join(parts)))


def rot(u, v, deg):
    t = math.radians(deg)
    return (u * math.cos(t) - v * math.sin(t), u * math.sin(t) + v * math.cos(t))


def seg(p, q):
    cmd("mi_addsegment", p[0], p[1], q[0], q[1])


def arc(p, q, ang):
    cmd("mi_addarc", p[0], p[1], q[0], q[1], ang, 1)


def circle(r, boundary=None):
    arc((r, 0), (-r, 0), 180)
    arc((-r, 0), (r, 0), 180)
    if boundary:
        cmd("mi_clearselected")
        cmd("mi_selectarcsegment", 0, r)
        cmd("mi_selectarcsegment", 0, -r)
        cmd("mi_setarcsegmentprop", 1, boundary, 0, 0)
        cmd("mi_clearselected")


def label(x, y, mat, circuit="", magdir=0, group=0, turns=0, meshsize=0):
    cmd("mi_addblocklabel", x, y)
    cmd("mi_clearselected")
    cmd("mi_selectlabel", x, y)
    cmd("mi_setblockprop", mat, 0 if meshsize else 1, meshsize, circuit, magdir, group, turns)
    cmd("mi_clearselected")


cmd("newdocument", 0)
cmd("mi_probdef", 0, "millimeters", "planar", 1e-8, 100, 30)
cmd("mi_smartmesh", 0)
cmd("mi_addmaterial", "Air", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0)
cmd("mi_addmaterial", "Copper", 1, 1, 0, 0, 58, 0, 0, 1, 3, 0, 0, 0, 0)
cmd("mi_addmaterial", "Magnet", 1.05, 1.05, HC, 0, 0.667, 0, 0, 1, 0, 0, 0, 0, 0)
for steel in ("StatorSteel", "RotorSteel"):
    cmd("mi_addmaterial", steel, 0, 0, 0, 0, 2, 0.35, 0, 0.97, 0, 0, 0, 0, 0)
    for b, h in ((0.2, 40), (0.5, 80), (0.8, 120), (1.0, 160), (1.2, 250), (1.35, 420), (1.5, 1000),
                 (1.6, 2500), (1.7, 6000), (1.8, 12000), (1.9, 25000), (2.0, 50000), (2.1, 100000),
                 (2.2, 200000)):
        cmd("mi_addbhpoint", steel, b, h)
for ph in ("Phase A", "Phase B", "Phase C"):
    cmd("mi_addcircprop", ph, 0, 1)
cmd("mi_modifycircprop", "Phase A", 1, CURRENT)
cmd("mi_modifycircprop", "Phase B", 1, -CURRENT / 2)
cmd("mi_modifycircprop", "Phase C", 1, -CURRENT / 2)
cmd("mi_addboundprop", "AirBound", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
if BAND:
    cmd("mi_addboundprop", "SlidingBand", 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0)

# Stator: slots with necks, bore arcs between the openings.
u_open = math.sqrt(R_BORE ** 2 - OPEN_HALF ** 2)
a_open = math.degrees(math.asin(OPEN_HALF / R_BORE))
pitch = 360.0 / SLOTS
phases = [("Phase A", 1), ("Phase A", 1), ("Phase C", -1), ("Phase C", -1), ("Phase B", 1), ("Phase B", 1)]
for i in range(SLOTS):
    phi = i * pitch
    o1, o2 = rot(u_open, -OPEN_HALF, phi), rot(u_open, OPEN_HALF, phi)
    n1, n2 = rot(NECK_U, -OPEN_HALF, phi), rot(NECK_U, OPEN_HALF, phi)
    b1, b2 = rot(NECK_U, -BODY_HALF0, phi), rot(NECK_U, BODY_HALF0, phi)
    t1, t2 = rot(BODY_TOP, -BODY_HALF1, phi), rot(BODY_TOP, BODY_HALF1, phi)
    seg(o1, n1)
    seg(o2, n2)
    seg(b1, t1)
    seg(t1, t2)
    seg(t2, b2)
    seg(b2, b1)
    nxt = rot(u_open, -OPEN_HALF, phi + pitch)
    arc(o2, nxt, pitch - 2 * a_open)
    name, sign = phases[i % 6]
    if (i // 6) % 2:  # the next pole pitch carries the return conductors
        sign = -sign
    c = rot(56.0, 0, phi)
    label(c[0], c[1], "Copper", name, 0, 11, sign * TURNS)
circle(R_OUT, "AirBound")
p = rot(68.0, 0, pitch / 2)
label(p[0], p[1], "StatorSteel", "", 0, 1, 0)

# Its outlines into group 1 (the labels carry their own groups).
cmd("mi_clearselected")
cmd("mi_selectgroup", 0)
cmd("mi_setgroup", 1)
cmd("mi_clearselected")

# Rotor: shaft, steel and one flat magnet per pole, magnetised radially, alternating.
circle(R_SHAFT)
circle(R_ROTOR)
label(0, 0, "Air", "", 0, 0, 0)
label(30.0, 0.0, "RotorSteel", "", 0, 2, 0)
for k in range(POLES):
    th = k * 360.0 / POLES
    q = [rot(u, v, th) for u, v in ((MAG_U0, -MAG_HALF), (MAG_U1, -MAG_HALF), (MAG_U1, MAG_HALF), (MAG_U0, MAG_HALF))]
    for j in range(4):
        seg(q[j], q[(j + 1) % 4])
    c = rot((MAG_U0 + MAG_U1) / 2, 0, th)
    label(c[0], c[1], "Magnet", "", th + (180 if k % 2 else 0), 21, 0)

# Rotor outlines into group 2, so that turning groups 2 and 21 turns the drawn rotor.
cmd("mi_clearselected")
cmd("mi_selectgroup", 0)
cmd("mi_setgroup", 2)
cmd("mi_clearselected")

# Air gap: three rings, the middle one meshed or the band's unmeshed ring.
for r in (R_GAP2, R_GAP1):
    circle(r, "SlidingBand" if BAND else None)
for r, g in (((R_GAP2 + R_BORE) / 2, 1), ((R_GAP1 + R_GAP2) / 2, 0), ((R_ROTOR + R_GAP1) / 2, 2)):
    p = rot(r, 0, pitch / 2)
    if BAND and g == 0:
        label(p[0], p[1], "<No Mesh>", "", 0, g, 0)
    else:
        # beside the band the automatic size leaves elements much longer than the ring is
        # thick, and their error then depends on how far the rotor has turned
        label(p[0], p[1], "Air", "", 0, g, 0, GAP_MESH if BAND else 0)

cmd("mi_saveas", "ipm_36s6p_band.fem" if BAND else "ipm_36s6p.fem")
print("\n".join(out))
