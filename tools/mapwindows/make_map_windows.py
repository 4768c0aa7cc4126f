"""Writes the map's spawner and route windows: content/templates/MapWindows.json (the two windows,
their opener buttons and the R and E keys) and content/templates/SpawnerItem.json (one model's
button in the spawner's list). The map builder places MapWindows in every map and fills in the
models, the spawn place and the routes (tools/mapbuilder/scene_routes.cpp).

Run it after changing the layout: python3 tools/mapwindows/make_map_windows.py (--check: only tell
whether the files in the tree are what it writes; a test runs that).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contentgen"))
import contentgen as cg  # noqa: E402
from contentgen import rect, stretch, top_left  # noqa: E402

WINDOWS_OUT = os.path.join(cg.TEMPLATES, "MapWindows.json")
ITEM_OUT = os.path.join(cg.TEMPLATES, "SpawnerItem.json")

WHITE = [1, 1, 1, 1]
PANEL = [0.06, 0.07, 0.09, 0.9]
WIDGET = [0.22, 0.24, 0.28, 1]
ACCENT = [0.35, 0.62, 0.9, 1]
BUTTON_BAR = [0.1, 0.1, 0.12, 0.7]


def text(oid, name, placement, size=16, align="MiddleLeft", key=None, color=WHITE):
    comps = [placement, {"type": "Text", "fontSize": size, "color": color, "alignment": align}]
    if key:
        comps.append({"type": "LocalizedText", "entry": key})
    o = {"name": name, "components": comps}
    if oid:
        o["id"] = oid
    return o


def call(target, component, method):
    return {"target": {"ref": target}, "component": component, "method": method, "mode": "None"}


def button(oid, name, placement, key, calls, color=WIDGET):
    o = {"name": name, "components": [
        placement, {"type": "Image", "color": color},
        {"type": "Button", "onClick": {"calls": calls}}, {"type": "WindowButtonsSound"}],
        "children": [text(None, "Label", stretch(), 16, "MiddleCenter", key) | {}]}
    # a long label in another language shrinks to fit its button
    o["children"][0]["components"][1].update({"resizeTextForBestFit": True, "resizeTextMinSize": 10,
                                              "resizeTextMaxSize": 16})
    if oid:
        o["id"] = oid
    return o


def window(oid, name, placement, logic, children):
    """A window that starts closed, is dragged by its background and closed by its Close button."""
    return {"id": oid, "name": name, "components": [
        placement, {"type": "Image", "color": PANEL}, {"type": "WindowsUI", "mustBeClosedAtStart": True}, logic],
        "children": children}


def spawner_window():
    w, h = 340, 500
    logic = {"type": "SpawnerRemover", "content": {"ref": "spawnerList"}, "itemTemplate": "SpawnerItem",
             "trollName": {"ref": "spawnerCurrent", "component": "Text"},
             "spawnZoneOccupied": {"ref": "spawnerZone", "component": "Text"}, "sZColor": [0.3, 1, 0.4, 1],
             "spawnButton": {"ref": "spawnerSpawn", "component": "Button"},
             "removeButton": {"ref": "spawnerRemove", "component": "Button"}}
    return window("spawnerWindow", "SpawnerWindow", top_left(16, 120, w, h), logic, [
        text(None, "Title", top_left(12, 8, w - 24, 28), 20, "MiddleLeft", "окноспавнера"),
        text("spawnerCurrent", "CurrentTroll", top_left(12, 40, w - 24, 24), 16),
        text("spawnerZone", "SpawnZone", top_left(12, 66, w - 24, 24), 16),
        {"id": "spawnerList", "name": "List", "components": [
            top_left(12, 96, w - 24, h - 150), {"type": "VerticalLayoutGroup", "spacing": 2}]},
        button("spawnerSpawn", "Spawn", top_left(12, h - 46, 100, 34), "создать",
               [call("spawnerWindow", "SpawnerRemover", "Spawn")], ACCENT),
        button("spawnerRemove", "Remove", top_left(120, h - 46, 100, 34), "кнопкаудалить",
               [call("spawnerWindow", "SpawnerRemover", "RemoveTroll")]),
        button(None, "Close", top_left(228, h - 46, 100, 34), "закрыть",
               [call("spawnerWindow", "WindowsUI", "Close")]),
    ])


def routes_window():
    w, h = 400, 430
    cap = "routesListCaption"
    logic = {"type": "RoutesMenu", "routesList": {"ref": "routesList", "component": "Dropdown"},
         "instructions": {"ref": "routesInstructions", "component": "Text"},
         "status": {"ref": "routesStatus", "component": "Text"},
         "currentRouteText": {"ref": "routesCurrent", "component": "Text"},
         "select": {"ref": "routesSelect", "component": "Button"},
         "close": {"ref": "routesClose", "component": "Button"},
         "release": {"ref": "routesRelease", "component": "Button"},
         "spawner": {"ref": "spawnerWindow", "component": "SpawnerRemover"},
             "занято": [1, 0.3, 0.25, 1], "свободно": [0.3, 1, 0.4, 1]}
    return window("routesWindow", "RoutesWindow", top_left(372, 120, w, h), logic, [
            text(None, "Title", top_left(12, 8, w - 24, 28), 20, "MiddleLeft", "окномаршрутов"),
            {"id": "routesList", "name": "RoutesList", "components": [
                top_left(12, 42, w - 24, 32), {"type": "Image", "color": WIDGET},
                {"type": "Dropdown", "captionText": {"ref": cap, "component": "Text"}, "itemHeight": 28,
                 "listColor": [0.15, 0.16, 0.19, 1], "itemColor": WIDGET, "itemHighlightColor": ACCENT}],
             "children": [{"id": cap, "name": "Caption", "components": [
                 rect([0, 0], [1, 1], [0.5, 0.5], [-16, 0], [0, 0]),
                 {"type": "Text", "fontSize": 17, "color": WHITE, "alignment": "MiddleLeft"}]}]},
            text("routesInstructions", "Instructions", top_left(12, 84, w - 24, 190), 15, "UpperLeft"),
            text("routesStatus", "Status", top_left(12, 282, w - 24, 44), 16, "UpperLeft"),
            text("routesCurrent", "CurrentRoute", top_left(12, 330, w - 24, 26), 16),
            button("routesSelect", "Select", top_left(12, h - 50, 120, 36), "выбратьмаршрут",
                   [call("routesWindow", "RoutesMenu", "Select")], ACCENT),
            button("routesRelease", "Release", top_left(140, h - 50, 120, 36), "освободитьмаршрут",
                   [call("routesWindow", "RoutesMenu", "Release")]),
            button("routesClose", "Close", top_left(268, h - 50, 120, 36), "закрыть",
                   [call("routesWindow", "WindowsUI", "Close")]),
    ])


def openers():
    """Top right, under the livery button: the spawner (R) and the route menu (E)."""
    def opener(name, x, key, method):
        o = button(None, name, rect([1, 1], [1, 1], [1, 1], [160, 30], [x, -48]), key,
                   [call("mapWindows", "SpawnerUI", method)], BUTTON_BAR)
        return o
    return [opener("SpawnerButton", -148, "кнопкаспавнера", "OpenSpawner"),
            opener("RoutesButton", -316, "кнопкамаршрутов", "OpenRoutes")]


def map_windows():
    return {"id": "mapWindows", "name": "MapWindows", "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 5},
        cg.driving_scaler(),
        {"type": "SpawnerUI", "spawnerWindow": {"ref": "spawnerWindow"}, "routesMenu": {"ref": "routesWindow"}}],
        "children": openers() + [spawner_window(), routes_window()]}


def spawner_item():
    return {"id": "item", "name": "SpawnerItem", "components": [
        rect([0, 1], [0, 1], [0, 1], [316, 24], [0, 0]), {"type": "Image", "color": WIDGET},
        {"type": "Button", "onClick": {"calls": [call("item", "SpawnerItem", "SelectTroll")]}},
        {"type": "SpawnerItem", "button": {"ref": "item", "component": "Button"},
         "icon": {"ref": "item", "component": "Image"}, "label": {"ref": "itemLabel", "component": "Text"}}],
        "children": [{"id": "itemLabel", "name": "Label", "components": [
            rect([0, 0], [1, 1], [0.5, 0.5], [-16, 0], [0, 0]),
            {"type": "Text", "fontSize": 15, "color": WHITE, "alignment": "MiddleLeft"}]}]}


def main():
    note = "made by tools/mapwindows/make_map_windows.py; edit that and run it, not this file"
    cg.finish("make_map_windows.py", [(WINDOWS_OUT, cg.json_text(map_windows(), header=note)),
                                      (ITEM_OUT, cg.json_text(spawner_item(), header=note))])


if __name__ == "__main__":
    main()
