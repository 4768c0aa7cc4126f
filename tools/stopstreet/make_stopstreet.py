#!/usr/bin/env python3
"""Writes content/scenes/StopStreet.json: a short two-way wired street with two stops.

The right lane (x = -1.75) runs towards -z, the way a trolleybus at identity rotation drives; the
left lane (x = +1.75) runs towards +z. Each lane has a pair of contact wires 5.8 m up.

- "TrolleybusAI" starts at z = 0 in the right lane and follows "Route1"; "Stop1" (z = -70, on the
  right-hand pavement, four passengers, one of them slow) serves it. Blinker markers along the
  route switch its indicators: off at z = -110, right on at z = -200, off again at z = -240.
- "Trolleybus", the player's vehicle, stands at z = -230 in the left lane facing +z, on a battery
  so it can be driven whatever its poles do; "Stop2" (z = -180, left-hand pavement, three
  passengers) is ahead of it.

Run it again after changing it: python3 tools/stopstreet/make_stopstreet.py
"""
import json
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "content", "scenes", "StopStreet.json")

WIRE_H = 5.8
WIRE_GAP = 0.6
RIGHT_X = -1.75
LEFT_X = 1.75
START_Z = 60.0
END_Z = -320.0
KERB_X = 4.0      # pavements begin this far from the centre line
SHIRTS = [[0.2, 0.35, 0.75], [0.8, 0.25, 0.2], [0.25, 0.6, 0.3], [0.85, 0.7, 0.2], [0.55, 0.3, 0.6],
          [0.2, 0.6, 0.65], [0.9, 0.5, 0.6]]
SKIN = [0.92, 0.76, 0.62]


def tube(a, b, half=0.02):
    """Eight vertices and twelve triangles of a thin square tube from a to b (straight along z)."""
    verts = []
    for (px, py, pz) in (a, b):
        for (cs, cu) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            verts.append([round(px + cs * half, 4), round(py + cu * half, 4), round(pz, 4)])
    tris = []
    for i in range(4):
        j = (i + 1) % 4
        tris += [i, j, 4 + j, i, 4 + j, 4 + i]
    tris += [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7]
    return verts, tris


def wire(oid, name, x):
    # The plus wire is the left one of its lane's pair; each pole takes only the wire of its polarity.
    tag = "WirePlus" if oid.endswith("_plus") else "WireMinus"
    verts, tris = [], []
    z = START_Z - 10
    pts = []
    while z >= END_Z + 10:
        pts.append([x, WIRE_H, z])
        z -= 10
    for a, b in zip(pts, pts[1:]):
        v, t = tube(a, b)
        base = len(verts)
        verts += v
        tris += [base + i for i in t]
    return {"id": oid, "name": name, "tag": tag, "components": [
        {"type": "MeshCollider", "vertices": verts, "triangles": tris},
        {"type": "MeshFilter", "mesh": {"primitive": "Tube", "radius": 0.015, "segments": 4, "path": [pts[0], pts[-1]]}},
        {"type": "MeshRenderer", "castShadows": False, "materials": [{"color": [0.15, 0.12, 0.1]}]}]}


def strip(name, x, width, y, color):
    return {"name": name, "components": [
        {"type": "MeshFilter", "mesh": {"primitive": "Ribbon", "width": width,
                                        "path": [[x, y, START_Z + 20], [x, y, END_Z - 20]]}},
        {"type": "MeshRenderer", "materials": [{"color": color, "glossiness": 0.2}]}]}


def ground():
    verts, tris = [], []
    zs = [START_Z + 40 - i * 50 for i in range(10)]
    for z in zs:
        verts += [[-60, 0, z], [60, 0, z]]
    for zi in range(len(zs) - 1):
        a, b = zi * 2, zi * 2 + 1
        tris += [a, a + 2, b, b, a + 2, b + 2]
    return {"id": "ground", "name": "Ground",
            "components": [{"type": "MeshCollider", "vertices": verts, "triangles": tris}],
            "children": [
                {"name": "Grass", "position": [0, -0.02, (zs[0] + zs[-1]) / 2], "components": [
                    {"type": "MeshFilter", "mesh": {"primitive": "Plane", "size": [120, 1, abs(zs[-1] - zs[0])], "subdivisions": 4}},
                    {"type": "MeshRenderer", "materials": [{"color": [0.32, 0.5, 0.25]}]}]},
                strip("Road", 0, 2 * KERB_X, 0.01, [0.27, 0.27, 0.29]),
                strip("PavementRight", -KERB_X - 2, 4, 0.012, [0.6, 0.6, 0.58]),
                strip("PavementLeft", KERB_X + 2, 4, 0.012, [0.6, 0.6, 0.58]),
                strip("CentreLine", 0, 0.15, 0.02, [0.9, 0.9, 0.9])]}


def passenger(oid, pos, shirt, speed=1.0):
    ctrl = {"name": "Passenger",
            "parameters": [{"name": "Idle", "defaultValue": 1}, {"name": "Walk"}],
            "states": [
                {"name": "Idle", "tracks": [{"target": "Figure", "property": "localPosition", "from": [0, 0, 0], "to": [0, 0, 0]}]},
                {"name": "Walk", "duration": 0.4, "loop": True, "tracks": [
                    {"target": "Figure", "property": "localPosition", "from": [0, 0, 0], "to": [0, 0.06, 0], "curve": "smooth"}]}],
            "transitions": [
                {"from": "Idle", "to": "Walk", "duration": 0.15, "conditions": [{"parameter": "Walk"}]},
                {"from": "Walk", "to": "Idle", "duration": 0.15, "conditions": [{"parameter": "Idle"}]}]}
    part = lambda name, prim, p, size, color: {"name": name, "position": p, "components": [
        {"type": "MeshFilter", "mesh": dict({"primitive": prim, "segments": 12}, **size)},
        {"type": "MeshRenderer", "materials": [{"color": color, "glossiness": 0.3}]}]}
    return {"id": oid, "name": oid, "tag": "Player", "position": pos, "components": [
        {"type": "CharacterController", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8, "stepOffset": 0.2},
        {"type": "Animator", "controller": ctrl},
        {"type": "Passenger", "moveSpeed": speed}],
        "children": [{"name": "Figure", "children": [
            part("Legs", "Cylinder", [0, 0.32, 0], {"radius": 0.15, "height": 0.64}, [0.15, 0.15, 0.22]),
            part("Body", "Cylinder", [0, 0.98, 0], {"radius": 0.22, "height": 0.7}, shirt),
            part("Head", "Sphere", [0, 1.5, 0], {"radius": 0.14}, SKIN)]}]}


def stop(oid, x, z, side, people, reload_time=15.0):
    """A stop in the lane at (x, z). Laid out in its own frame: vehicles arrive along its -z, the
    pavement is on its -x. `side` +1 turns it round for the left lane (pavement at world +x)."""
    kids = [{"id": oid + "_marker", "name": "Marker", "position": [-2.4, 0, -7.0], "children": [
        {"name": "Pole", "position": [0, 1.3, 0], "components": [
            {"type": "MeshFilter", "mesh": {"primitive": "Cylinder", "radius": 0.05, "height": 2.6, "segments": 8}},
            {"type": "MeshRenderer", "materials": [{"color": [0.4, 0.4, 0.42]}]}]},
        {"id": oid + "_sign", "name": "Sign", "position": [0, 2.6, 0], "components": [
            {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [0.06, 0.5, 0.5]}},
            {"type": "MeshRenderer", "castShadows": False, "materials": [{"color": [0.2, 0.8, 0.2]}]}]}]},
        {"name": "Shelter", "position": [-4.2, 1.2, 0], "components": [
            {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [0.1, 2.4, 4.0]}},
            {"type": "MeshRenderer", "materials": [{"color": [0.55, 0.65, 0.7], "glossiness": 0.8}]}]}]
    for i, (dz, speed) in enumerate(people):
        kids.append(passenger("%s_P%d" % (oid, i + 1), [-3.2, 0, dz], SHIRTS[(i + len(oid)) % len(SHIRTS)], speed))
    return {"id": oid, "name": oid, "position": [x, 0, z], "rotation": {"euler": [0, 0 if side < 0 else 180, 0]},
            "components": [
                {"type": "BoxCollider", "isTrigger": True, "center": [0, 1.5, -10.0], "size": [3.5, 3.0, 20.0]},
                # A bus halted with its front anywhere in the 20 m zone has its origin within 25 m:
                # only one that drives on past the zone is let go.
                {"type": "Stop", "reloadTime": reload_time, "criticDistance": 25.0,
                 "meshRenderer": {"ref": oid + "_sign", "component": "MeshRenderer"},
                 "red": {"name": "StopMarkerRed", "color": [0.85, 0.1, 0.1], "emission": [0.5, 0.02, 0.02]},
                 "yellow": {"name": "StopMarkerYellow", "color": [0.95, 0.8, 0.1], "emission": [0.5, 0.4, 0.02]},
                 "green": {"name": "StopMarkerGreen", "color": [0.15, 0.8, 0.2], "emission": [0.05, 0.4, 0.05]}}],
            "children": kids}


def blinker_marker(name, z, **fields):
    return {"name": name, "position": [RIGHT_X, 1.5, z], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [3.0, 3.0, 2.0]},
        dict({"type": "BlinkerActivator"}, **fields)]}


def route():
    wps = []
    z = -10.0
    i = 0
    while z >= END_Z + 20:
        wps.append({"id": "wp%02d" % i, "name": "WP%02d" % i, "position": [RIGHT_X, 0, z],
                    "components": [{"type": "Waypoint"}]})
        z -= 20.0
        i += 1
    return {"id": "Route1", "name": "Route1", "components": [
        {"type": "Path", "waypoints": [{"ref": w["id"]} for w in wps]}], "children": wps}


def hud():
    return {"id": "hud", "name": "HUD", "components": [
        {"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720]},
        {"type": "Lang"},
        {"type": "DrivingReadout", "status": {"ref": "hudStatus"}, "hints": {"ref": "hudHints"}}],
        "children": [
            {"id": "hudStatus", "name": "Status", "components": [
                {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                 "sizeDelta": [900, 90], "anchoredPosition": [16, -12]},
                {"type": "Text", "fontSize": 22, "color": [1, 1, 1, 1], "alignment": "UpperLeft"}]},
            {"id": "hudHints", "name": "Hints", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                 "sizeDelta": [620, 200], "anchoredPosition": [16, 12]},
                {"type": "Text", "fontSize": 14, "color": [1, 1, 1, 0.85], "alignment": "LowerLeft"}]}]}


def main():
    objs = [
        {"name": "Sun", "rotation": {"euler": [50, -30, 0]}, "components": [{"type": "Light", "intensity": 1.1}]},
        {"name": "Sky", "components": [{"type": "Skybox"}, {"type": "SceneLighting"}]},
        ground(),
        {"name": "Wires", "children": [
            wire("r_plus", "Right lane wire plus", RIGHT_X + WIRE_GAP / 2),
            wire("r_minus", "Right lane wire minus", RIGHT_X - WIRE_GAP / 2),
            wire("l_plus", "Left lane wire plus", LEFT_X - WIRE_GAP / 2),
            wire("l_minus", "Left lane wire minus", LEFT_X + WIRE_GAP / 2)]},
        route(),
        stop("Stop1", RIGHT_X, -70.0, -1, [(-4.0, 1.0), (-1.5, 0.5), (1.0, 1.2), (3.5, 1.0)]),
        stop("Stop2", LEFT_X, -180.0, 1, [(-3.0, 1.0), (-0.5, 1.1), (2.0, 0.9)]),
        blinker_marker("BlinkersOff1", -110.0, toDisable=True),
        blinker_marker("RightTurn1", -200.0, routesToRight=["Route1"]),
        blinker_marker("BlinkersOff2", -240.0, toDisable=True),
        {"template": "Trolleybus", "id": "ai", "name": "TrolleybusAI", "position": [RIGHT_X, 1.0, 0],
         "overrides": {"": {"components": {"Trolleybus": {"AI": True, "activeControl": False,
                                                          "path": {"ref": "Route1"}}}}}},
        {"template": "Trolleybus", "id": "bus", "name": "Trolleybus", "position": [LEFT_X, 1.0, -230.0],
         "rotation": {"euler": [0, 180, 0]},
         "components": [{"type": "Battery"}],
         "overrides": {"": {"components": {"Trolleybus": {"AI": False, "activeControl": True}}}}},
        hud(),
        {"template": "GameServices", "id": "services"},
        {"name": "MapProperties", "components": [{"type": "MapProperties", "season": "Summer"}]},
        {"template": "Fade", "id": "fade"},
        {"template": "PauseMenu", "id": "pause",
         "overrides": {"": {"components": {"PauseMenu": {"inGameUI": {"ref": "hud"}}}}}},
    ]
    doc = {"_note": "made by tools/stopstreet/make_stopstreet.py; edit that, not this file",
           "scene": "StopStreet", "objects": objs}
    with open(OUT, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
