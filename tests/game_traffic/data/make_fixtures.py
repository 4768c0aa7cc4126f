#!/usr/bin/env python3
"""Writes the traffic test scenes next to this script.

  Loop.json         a closed one-lane loop with right turns only, contact wires all the way round and
                    one signalled junction ("Light1", its red lamp a "RedLight" trigger across the lane)
  BatteryLoop.json  the same loop without a light; the wires stop for a stretch, with a `Down` marker
                    before the gap and an `Up` marker after it for the route "Loop"
  Street.json       a straight wired street 800 m long (route "Street") with a signal ("Light1") and a
                    slow stretch of brake zones further on
  Cross.json        two streets crossing at right angles at the origin, routes "SouthNorth" (towards -z)
                    and "WestEast" (towards +x), no wires

The scenes hold no vehicles: the tests put trolleybuses on the routes. Every route object carries a
Path and its waypoints as children, in driving order. The road is a flat box at y = 0; a trolleybus
root goes 1 m above it.

Run it again after changing it: python3 tests/game_traffic/data/make_fixtures.py
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

WIRE_H = 5.8
WIRE_GAP = 0.6


def tube(a, b, half=0.02):
    ax, ay, az = a
    bx, by, bz = b
    dx, dy, dz = bx - ax, by - ay, bz - az
    length = math.sqrt(dx * dx + dy * dy + dz * dz)
    fx, fz = dx / length, dz / length
    sx, sz = -fz, fx
    verts = []
    for (px, py, pz) in (a, b):
        for (cs, cu) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            verts.append([round(px + sx * cs * half, 4), round(py + cu * half, 4), round(pz + sz * cs * half, 4)])
    tris = []
    for i in range(4):
        j = (i + 1) % 4
        tris += [i, j, 4 + j, i, 4 + j, 4 + i]
    tris += [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7]
    return verts, tris


def wire(oid, points, tag):
    """A contact wire along a polyline of [x, z] lane points, offset sideways later by the caller.
    tag is its polarity, "WirePlus" (the left wire of a lane) or "WireMinus"."""
    verts, tris = [], []
    for a, b in zip(points, points[1:]):
        v, t = tube(a, b)
        base = len(verts)
        verts += v
        tris += [base + i for i in t]
    return {"id": oid, "name": oid, "tag": tag,
            "components": [{"type": "MeshCollider", "vertices": verts, "triangles": tris}]}


def offset_polyline(points, off):
    """Points [x, z] moved `off` metres to the left of the direction of travel (left = +x for -z)."""
    out = []
    n = len(points)
    for i, (x, z) in enumerate(points):
        a = points[max(0, i - 1)]
        b = points[min(n - 1, i + 1)]
        dx, dz = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dz) or 1.0
        dx, dz = dx / ln, dz / ln
        # The travel direction (dx, dz); the driver's left of a body going towards -z is +x, so the
        # left of a direction d is (-dz, dx) ... checked: d = (0, -1) gives (1, 0).
        lx, lz = -dz, dx
        out.append([x + lx * off, z + lz * off])
    return out


def wires_along(prefix, lane, closed=False):
    pts = lane + [lane[0]] if closed else lane
    objs = []
    for tag, off in (("plus", WIRE_GAP / 2), ("minus", -WIRE_GAP / 2)):
        p = offset_polyline(pts, off)
        objs.append(wire("%s_%s" % (prefix, tag), [[x, WIRE_H, z] for x, z in p],
                         "WirePlus" if tag == "plus" else "WireMinus"))
    return objs


def ground(x0, x1, z0, z1, tile=100.0):
    """The road: flat boxes with their tops at y = 0. Tiles of 100 m, because wheels read the surface
    of a much larger box a few centimetres too high."""
    tiles = []
    nx, nz = int(math.ceil((x1 - x0) / tile)), int(math.ceil((z1 - z0) / tile))
    for i in range(nx):
        for j in range(nz):
            tiles.append({"name": "Tile%d_%d" % (i, j),
                          "position": [x0 + (i + 0.5) * tile, -0.5, z0 + (j + 0.5) * tile],
                          "components": [{"type": "BoxCollider", "size": [tile, 1.0, tile]}]})
    return {"id": "ground", "name": "Ground", "children": tiles}


def route(oid, points, lane=None):
    """A route object with its waypoints; `lane` (the lane centre, for tests) goes into a note key."""
    wps = [{"id": "%s_wp%03d" % (oid, i), "name": "WP%03d" % i, "position": [round(x, 3), 0, round(z, 3)],
            "components": [{"type": "Waypoint"}]} for i, (x, z) in enumerate(points)]
    r = {"id": oid, "name": oid,
         "components": [{"type": "Path", "waypoints": [{"ref": w["id"]} for w in wps]}], "children": wps}
    if lane:
        r["_lane"] = [[round(x, 3), round(z, 3)] for x, z in lane]
    return r


def rounded_rect(width, height, radius, step, arc_step, arc_shift=0.0):
    """Lane centre of a loop driven clockwise seen from above (+x right, +z up): right turns only.
    Starts at the middle of the top side heading +x."""
    hw, hh = width / 2, height / 2
    pts = []

    def straight(a, b):
        ln = math.hypot(b[0] - a[0], b[1] - a[1])
        n = max(1, int(round(ln / step)))
        for i in range(n):
            t = i / n
            pts.append([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t])

    def arc(cx, cz, a0, a1):
        n = max(2, int(round(abs(a1 - a0) * radius / arc_step)))
        for i in range(n):
            a = a0 + (a1 - a0) * i / n
            # Away from the corner's ends the points may be moved outwards (see loop_waypoints).
            r = radius + arc_shift * math.sin(math.pi * i / n)
            pts.append([cx + r * math.cos(a), cz + r * math.sin(a)])

    cx, cz = hw - radius, hh - radius
    straight([0, hh], [cx, hh])
    arc(cx, cz, math.pi / 2, 0)                         # top right, heading +x -> -z
    straight([hw, cz], [hw, -cz])
    arc(cx, -cz, 0, -math.pi / 2)                       # bottom right, -z -> -x
    straight([cx, -hh], [-cx, -hh])
    arc(-cx, -cz, -math.pi / 2, -math.pi)               # bottom left, -x -> +z
    straight([-hw, -cz], [-hw, cz])
    arc(-cx, cz, math.pi, math.pi / 2)                  # top left, +z -> +x
    straight([-cx, hh], [0, hh])
    return pts


def resample(points, every):
    """Every `every`-th point of a dense polyline (keeps the first)."""
    return points[::every]


def trigger(oid, name, tag, pos, size, rot_y=0.0, comps=()):
    return {"id": oid, "name": name, "tag": tag, "position": pos, "rotation": {"euler": [0, rot_y, 0]},
            "components": [{"type": "BoxCollider", "isTrigger": True, "size": size}] + list(comps)}


def lamp(oid, children=()):
    return {"id": oid, "name": oid, "children": list(children)}


def traffic_light(oid, red_x_collider_pos, rot_y, x_time=10, z_time=10, buffer=5):
    """A junction whose X red lamp carries a "RedLight" trigger across the lane at the stop line."""
    red = trigger(oid + "_redXStop", "RedStop", "RedLight", red_x_collider_pos, [3.6, 2.4, 1.0], rot_y)
    return {"id": oid, "name": oid,
            "components": [{"type": "TrafficLight",
                            "redLightX": [{"ref": oid + "_redX"}], "greenLightX": [{"ref": oid + "_greenX"}],
                            "redLightZ": [{"ref": oid + "_redZ"}], "greenLightZ": [{"ref": oid + "_greenZ"}],
                            "yellowLight": [{"ref": oid + "_yellow"}],
                            "XTime": x_time, "ZTime": z_time, "bufferTime": buffer}],
            "children": [lamp(oid + "_redX", [red]), lamp(oid + "_greenX"), lamp(oid + "_redZ"),
                         lamp(oid + "_greenZ"), lamp(oid + "_yellow")]}


def write(name, objects, note):
    doc = {"_note": note + " Made by make_fixtures.py; edit that, not this file.", "scene": name,
           "objects": objects}
    with open(os.path.join(HERE, name + ".json"), "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    print("wrote", name + ".json")


LOOP_W, LOOP_H, LOOP_R = 320.0, 180.0, 22.0


def loop_lane():
    return rounded_rect(LOOP_W, LOOP_H, LOOP_R, 2.5, 2.5)


def loop_waypoints():
    """A waypoint every 10 m. The driver aims at a waypoint until it is within 5 m, so it cuts
    corners; waypoints laid up to 1.5 m outside the lane on the corners keep it in its lane."""
    return resample(rounded_rect(LOOP_W, LOOP_H, LOOP_R, 2.5, 2.5, 1.5), 4)


def make_loop():
    lane = loop_lane()
    objs = [ground(-200, 200, -100, 100)]
    objs += wires_along("loop", lane, closed=True)
    objs.append(route("Loop", loop_waypoints(), lane))
    # The signal on the bottom side (heading -x), half way along: stop line at x = 0.
    objs.append(traffic_light("Light1", [0.0, 1.2, -LOOP_H / 2], 90.0))
    write("Loop", objs, "Closed one-lane loop, %.0f x %.0f m, corner radius %.0f m, wired, one signal."
          % (LOOP_W, LOOP_H, LOOP_R))


def make_battery_loop():
    lane = loop_lane()
    n = len(lane)
    # The wires are missing on the bottom side between x = +60 and x = -60 (heading -x).
    def on_gap(p):
        return p[1] < -LOOP_H / 2 + 1 and -60 < p[0] < 60
    runs, cur = [], []
    for p in lane + [lane[0]]:
        if on_gap(p):
            if cur:
                runs.append(cur)
            cur = []
        else:
            cur.append(p)
    if cur:
        runs.append(cur)
    # The run that wraps over the start joins the last run.
    if len(runs) > 1 and runs[0][0] == lane[0]:
        runs[-1] = runs[-1] + runs[0][1:]
        runs = runs[1:]
    objs = [ground(-200, 200, -100, 100)]
    for i, r in enumerate(runs):
        objs += wires_along("loop%d" % i, r)
    objs.append(route("Loop", loop_waypoints(), lane))
    z = -LOOP_H / 2
    objs.append(trigger("down", "Down", "Untagged", [75.0, 1.2, z], [1.0, 2.4, 4.0], 0.0,
                        [{"type": "AXShtangiTrigger", "markerType": "Down", "routes": ["Loop"]}]))
    objs.append(trigger("up", "Up", "Untagged", [-75.0, 1.2, z], [1.0, 2.4, 4.0], 0.0,
                        [{"type": "AXShtangiTrigger", "markerType": "Up", "routes": ["Loop"]}]))
    write("BatteryLoop", objs, "The loop with a 120 m stretch without wires on its bottom side, "
          "Down marker at x = 75, Up marker at x = -75.")


def make_street():
    lane = [[-1.75, 20.0 - i * 2.5] for i in range(int(820 / 2.5) + 1)]  # z from 20 to -800
    objs = [ground(-50, 50, -840, 60)]
    objs += wires_along("street", lane)
    objs.append(route("Street", [p for p in lane if p[1] <= -10 and int(round(-p[1])) % 20 == 10]))
    # Stop line at z = -100 (bus heading -z).
    objs.append(traffic_light("Light1", [-1.75, 1.2, -100.0], 0.0, x_time=1, z_time=20))
    # A slow stretch from z = -300 to -330: thin brake-zone slabs 2.5 m apart, so that one is always
    # within the 3 m the sensors reach (a ray that starts inside a collider does not see it).
    zone = {"id": "zone", "name": "SlowStretch", "children": []}
    for i in range(13):
        zone["children"].append(trigger("zone%02d" % i, "BrakeZone%02d" % i, "RedLight",
                                        [-1.75, 1.2, -300.0 - 2.5 * i], [3.6, 2.4, 0.3], 0.0,
                                        [{"type": "BrakeZone", "speedLimit": 3}]))
    objs.append(zone)
    write("Street", objs, "Straight wired street from z = 20 to z = -800 (lane x = -1.75), "
          "signal stop line at z = -100, brake-zone slabs from z = -300 to -330.")


def make_cross():
    objs = [ground(-200, 200, -200, 200)]
    sn = [[-1.75, 150.0 - i * 10.0] for i in range(31)]   # towards -z, past the crossing
    we = [[-150.0 + i * 10.0, -1.75] for i in range(31)]  # towards +x
    objs.append(route("SouthNorth", sn))
    objs.append(route("WestEast", we))
    write("Cross", objs, "Two streets crossing at right angles at the origin, no wires.")


if __name__ == "__main__":
    make_loop()
    make_battery_loop()
    make_street()
    make_cross()
