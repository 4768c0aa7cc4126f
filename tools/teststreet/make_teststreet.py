#!/usr/bin/env python3
"""Writes content/scenes/TestStreet.json: the straight test street with a wire fork, and the driving
HUD template content/templates/DrivingHUD.json that every map uses (the scene's fade is a template
of its own, content/templates/Fade.json, so that it shows while the driving interface is hidden).

The street runs from z = 0 towards -z (the way a trolleybus at identity rotation drives). The right
lane (x = -1.75) carries a pair of contact wires 5.8 m up and 0.6 m apart; 200 m from the start a
switch sends the poles either straight on (right branch) or over to the next lane (left branch,
x = +1.75). Two routes follow the two branches so the route rule can be tested.

Run it again after changing it: python3 tools/teststreet/make_teststreet.py
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contentgen"))
import contentgen as cg  # noqa: E402

ROOT = cg.ROOT
OUT = os.path.join(cg.SCENES, "TestStreet.json")
HUD_OUT = os.path.join(cg.TEMPLATES, "DrivingHUD.json")

WIRE_H = 5.8
WIRE_GAP = 0.6
RIGHT_X = -1.75
LEFT_X = 1.75
FORK_Z = -200.0
END_Z = -420.0
START_Z = 20.0
SEG = 10.0  # wires are straight between hangers


def tube(a, b, half=0.02):
    """Eight vertices and twelve triangles of a thin square tube from a to b."""
    ax, ay, az = a
    bx, by, bz = b
    dx, dy, dz = bx - ax, by - ay, bz - az
    length = math.sqrt(dx * dx + dy * dy + dz * dz)
    fx, fy, fz = dx / length, dy / length, dz / length
    # a side vector across the wire, horizontal
    sx, sy, sz = -fz, 0.0, fx
    ux, uy, uz = 0.0, 1.0, 0.0
    verts = []
    for (px, py, pz) in (a, b):
        for (cs, cu) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            verts.append([round(px + (sx * cs + ux * cu) * half, 4),
                          round(py + (sy * cs + uy * cu) * half, 4),
                          round(pz + (sz * cs + uz * cu) * half, 4)])
    tris = []
    for i in range(4):
        j = (i + 1) % 4
        tris += [i, j, 4 + j, i, 4 + j, 4 + i]
    tris += [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7]
    return verts, tris


def polyline_mesh(points, half=0.02):
    verts, tris = [], []
    for a, b in zip(points, points[1:]):
        v, t = tube(a, b, half)
        base = len(verts)
        verts += v
        tris += [base + i for i in t]
    return verts, tris


def lerp(a, b, t):
    return a + (b - a) * t


def branch_x(z, left):
    """Lane centre of a branch at z: the left branch moves one lane over within 40 m of the fork."""
    if not left or z >= FORK_Z:
        return RIGHT_X
    t = min(1.0, (FORK_Z - z) / 40.0)
    s = t * t * (3 - 2 * t)
    return lerp(RIGHT_X, LEFT_X, s)


def wire_points(z0, z1, left, offset):
    pts = []
    n = int(round(abs(z1 - z0) / SEG))
    for i in range(n + 1):
        z = lerp(z0, z1, i / n)
        pts.append([branch_x(z, left) + offset, WIRE_H, z])
    return pts


def wire_object(oid, name, points, tag):
    # tag: the wire's polarity, "WirePlus" (the left wire of the pair) or "WireMinus"; each pole
    # takes only the wires of its own polarity.
    verts, tris = polyline_mesh(points)
    vis_path = [[p[0], p[1], p[2]] for p in points]
    return {
        "id": oid, "name": name, "tag": tag,
        "components": [
            {"type": "MeshCollider", "vertices": verts, "triangles": tris},
            {"type": "MeshFilter", "mesh": {"primitive": "Tube", "radius": 0.015, "segments": 4, "path": vis_path}},
            {"type": "MeshRenderer", "castShadows": False, "materials": [{"color": [0.15, 0.12, 0.1]}]},
        ],
    }


GROUND_MARGIN = 100.0  # m of ground beyond everything on the street, on every side
GROUND_CELL = 40.0


def ground():
    """Collision ground as a grid of cells over the street's whole extent and a margin: a bus
    reversing off either end, or swerving off the road, still has ground under it."""
    verts, tris = [], []
    half_x = 10 + GROUND_MARGIN
    nx = int(math.ceil(2 * half_x / GROUND_CELL))
    xs = [-half_x + i * 2 * half_x / nx for i in range(nx + 1)]
    top, bottom = START_Z + GROUND_MARGIN, END_Z - GROUND_MARGIN
    nz = int(math.ceil((top - bottom) / GROUND_CELL))
    zs = [top - i * (top - bottom) / nz for i in range(nz + 1)]
    for z in zs:
        for x in xs:
            verts.append([round(x, 3), 0, round(z, 3)])
    row = len(xs)
    for zi in range(len(zs) - 1):
        for xi in range(len(xs) - 1):
            a = zi * row + xi
            b, c = a + 1, a + row
            d = c + 1
            tris += [a, c, b, b, c, d]
    return {
        "id": "ground", "name": "Ground",
        "components": [{"type": "MeshCollider", "vertices": verts, "triangles": tris}],
        "children": [
            {"name": "Grass", "position": [0, -0.02, (zs[0] + zs[-1]) / 2],
             "components": [
                 {"type": "MeshFilter", "mesh": {"primitive": "Plane", "size": [2 * half_x, 1, abs(zs[-1] - zs[0])], "subdivisions": 8}},
                 {"type": "MeshRenderer", "materials": [{"color": [0.32, 0.5, 0.25]}]}]},
            {"name": "Road", "position": [0, 0.0, 0],
             "components": [
                 {"type": "MeshFilter", "mesh": {"primitive": "Ribbon", "width": 14,
                                                 "path": [[1.75, 0.01, START_Z + 20], [1.75, 0.01, END_Z - 20]]}},
                 {"type": "MeshRenderer", "materials": [{"color": [0.27, 0.27, 0.29], "glossiness": 0.2}]}]},
            {"name": "LaneLine", "position": [0, 0.0, 0],
             "components": [
                 {"type": "MeshFilter", "mesh": {"primitive": "Ribbon", "width": 0.15,
                                                 "path": [[0, 0.02, START_Z], [0, 0.02, END_Z]]}},
                 {"type": "MeshRenderer", "materials": [{"color": [0.9, 0.9, 0.9]}]}]},
        ],
    }


def supports():
    objs = []
    z = START_Z - 5
    i = 0
    while z > END_Z:
        objs.append({"name": "Support%02d" % i, "position": [-6.0, 3.2, z],
                     "components": [
                         {"type": "MeshFilter", "mesh": {"primitive": "Cylinder", "radius": 0.12, "height": 6.4, "segments": 8}},
                         {"type": "MeshRenderer", "materials": [{"color": [0.35, 0.37, 0.35]}]}]})
        objs.append({"name": "Span%02d" % i, "position": [-1.0, 6.3, z],
                     "components": [
                         {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [10.0, 0.05, 0.05]}},
                         {"type": "MeshRenderer", "castShadows": False, "materials": [{"color": [0.2, 0.2, 0.2]}]}]})
        z -= 30
        i += 1
    return {"name": "Supports", "children": objs}


def path(oid, left):
    wps = []
    z = -10.0
    i = 0
    while z >= END_Z + 10:
        wps.append({"id": "%s_wp%02d" % (oid, i), "name": "WP%02d" % i,
                    "position": [branch_x(z, left), 0, z], "components": [{"type": "Waypoint"}]})
        z -= 20.0
        i += 1
    return {"id": oid, "name": oid, "components": [
        {"type": "Path", "waypoints": [{"ref": w["id"]} for w in wps]}], "children": wps}


def hud():
    """The driving readout: speed, power and poles top left, key hints bottom left."""
    return {
        "id": "hud", "name": "HUD",
        "components": [
            {"type": "RectTransform"}, {"type": "Canvas"},
            cg.driving_scaler(),
            {"type": "Lang"},
            {"type": "DrivingReadout", "status": {"ref": "hudStatus"}, "hints": {"ref": "hudHints"},
             "hintsPanel": {"ref": "hudHintsPanel"}},
            # the touch layout of the player's steering type: arrows, the wheel, or tilting
            {"type": "SteerGameSettings", "steeringWheel": {"ref": "hudWheel", "component": "SteeringWheel"},
             "steeringArrows": [{"ref": "hudSteerLeft"}, {"ref": "hudSteerRight"}],
             "brake1": {"ref": "hudBrake"}, "brake2": {"ref": "hudTiltBrake"}},
            {"type": "DragHandler"},
            {"type": "MobileUISwitcher"},
            {"type": "MobileControlsUI", "elements": [{"ref": "hudManualControls"}],
             "switchButton": {"ref": "hudNext", "component": "Button"},
             "buksirovka": {"ref": "hudTowing", "component": "Button"}}] + LIVERY_OPENER + MIRRORS_UI,
        "children": [camera_area()] + [
            # dark see-through panels keep the texts readable over white lane lines and bright sky
            backed_text("hudStatusPanel", "StatusPanel", "hudStatus", "Status",
                        top_left_rect=True, size=[700, 100], pos=[12, -10], inset=-20, font=22, align="UpperLeft"),
            backed_text("hudHintsPanel", "HintsPanel", "hudHints", "Hints",
                        top_left_rect=False, size=[410, 222], pos=[12, 12], inset=-18, font=15, align="LowerLeft"),
        ] + language_buttons() + [mobile_controls()] + speedometer_panels() + status_panel() +
        [free_camera_panel()] + livery_window() + [mirror_overlay(), interface_sounds()],
    }


def interface_sounds():
    """The hover and click sounds of the window buttons (theirs and the map windows'), in the
    interface volume channel."""
    return {"name": "InterfaceSounds", "components": [
        {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 0},
        {"type": "TrollVolume", "volumeType": "Interface"},
        {"type": "UI_Sounds"}]}


def with_button_sounds(o):
    """Every button in `o` plays the interface's hover and click sounds."""
    types = [c["type"] for c in o.get("components", [])]
    if "Button" in types and "WindowButtonsSound" not in types:
        o["components"].append({"type": "WindowButtonsSound"})
    for child in o.get("children", []):
        with_button_sounds(child)
    return o


def backed_text(panel_id, panel_name, text_id, text_name, top_left_rect, size, pos, inset, font, align):
    """A text on a dark see-through panel, anchored top left or bottom left."""
    y = 1 if top_left_rect else 0
    return {"id": panel_id, "name": panel_name, "components": [
        {"type": "RectTransform", "anchorMin": [0, y], "anchorMax": [0, y], "pivot": [0, y],
         "sizeDelta": size, "anchoredPosition": pos},
        {"type": "Image", "color": [0.04, 0.05, 0.07, 0.72], "raycastTarget": False}],
        "children": [{"id": text_id, "name": text_name, "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [inset, inset]},
            {"type": "Text", "fontSize": font, "color": [1, 1, 1, 1], "alignment": align}]}]}


def mirror_overlay():
    """The two mirror pictures at the sides of the cab view, shown only there (MirrorsUI)."""
    def glass(side):
        left = side == "Left"
        x = 0 if left else 1
        return {"name": side + "Mirror", "components": [
            {"type": "RectTransform", "anchorMin": [x, 0.6], "anchorMax": [x, 0.6], "pivot": [x, 0.5],
             # the right one stands clear of the language buttons and the dial at the right edge
             "sizeDelta": [256, 192], "anchoredPosition": [16 if left else -232, 0]},
            {"type": "Image", "color": [0.05, 0.05, 0.06, 1], "raycastTarget": False}],
            # a mirror shows the camera's picture turned left to right: flipped about its middle
            "children": [{"id": "hudMirror" + side, "name": "Picture", "scale": [-1, 1, 1], "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                 "sizeDelta": [-8, -8]},
                {"type": "Image", "raycastTarget": False}]}]}
    return {"id": "hudMirrors", "name": "Mirrors", "active": False, "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
        "children": [glass("Left"), glass("Right")]}


# On the always active HUD: it shows and hides the overlay.
MIRRORS_UI = [{"type": "MirrorsUI", "mirrors": {"ref": "hudMirrors"},
               "leftImage": {"ref": "hudMirrorLeft", "component": "Image"},
               "rightImage": {"ref": "hudMirrorRight", "component": "Image"}}]


# The livery window of the driven model (L or its button top right), with its opener on the HUD.
LIVERY_OPENER = json.loads(r'''[{"type": "RepaintsOpener", "window": {"ref": "liveryWindow", "component": "Repaints"}}]''')


def livery_window():
    return [with_button_sounds(o) for o in as_window(json.loads(LIVERY_WINDOW))]


def as_window(objs):
    """The livery window as an in-game window: a title bar to drag it by, a close button, sounds."""
    for o in objs:
        if o.get("id") != "liveryWindow":
            continue
        rt = o["components"][0]
        rt["sizeDelta"][1] += 36
        # Below the second row of the screen's buttons top right (a map's window buttons stand
        # under this one's), which would otherwise lie over the title bar and its close button; the
        # bottom edge stays where it was.
        rt["anchoredPosition"][1] -= 36
        rt["sizeDelta"][1] -= 36
        o["components"] += [{"type": "WindowsUI"}, {"type": "MobileWindow"}]
        for child in o["children"]:
            crt = child["components"][0]
            crt["anchoredPosition"][1] -= 36
            if child["name"] == "List":
                crt["sizeDelta"][1] -= 36
        title = {"name": "TitleBar", "components": [
            {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
             "sizeDelta": [0, 36], "anchoredPosition": [0, 0]},
            {"type": "Image", "color": [0.16, 0.22, 0.32, 0.95]}],
            "children": [
                {"name": "Title", "components": [
                    {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0.5],
                     "sizeDelta": [-60, 0], "anchoredPosition": [12, 0]},
                    {"type": "Text", "fontSize": 18, "color": [1, 1, 1, 1], "alignment": "MiddleLeft",
                     "raycastTarget": False},
                    {"type": "LocalizedText", "entry": "заголовокперекрасок"}]},
                {"name": "Close", "components": [
                    {"type": "RectTransform", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "pivot": [1, 0.5],
                     "sizeDelta": [32, 28], "anchoredPosition": [-4, 0]},
                    {"type": "Image", "color": [0.55, 0.15, 0.12, 0.95]},
                    {"type": "Button", "onClick": {"calls": [
                        {"target": {"ref": "liveryWindow"}, "component": "WindowsUI", "method": "Close"}]}},
                    {"type": "WindowButtonsSound"}],
                 "children": [{"name": "Label", "components": [
                     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                     {"type": "Text", "text": "×", "fontSize": 22, "color": [1, 1, 1, 1],
                      "alignment": "MiddleCenter", "raycastTarget": False}]}]}]}
        o["children"].insert(0, title)
    return objs


LIVERY_WINDOW = r'''[
 {
  "name": "LiveriesButton",
  "components": [
   {
    "type": "RectTransform",
    "anchorMin": [
     1,
     1
    ],
    "anchorMax": [
     1,
     1
    ],
    "pivot": [
     1,
     1
    ],
    "sizeDelta": [
     160,
     30
    ],
    "anchoredPosition": [
     -148,
     -12
    ]
   },
   {
    "type": "Image",
    "color": [
     0.1,
     0.1,
     0.12,
     0.7
    ]
   },
   {
    "type": "Button",
    "onClick": {
     "calls": [
      {
       "target": {
        "ref": "hud"
       },
       "component": "RepaintsOpener",
       "method": "Toggle",
       "mode": "None"
      }
     ]
    }
   }
  ],
  "children": [
   {
    "name": "Label",
    "components": [
     {
      "type": "RectTransform",
      "anchorMin": [
       0,
       0
      ],
      "anchorMax": [
       1,
       1
      ],
      "sizeDelta": [
       0,
       0
      ]
     },
     {
      "type": "Text",
      "fontSize": 16,
      "color": [
       1,
       1,
       1,
       1
      ],
      "alignment": "MiddleCenter"
     },
     {
      "type": "LocalizedText",
      "entry": "кнопкаперекрасок"
     }
    ]
   }
  ]
 },
 {
  "id": "liveryWindow",
  "name": "LiveryWindow",
  "components": [
   {
    "type": "RectTransform",
    "anchorMin": [
     1,
     1
    ],
    "anchorMax": [
     1,
     1
    ],
    "pivot": [
     1,
     1
    ],
    "sizeDelta": [
     400,
     440
    ],
    "anchoredPosition": [
     -148,
     -50
    ]
   },
   {
    "type": "Image",
    "color": [
     0.06,
     0.07,
     0.09,
     0.88
    ]
   },
   {
    "type": "Repaints",
    "text": {
     "ref": "liveryStatus",
     "component": "Text"
    },
    "content": {
     "ref": "liveryList"
    },
    "repaintProperties": [
     {
      "trollName": "ZiU-5",
      "folderName": "ZiU-5",
      "canBeRepainted": true
     },
     {
      "trollName": "ZiU",
      "folderName": "ZiU",
      "canBeRepainted": true
     },
     {
      "trollName": "UMZ",
      "folderName": "UMZ",
      "canBeRepainted": true
     },
     {
      "trollName": "Skoda-14Tr",
      "folderName": "Skoda-14Tr",
      "canBeRepainted": true
     },
     {
      "trollName": "Megapolis",
      "folderName": "Megapolis",
      "canBeRepainted": true
     },
     {
      "trollName": "MTB-82",
      "folderName": "MTB-82",
      "canBeRepainted": true
     },
     {
      "trollName": "ELAZ",
      "folderName": "ELAZ",
      "canBeRepainted": true
     },
     {
      "trollName": "O405-GTZ",
      "folderName": "O405-GTZ",
      "canBeRepainted": true
     },
     {
      "trollName": "Ikarus",
      "folderName": "Ikarus",
      "canBeRepainted": true
     },
     {
      "trollName": "KTG-1",
      "folderName": "KTG-1",
      "canBeRepainted": true
     },
     {
      "trollName": "BKM_321",
      "folderName": "BKM_321",
      "canBeRepainted": true
     },
     {
      "trollName": "32100",
      "folderName": "32100",
      "canBeRepainted": true
     },
     {
      "trollName": "PAZ",
      "folderName": "PAZ",
      "canBeRepainted": true
     }
    ]
   }
  ],
  "children": [
   {
    "id": "liveryStatus",
    "name": "Status",
    "components": [
     {
      "type": "RectTransform",
      "anchorMin": [
       0,
       1
      ],
      "anchorMax": [
       1,
       1
      ],
      "pivot": [
       0.5,
       1
      ],
      "sizeDelta": [
       -20,
       56
      ],
      "anchoredPosition": [
       0,
       -8
      ]
     },
     {
      "type": "Text",
      "fontSize": 14,
      "color": [
       1,
       1,
       1,
       0.9
      ],
      "alignment": "UpperLeft"
     }
    ]
   },
   {
    "id": "liveryList",
    "name": "List",
    "components": [
     {
      "type": "RectTransform",
      "anchorMin": [
       0,
       0
      ],
      "anchorMax": [
       1,
       1
      ],
      "pivot": [
       0.5,
       1
      ],
      "sizeDelta": [
       -20,
       -76
      ],
      "anchoredPosition": [
       0,
       -66
      ]
     },
     {
      "type": "VerticalLayoutGroup",
      "spacing": 4
     }
    ]
   }
  ]
 }
]'''


def mobile_controls():
    """The touch layer (O hides it): the controls of manual driving, shown only while the vehicle is
    driven by hand, and the view, driver and next-vehicle buttons that always work."""
    ctl = {c["name"]: c for c in on_screen_controls()}
    manual = ["Throttle", "Reverse", "Brake", "Shtangi", "SteerLeft", "SteerRight", "SteeringWheel", "TiltBrake"]
    # a finger on the wheel steers and never also turns the view
    ctl["SteeringWheel"]["components"].append({"type": "SteeringDrag"})
    next_button = ui_button("Next", [1, 0], [-256, 136], [70, 50], "⇆", {"type": "OnScreenButton", "buttonName": "Next"})
    next_button["id"] = "hudNext"
    next_button["components"].append({"type": "Button"})
    # the tow truck's coupling, as the towing key; shown only while the player follows a tow truck
    tow_button = ui_button("Towing", [1, 0], [-136, 196], [110, 50], "",
                           {"type": "Button", "onClick": {"calls": [
                               {"target": {"ref": "hud"}, "component": "MobileControlsUI", "method": "Tow",
                                "mode": "None"}]}})
    tow_button["id"] = "hudTowing"
    tow_button["active"] = False
    tow_label = tow_button["children"][0]["components"][1]
    del tow_label["text"]
    tow_label.update({"resizeTextForBestFit": True, "resizeTextMinSize": 10, "resizeTextMaxSize": 18})
    tow_button["children"][0]["components"].append({"type": "LocalizedText", "entry": "кнопкабуксировки"})
    stretch = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}
    return {"id": "hudMobileControls", "name": "MobileControls", "tag": "MobileControls",
            "components": [dict(stretch)],
            "children": [{"id": "hudManualControls", "name": "ManualControls", "components": [dict(stretch)],
                          "children": [ctl[n] for n in manual]},
                         ctl["Camera"], ctl["AIButton"], next_button, tow_button]}


# The lamps stand under the readout's panel (top left, 110 px high), which a long language's pole
# line fills almost to the middle of the screen.
LAMPS_TOP = 116


def status_panel():
    """Top centre: the lamps of the vehicle under control (driver, poles, doors, blinkers, brake), its
    battery bar, its route and the frame rate; the F2 overlay with every value in words, left."""
    def lamp(lid, x, glyph):
        return {"id": lid, "name": lid[len("hudLamp"):], "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
             "sizeDelta": [30, 30], "anchoredPosition": [x, -LAMPS_TOP]},
            {"type": "Image", "color": [0, 0, 0, 1], "raycastTarget": False}],
            "children": [{"name": "Glyph", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": glyph, "fontSize": 18, "color": [0.45, 0.45, 0.45, 1],
                 "alignment": "MiddleCenter", "raycastTarget": False}]}]}
    lamps = [lamp("hudLampControl", -120, "⚙"), lamp("hudLampPoles", -80, "╫"),
             lamp("hudLampDoorsOpen", -40, "◫"), lamp("hudLampDoorsClosed", -40, "▯"),
             lamp("hudLampLeft", 0, "◀"), lamp("hudLampRight", 40, "▶"), lamp("hudLampBrake", 80, "◉")]
    battery = {"id": "hudBattery", "name": "Battery", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
         "sizeDelta": [230, 10], "anchoredPosition": [-20, -LAMPS_TOP - 36]},
        {"type": "Image", "color": [0.08, 0.08, 0.1, 0.6], "raycastTarget": False},
        {"type": "Slider", "minValue": 0, "maxValue": 100, "value": 100, "interactable": False,
         "fillRect": {"ref": "hudBatteryFill"}}],
        "children": [{"id": "hudBatteryFill", "name": "Fill", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [0, 0]},
            {"type": "Image", "color": [0, 0, 0, 1], "raycastTarget": False}]}]}
    route = {"id": "hudRoute", "name": "Route", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
         "sizeDelta": [230, 24], "anchoredPosition": [-20, -LAMPS_TOP - 50]},
        {"type": "Text", "fontSize": 18, "color": [1, 1, 1, 0.95], "alignment": "MiddleCenter",
         "raycastTarget": False}]}
    fps = {"id": "hudFps", "name": "FPS", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0, 1],
         "sizeDelta": [60, 30], "anchoredPosition": [105, -LAMPS_TOP]},
        {"type": "Text", "fontSize": 20, "fontStyle": "Bold", "color": [0, 1, 0, 1], "alignment": "MiddleLeft",
         "raycastTarget": False}]}
    # drawn before the overlay, so under it; DebugInfo shows it with the text and fits it round the lines
    backing = {"id": "hudDebugBacking", "name": "DebugOverlayBacking", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "sizeDelta": [636, 416], "anchoredPosition": [8, -102]},
        {"type": "Image", "color": [0.06, 0.07, 0.09, 0.78], "raycastTarget": False, "enabled": False}]}
    overlay = {"id": "hudDebug", "name": "DebugOverlay", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "sizeDelta": [620, 400], "anchoredPosition": [16, -110]},
        {"type": "Text", "fontSize": 16, "color": [1, 1, 0.85, 1], "alignment": "UpperLeft", "raycastTarget": False},
        {"type": "DebugInfo", "backing": {"ref": "hudDebugBacking", "component": "Image"},
         "routeLabel": {"ref": "hudRoute", "component": "Text"},
         "fps": {"ref": "hudFps", "component": "Text"},
         "AX_indicator": {"ref": "hudBattery", "component": "Slider"},
         "control": {"ref": "hudLampControl", "component": "Image"},
         "shtangi": {"ref": "hudLampPoles", "component": "Image"},
         "doorsOpen": {"ref": "hudLampDoorsOpen", "component": "Image"},
         "doorsClose": {"ref": "hudLampDoorsClosed", "component": "Image"},
         "leftBlinker": {"ref": "hudLampLeft", "component": "Image"},
         "rightBlinker": {"ref": "hudLampRight", "component": "Image"},
         "brake": {"ref": "hudLampBrake", "component": "Image"}}]}
    return lamps + [battery, route, fps, backing, overlay]


# The look of each model's speedometer: the dials of the older domestic cabs, the dark dials of
# the newer ones, and the imported models' own.
DIAL_STYLES = {
    "classic": {"rimColor": [0.16, 0.16, 0.17, 1], "faceColor": [0.93, 0.91, 0.83, 1],
                "tickColor": [0.07, 0.07, 0.07, 1], "numberColor": [0.07, 0.07, 0.07, 1],
                "hubColor": [0.15, 0.15, 0.15, 1], "redFrom": 90, "majorStep": 20, "minorStep": 10},
    "modern": {"rimColor": [0.55, 0.57, 0.6, 1], "faceColor": [0.05, 0.05, 0.06, 1],
               "tickColor": [0.95, 0.95, 0.95, 1], "numberColor": [0.95, 0.95, 0.95, 1],
               "redColor": [1.0, 0.45, 0.05, 1], "hubColor": [0.85, 0.35, 0.05, 1],
               "redFrom": 100, "majorStep": 20, "minorStep": 5},
    "import": {"rimColor": [0.78, 0.79, 0.8, 1], "faceColor": [0.1, 0.16, 0.3, 1],
               "tickColor": [1.0, 0.86, 0.3, 1], "numberColor": [1.0, 0.86, 0.3, 1],
               "hubColor": [0.7, 0.7, 0.72, 1], "redFrom": 80, "majorStep": 20, "minorStep": 10,
               "numberSize": 0.13},
}
DIAL_OF_MODEL = {
    "Trolleybus": "classic", "ZiU": "classic", "ZiU-5": "classic", "MTB-82": "classic", "KTG-1": "classic",
    "UMZ": "classic", "BKM_321": "modern", "ELAZ": "modern", "Megapolis": "modern", "32100": "modern",
    "Ikarus": "import", "Skoda-14Tr": "import", "O405-GTZ": "import", "PAZ": "import",
}
NEEDLE_COLOUR = {"classic": [0.1, 0.1, 0.1, 1], "modern": [1.0, 0.45, 0.05, 1], "import": [1.0, 0.25, 0.15, 1]}
READOUT_COLOUR = {"classic": [0.1, 0.1, 0.1, 1], "modern": [0.95, 0.95, 0.95, 1], "import": [1.0, 0.86, 0.3, 1]}


def speedometer_panel(pid, style, anchor=(1, 0), pos=(-16, 250), size=200):
    """One speedometer: the dial face, the needle the vehicle turns (pointing left when unturned,
    pivot at the dial's centre) and the readout under the hub. A piece of its own, so that any view
    can show one."""
    dial = dict(DIAL_STYLES[style])
    dial["type"] = "SpeedometerDial"
    dial["raycastTarget"] = False
    return {"id": pid, "name": "Speedometer", "components": [
        {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(anchor),
         "sizeDelta": [size, size], "anchoredPosition": list(pos)}, dial],
        "children": [
            {"id": pid + "Readout", "name": "Readout", "components": [
                {"type": "RectTransform", "anchoredPosition": [0, -size * 0.27], "sizeDelta": [size * 0.6, size * 0.16]},
                {"type": "Text", "fontSize": int(size * 0.11), "fontStyle": "Bold", "color": READOUT_COLOUR[style],
                 "alignment": "MiddleCenter", "raycastTarget": False}]},
            {"id": pid + "Needle", "name": "Needle", "components": [
                {"type": "RectTransform", "pivot": [1, 0.5], "sizeDelta": [size * 0.42, max(4, size * 0.025)]},
                {"type": "Image", "color": NEEDLE_COLOUR[style], "raycastTarget": False}]},
            {"name": "Hub", "components": [
                {"type": "RectTransform", "sizeDelta": [size * 0.1, size * 0.1]},
                {"type": "SpeedometerDial", "raycastTarget": False, "maxSpeed": 0, "minorStep": 0, "majorStep": 0,
                 "rimColor": dial["hubColor"], "faceColor": dial["hubColor"], "hubColor": dial["hubColor"]}]}]}


def speedometer_panels():
    """One panel per vehicle model; the map shows only the one of the vehicle under control."""
    out = []
    for model, style in DIAL_OF_MODEL.items():
        pid = "speedo_" + model.replace("-", "_")
        panel = speedometer_panel(pid, style)
        panel["name"] = "Speedometer " + model
        out.append(panel)
    return [{"id": "speedometers", "name": "Speedometers", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "InMapSpeedometers", "properties": [
            {"trollName": model, "speedometer": {"ref": "speedo_" + model.replace("-", "_")},
             "arrow": {"ref": "speedo_" + model.replace("-", "_") + "Needle", "component": "RectTransform"},
             "label": {"ref": "speedo_" + model.replace("-", "_") + "Readout", "component": "Text"}}
            for model in DIAL_OF_MODEL]}],
        "children": out}]


def camera_area():
    """The whole screen behind the controls: a finger or the held mouse turns the view there."""
    return {"name": "CameraArea", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "MobileCameraControlUI"}]}


def ui_slider(name, sid, pos, lo, hi, value):
    return {"id": sid, "name": name, "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "sizeDelta": [240, 24], "anchoredPosition": pos},
        {"type": "Image", "color": [0.08, 0.08, 0.1, 0.6]},
        {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value,
         "fillRect": {"ref": sid + "Fill"}, "handleRect": {"ref": sid + "Handle"}}],
        "children": [
            {"id": sid + "Fill", "name": "Fill", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [0, 0]},
                {"type": "Image", "color": [0.3, 0.6, 0.9, 0.8], "raycastTarget": False}]},
            {"id": sid + "Handle", "name": "Handle", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [14, 6]},
                {"type": "Image", "color": [1, 1, 1, 0.95], "raycastTarget": False}]},
        ]}


def free_camera_panel():
    """Shown while the free camera flies: roll and field of view top left, the sticks that move
    it bottom left (forward and sideways) and bottom right (up and down)."""
    def stick(name, pos, anchor, h, v):
        return {"name": name, "components": [
            {"type": "RectTransform", "anchorMin": anchor, "anchorMax": anchor, "pivot": anchor,
             "sizeDelta": [170, 170], "anchoredPosition": pos},
            {"type": "Image", "color": [0.08, 0.08, 0.1, 0.45]},
            {"type": "Joystick", "radius": 85, "horizontalAxis": h, "verticalAxis": v,
             "handle": {"ref": "freeCam" + name + "Knob"}}],
            "children": [{"id": "freeCam" + name + "Knob", "name": "Knob", "components": [
                {"type": "RectTransform", "sizeDelta": [60, 60]},
                {"type": "Image", "color": [1, 1, 1, 0.7], "raycastTarget": False}]}]}
    return {"id": "freeCamPanel", "name": "FreeCamPanel", "active": False, "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "FreeCamUI", "rotation": {"ref": "freeCamRoll"}, "FOV": {"ref": "freeCamFov"}}],
        "children": [
            ui_slider("Roll", "freeCamRoll", [16, -110], -45, 45, 0),
            ui_slider("FieldOfView", "freeCamFov", [16, -140], 20, 100, 60),
            stick("Move", [16, 230], [0, 0], "FreeCamHorizontal", "FreeCamVertical"),
            stick("Lift", [-16, 230], [1, 0], "", "FreeCamZ")]}


def ui_button(name, anchor, pos, size, label, component):
    return {"name": name, "components": [
        {"type": "RectTransform", "anchorMin": anchor, "anchorMax": anchor, "pivot": anchor,
         "sizeDelta": size, "anchoredPosition": pos},
        {"type": "Image", "color": [0.08, 0.08, 0.1, 0.55]}, component],
        "children": [{"name": "Label", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Text", "text": label, "fontSize": 18, "color": [1, 1, 1, 0.9], "alignment": "MiddleCenter"}]}]}


def on_screen_controls():
    """Touch and mouse driving: pedals and buttons bottom right, steering arrows bottom centre."""
    br = [1, 0]
    out = [
        ui_button("Throttle", br, [-16, 16], [110, 150], "▲",
                  {"type": "OnScreenAxisButton", "axisName": "Vertical", "axisValue": 1, "alsoButton": True}),
        ui_button("Reverse", br, [-16, 176], [110, 60], "▼",
                  {"type": "OnScreenAxisButton", "axisName": "Vertical", "axisValue": -1, "alsoButton": True}),
        ui_button("Brake", br, [-136, 16], [110, 110], "STOP", {"type": "OnScreenButton", "buttonName": "Brake"}),
        ui_button("Shtangi", br, [-136, 136], [110, 50], "T", {"type": "OnScreenButton", "buttonName": "Shtangi"}),
        ui_button("Camera", br, [-256, 16], [70, 50], "C", {"type": "OnScreenButton", "buttonName": "Camera"}),
        ui_button("AIButton", br, [-256, 76], [70, 50], "M", {"type": "OnScreenButton", "buttonName": "AI"}),
        ui_button("SteerLeft", [0.5, 0], [-70, 16], [120, 90], "◀",
                  {"type": "OnScreenAxisButton", "axisName": "Horizontal", "axisValue": -1}),
        ui_button("SteerRight", [0.5, 0], [70, 16], [120, 90], "▶",
                  {"type": "OnScreenAxisButton", "axisName": "Horizontal", "axisValue": 1}),
    ]
    # the wheel takes the arrows' place when steering by wheel; tilting has its brake bottom left
    wheel = ui_button("SteeringWheel", [0.5, 0], [0, 16], [170, 170], "◉",
                      {"type": "SteeringWheel", "axisName": "Horizontal"})
    wheel["active"] = False
    tilt_brake = ui_button("TiltBrake", [0, 0], [16, 230], [150, 150], "STOP",
                           {"type": "OnScreenButton", "buttonName": "Brake"})
    tilt_brake["active"] = False
    for obj, oid in ((out[2], "hudBrake"), (out[6], "hudSteerLeft"), (out[7], "hudSteerRight"),
                     (wheel, "hudWheel"), (tilt_brake, "hudTiltBrake")):
        obj["id"] = oid
    out += [wheel, tilt_brake]
    # the two steering arrows sit either side of the centre
    out[6]["components"][0]["pivot"] = [1, 0]
    out[7]["components"][0]["pivot"] = [0, 0]
    out[6]["components"][0]["anchoredPosition"] = [-10, 16]
    out[7]["components"][0]["anchoredPosition"] = [10, 16]
    return out


LANGUAGES = [("Russian", "Русский"), ("Ukrainian", "Українська"), ("Belorussian", "Беларуская"),
             ("English", "English"), ("German", "Deutsch"), ("Polish", "Polski")]


def language_buttons():
    """Six buttons top right that switch the language (stored, then the scene reloads)."""
    out = []
    for i, (lang, label) in enumerate(LANGUAGES):
        out.append({"name": "Lang" + lang, "components": [
            {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
             "sizeDelta": [120, 30], "anchoredPosition": [-16, -12 - i * 34]},
            {"type": "Image", "color": [0.1, 0.1, 0.12, 0.7]},
            {"type": "Button", "onClick": {"calls": [
                {"target": {"ref": "hud"}, "component": "Lang", "method": "SetLanguage",
                 "mode": "String", "stringArgument": lang}]}}],
            "children": [{"name": "Label", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                {"type": "Text", "text": label, "fontSize": 16, "color": [1, 1, 1, 1], "alignment": "MiddleCenter"}]}]})
    return out


def map_shell(hud_id, season):
    """What every map has around the driving: its season, the fade and the pause menu (templates made
    by tools/shellscenes/make_shell_scenes.py), the pause menu hiding the driving interface."""
    return [{"name": "MapProperties", "components": [{"type": "MapProperties", "season": season}]},
            {"template": "Fade", "id": "fade"},
            {"template": "PauseMenu", "id": "pause",
             "overrides": {"": {"components": {"PauseMenu": {"inGameUI": {"ref": hud_id}}}},
                           # the save window keeps this map's saves in their own folder
                           "screenSaves": {"components": {"SaveLoadManager": {"mapName": "TestStreet"}}}}}]


def main():
    objs = []
    objs.append({"name": "Sun", "rotation": {"euler": [50, -30, 0]},
                 "components": [{"type": "Light", "intensity": 1.1}]})
    objs.append({"name": "Sky", "components": [{"type": "Skybox"}, {"type": "SceneLighting"}]})
    objs.append(ground())
    wires = {"name": "Wires", "children": []}
    for sign, tag in ((1, "plus"), (-1, "minus")):
        off = sign * WIRE_GAP / 2
        polarity = "WirePlus" if tag == "plus" else "WireMinus"
        wires["children"].append(wire_object("trunk_" + tag, "Main St R lane wire %s (trunk)" % tag,
                                             wire_points(START_Z, FORK_Z, False, off), polarity))
        wires["children"].append(wire_object("left_" + tag, "Main St R lane wire %s (left branch)" % tag,
                                             wire_points(FORK_Z, END_Z, True, off), polarity))
        wires["children"].append(wire_object("right_" + tag, "Main St R lane wire %s (right branch)" % tag,
                                             wire_points(FORK_Z, END_Z, False, off), polarity))
    objs.append(wires)
    objs.append(supports())
    objs.append({
        "id": "switch", "name": "Switch Main St km0.2", "position": [RIGHT_X, WIRE_H, FORK_Z + 1.0],
        "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [3.0, 1.2, 2.0]},
            {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1.0},
            {"type": "TrollVolume", "volumeType": "Switch"},
            {"type": "Strelka",
             "toLeft": [{"ref": "left_plus"}, {"ref": "left_minus"}],
             "toRight": [{"ref": "right_plus"}, {"ref": "right_minus"}],
             "routesToLeft": ["RouteLeft"], "routesToRight": ["RouteRight"],
             "arrow": {"ref": "arrow"}, "clip": "sounds/switch.wav"}],
        "children": [{"id": "arrow", "name": "Arrow", "position": [0, 0.6, 0],
                      "components": [
                          {"type": "MeshFilter", "mesh": {"primitive": "Box", "size": [0.6, 0.1, 0.2]}},
                          {"type": "MeshRenderer", "materials": [{"color": [1, 0.8, 0], "emission": [0.4, 0.3, 0]}]}]}],
    })
    objs.append(path("RouteLeft", True))
    objs.append(path("RouteRight", False))
    objs.append({"name": "Vehicles", "components": [{"type": "Switcher", "currentTroll": 0}], "children": [
        {"template": "Trolleybus", "id": "bus", "name": "Trolleybus",
         "position": [RIGHT_X, 1.0, 0],
         "overrides": {"": {"components": {"Trolleybus": {"AI": False, "activeControl": True}}}}}]})
    objs.append({"template": "GameServices", "id": "services"})
    objs.append({"template": "DrivingHUD", "id": "hud"})
    objs += map_shell("hud", "Summer")
    objs.append({"template": "SceneCameras", "id": "sceneCameras"})
    hud_doc = hud()
    hud_doc["_note"] = "made by tools/teststreet/make_teststreet.py; every map adds it as a template instance"
    doc = {"_note": "made by tools/teststreet/make_teststreet.py; edit that, not this file",
           "scene": "TestStreet", "objects": objs}
    cg.finish("make_teststreet.py", [(HUD_OUT, cg.json_text(hud_doc)), (OUT, cg.json_text(doc, compact=True))])


if __name__ == "__main__":
    main()
