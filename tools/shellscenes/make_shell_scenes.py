#!/usr/bin/env python3
"""Writes the game's shell scenes and templates:

  content/scenes/Start.json          the start scene (folders, intro, start screen, file import)
  content/scenes/Menu.json           the main menu: map chooser, menu screens, quit
  content/scenes/Depot.json          the depot: one model at a time on a turntable in a lit hall
  content/templates/Fade.json        the full-screen fade every scene has
  content/templates/PauseMenu.json   the pause menu every map has (instantiated by the map makers)

Scene numbers come from content/scenes/list.json, so the buttons follow the list when it changes.

Adding a screen to the main menu or the pause menu: add ("<Name>", "<button key>") to MENU_SCREENS
or PAUSE_SCREENS below, make content/templates/Screens/<Name>.json (see game/shell/MenuScreens.h)
and run this again: python3 tools/shellscenes/make_shell_scenes.py (--check: only tell whether the
files in the tree are what it writes; a test runs that).
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contentgen"))
import contentgen as cg  # noqa: E402
from contentgen import rect  # noqa: E402

ROOT = cg.ROOT
SCENES = cg.SCENES
TEMPLATES = cg.TEMPLATES

# Screens opened by a button of the main menu / the pause menu: (template under Screens/, button key).
# Each is content/templates/Screens/<Name>.json; a name without its template is left out (with a note).
MENU_SCREENS = [
    ("Settings", "настройки"),
    ("Liveries", "кнопкабиблиотекаперекрасок"),
    ("Stats", "статистика"),
]
PAUSE_SCREENS = [
    ("Settings", "настройки"),
    ("Saves", "сохранения"),
]

# The map chooser's rows: (scene, name key, description key). A map not in the scene list yet is
# shown but cannot be started.
MAPS = [("NSK", "картанск", "описаниенск"), ("StarGorod", "картастаргород", "описаниестаргород")]

# Every vehicle model, as the depot shows them (template names).
MODELS = ["ZiU-5", "ZiU", "UMZ", "Skoda-14Tr", "Megapolis", "MTB-82", "ELAZ", "O405-GTZ", "Ikarus", "KTG-1",
          "BKM_321", "32100", "PAZ"]

LANGUAGES = [("Russian", "Русский"), ("Ukrainian", "Українська"), ("Belorussian", "Беларуская"),
             ("English", "English"), ("German", "Deutsch"), ("Polish", "Polski")]

PANEL = [0.06, 0.08, 0.12, 0.82]
BUTTON = [0.16, 0.22, 0.32, 0.95]
ACCENT = [0.85, 0.55, 0.1, 1]


def scene_list():
    with open(os.path.join(SCENES, "list.json")) as f:
        return json.load(f)


def scene_number(name):
    names = scene_list()
    return names.index(name) if name in names else -1


# ---------------------------------------------------------------- widgets

def fill():
    return rect((0, 0), (1, 1), size=(0, 0))


def label(key, size=20, align="MiddleCenter", color=(1, 1, 1, 1), name="Label", r=None, text=""):
    comps = [r or fill(), {"type": "Text", "text": text, "fontSize": size, "color": list(color), "alignment": align}]
    if key:
        comps.append({"type": "LocalizedText", "entry": key})
    return {"name": name, "components": comps}


def button(name, key, calls, r, color=BUTTON, size=22, oid=None, extra=None):
    o = {"name": name, "components": [r, {"type": "Image", "color": list(color)},
                                      {"type": "Button", "onClick": {"calls": calls}}] + (extra or []),
         "children": [label(key, size)]}
    if oid:
        o["id"] = oid
    return o


def call(target, component, method, string=None, mode=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if string is not None:
        c["mode"] = "String"
        c["stringArgument"] = string
    elif mode:
        c["mode"] = mode
    return c


def canvas(oid, name, order, children, comps=(), scaler=None):
    return {"id": oid, "name": name, "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": order},
        scaler or {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720],
                   "matchWidthOrHeight": 0.5}] + list(comps), "children": children}


def column_rect(i, x=60, top=-250, width=340, height=56, gap=14):
    return rect((0, 1), (0, 1), (0, 1), (width, height), (x, top - i * (height + gap)))


def language_buttons(host):
    out = []
    for i, (lang, text) in enumerate(LANGUAGES):
        out.append({"name": "Lang" + lang, "components": [
            rect((1, 1), (1, 1), (1, 1), (120, 30), (-16 - (2 - i % 3) * 126, -12 - (i // 3) * 34)),
            {"type": "Image", "color": [0.1, 0.1, 0.12, 0.7]},
            {"type": "Button", "onClick": {"calls": [call(host, "Lang", "SetLanguage", lang)]}}],
            "children": [label(None, 16, text=text)]})
    return out


def screens_of(table):
    """The screens whose templates exist, as instances under a host's container (hidden)."""
    out, buttons = [], []
    for name, key in table:
        if not os.path.exists(os.path.join(TEMPLATES, "Screens", name + ".json")):
            print("note: no template Screens/%s.json yet; its button is left out" % name)
            continue
        out.append({"template": "Screens/" + name, "id": "screen" + name, "name": name, "active": False})
        buttons.append((name, key))
    return out, buttons


def loading_indicator(oid, active, r=None):
    """A small "Loading" note, in the lower right unless told; it never covers buttons."""
    return {"id": oid, "name": "Loading", "active": active, "components": [
        r or rect((1, 0), (1, 0), (1, 0), (260, 48), (-24, 24)), {"type": "Image", "color": [0, 0, 0, 0.6],
                                                           "raycastTarget": False},
        {"type": "ScreenPanel"}], "children": [label("загрузка", 22, color=ACCENT)]}


# ---------------------------------------------------------------- templates

def fade_template():
    """Full-screen black overlay: clears as a scene opens, goes black when "Out" is set."""
    alpha = lambda a, b: {"property": "float", "name": "alpha", "from": [a, 0, 0], "to": [b, 0, 0]}
    return {"_note": "made by tools/shellscenes/make_shell_scenes.py", "id": "fadeCanvas", "name": "FadeCanvas",
            "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 1000}],
            "children": [{"name": "Fade", "components": [
                fill(), {"type": "Image", "color": [0, 0, 0, 1]},
                {"type": "Animator", "controller": {
                    "name": "Fade", "defaultState": "In",
                    "states": [{"name": "In", "duration": 0.6, "tracks": [alpha(1, 0)]},
                               {"name": "Clear", "duration": 0.1, "tracks": [alpha(0, 0)]},
                               {"name": "Out", "duration": 0.5, "tracks": [alpha(0, 1)]}],
                    "transitions": [{"from": "In", "to": "Clear", "duration": 0},
                                    {"from": "*", "to": "Out", "duration": 0,
                                     "conditions": [{"parameter": "Out"}]}]}},
                {"type": "Fade"}]}]}


def pause_template():
    """The pause menu of a map. The map's instance sets PauseMenu.inGameUI to its driving interface."""
    screens, screen_buttons = screens_of(PAUSE_SCREENS)
    entries = [("Resume", "продолжить", [call("pause", "PauseMenu", "Resume")]),
               ("Restart", "перезапуск", [call("pause", "PauseMenu", "RestartScene")])]
    entries += [(n, k, [call("pause", "MenuScreens", "Open", n)]) for n, k in screen_buttons]
    entries += [("ToMenu", "вменю", [call("toMenu", "Scenes", "NextScene")]),
                ("Quit", "выход", [call("pause", "PauseMenu", "ExitGame")])]
    buttons = []
    for i, (name, key, calls) in enumerate(entries):
        b = button(name, key, calls, column_rect(i, x=40, top=-110, width=320))
        if name == "ToMenu":
            b["id"] = "toMenu"
            b["components"].append({"type": "Scenes", "_sceneNumber": scene_number("Menu"), "waitTimer": 3,
                                    "nextSceneIsMenu": True})
        buttons.append(b)
    home = {"id": "pauseHome", "name": "PauseHome", "components": [fill()], "children": [
        label("пауза", 40, "UpperLeft", ACCENT, "Title", rect((0, 1), (0, 1), (0, 1), (600, 60), (40, -30)))] + buttons +
        [{"id": "pauseMap", "name": "PauseMap", "components": [
            rect((0, 0), (1, 1), (0, 0), (-420, -140), (400, 40)), {"type": "Image", "color": [0, 0, 0, 0.35]},
            # a marker per vehicle while the menu shows, over the city drawn from above; the scale
            # fits that picture into the area
            {"type": "PauseMap", "picture": True}]}]}
    panel = {"id": "pausePanel", "name": "PausePanel", "active": False, "components": [
        fill(), {"type": "Image", "color": PANEL}, {"type": "ScreenPanel"}],
        "children": [home, {"id": "pauseScreens", "name": "Screens", "components": [fill()], "children": screens}]}
    # Top right, in the row of the driving screen's buttons (left of the livery button, over the route
    # menu's): the top middle holds the lamps of the vehicle under control.
    pause_button = {"name": "PauseButton", "components": [
        rect((1, 1), (1, 1), (1, 1), (160, 30), (-316, -12)), {"type": "Image", "color": [0.1, 0.1, 0.12, 0.7]},
        {"type": "OnScreenButton", "buttonName": "Pause"}], "children": [label("пауза", 16)]}
    # A map's lower right holds its pedals and buttons: the note stands under the lamps at the top,
    # and under the pause menu, which covers it with the rest of the map.
    map_loading = loading_indicator("mapLoading", True, rect((0.5, 1), (0.5, 1), (0.5, 1), (260, 48), (0, -200)))
    doc = canvas("pause", "PauseMenu", 50, [pause_button, map_loading, panel], [
        {"type": "PauseMenu", "pauseMenuUI": {"ref": "pausePanel"}, "loading": {"ref": "mapLoading"},
         "pauseMap": {"ref": "pauseMap"}},
        {"type": "MenuScreens", "container": {"ref": "pauseScreens"}, "home": {"ref": "pauseHome"}},
        # play time is time in a map; it stands still while paused (game time does)
        {"type": "GameTimeStat"}], scaler=cg.driving_scaler())
    doc["_note"] = "made by tools/shellscenes/make_shell_scenes.py; every map instantiates it"
    return doc


def save_screen_template():
    """The save window of a map (a pause-menu screen): a name to save under, the map's saves, load,
    delete after a question. Each map's instance of the pause menu sets SaveLoadManager.mapName."""
    def row(name, key, method, r, oid=None, target="saves"):
        return button(name, key, [call(target, "SaveLoadManager", method)], r, size=20, oid=oid)
    field = {"id": "saveName", "name": "Name", "components": [
        rect((0, 1), (0, 1), (0, 1), (380, 44), (24, -80)), {"type": "Image", "color": [0.16, 0.19, 0.26, 1]},
        {"type": "InputField", "textComponent": {"ref": "saveNameText"}, "placeholder": {"ref": "saveNameHint"},
         "characterLimit": 64}],
        "children": [
            {"id": "saveNameText", "name": "Text", "components": [
                rect((0, 0), (1, 1), size=(-20, 0)),
                {"type": "Text", "fontSize": 20, "color": [1, 1, 1, 1], "alignment": "MiddleLeft"}]},
            label("имясохранения", 20, "MiddleLeft", (1, 1, 1, 0.45), "Hint", rect((0, 0), (1, 1), size=(-20, 0)))]}
    field["children"][1]["id"] = "saveNameHint"
    dropdown = {"id": "saveList", "name": "List", "components": [
        rect((0, 1), (0, 1), (0, 1), (380, 44), (24, -150)), {"type": "Image", "color": [0.16, 0.19, 0.26, 1]},
        {"type": "Dropdown", "captionText": {"ref": "saveListCaption"}, "itemHeight": 40,
         "listColor": [0.12, 0.16, 0.24, 1], "itemColor": [0.12, 0.16, 0.24, 1],
         "itemHighlightColor": [0.3, 0.38, 0.52, 1]}],
        "children": [{"id": "saveListCaption", "name": "Caption", "components": [
            rect((0, 0), (1, 1), size=(-24, 0)),
            {"type": "Text", "fontSize": 20, "color": [1, 1, 1, 1], "alignment": "MiddleLeft"}]}]}
    warn = {"id": "saveWarn", "name": "DeleteWarning", "active": False, "components": [
        rect((0.5, 0.5), (0.5, 0.5), size=(520, 200)), {"type": "Image", "color": [0.1, 0.05, 0.05, 0.97]}],
        "children": [
            {"id": "saveWarnText", "name": "Question", "components": [
                rect((0, 1), (1, 1), (0.5, 1), (-32, 100), (0, -16)),
                {"type": "Text", "fontSize": 20, "color": [1, 1, 1, 1], "alignment": "UpperCenter"}]},
            row("Delete", "кнопкаудалить", "ConfirmDeleteSave", rect((0, 0), (0, 0), (0, 0), (220, 48), (24, 20))),
            row("Cancel", "кнопкаотмена", "InitializeSaveSystem", rect((1, 0), (1, 0), (1, 0), (220, 48), (-24, 20)))]}
    window = {"id": "saveWindow", "name": "Window", "components": [
        rect((0.5, 0.5), (0.5, 0.5), size=(640, 420)), {"type": "Image", "color": PANEL},
        {"type": "WindowsUI"}],
        "children": [
            label("сохранения", 30, "UpperLeft", ACCENT, "Title", rect((0, 1), (1, 1), (0.5, 1), (-48, 44), (0, -16))),
            field, row("Save", "сохранить", "Save", rect((1, 1), (1, 1), (1, 1), (200, 44), (-24, -80))),
            dropdown, row("Load", "загрузить", "Load", rect((1, 1), (1, 1), (1, 1), (200, 44), (-24, -150)),
                          oid="saveLoad"),
            row("Delete", "кнопкаудалить", "DeleteSave", rect((1, 1), (1, 1), (1, 1), (200, 44), (-24, -206))),
            {"id": "saveMessage", "name": "Message", "components": [
                rect((0, 0), (1, 0), (0.5, 0), (-48, 110), (0, 84)),
                {"type": "Text", "fontSize": 18, "color": [1, 1, 1, 0.9], "alignment": "UpperLeft"}]},
            button("Close", "закрыть", [call("saves", "ScreenPanel", "Close")],
                   rect((1, 0), (1, 0), (1, 0), (200, 48), (-24, 20)), size=20),
            warn]}
    return {"_note": "made by tools/shellscenes/make_shell_scenes.py", "id": "saves", "name": "Saves",
            "components": [fill(), {"type": "ScreenPanel"},
                           {"type": "SaveLoadManager", "inputField": {"ref": "saveName", "component": "InputField"},
                            "dropdown": {"ref": "saveList", "component": "Dropdown"},
                            "loadButton": {"ref": "saveLoad", "component": "Button"}, "warnWindow": {"ref": "saveWarn"},
                            "warnText": {"ref": "saveWarnText", "component": "Text"},
                            "message": {"ref": "saveMessage", "component": "Text"}}],
            "children": [window]}


def stats_screen_template():
    """The statistics screen of the main menu: one scrolled text, filled each time it opens."""
    models = [{"trollName": m, "trollTemplate": m, "enabled": True} for m in MODELS]
    view = {"id": "statsView", "name": "View", "components": [
        rect((0, 0), (1, 1), (0.5, 1), (-80, -170), (0, -80)), {"type": "Image", "color": [0, 0, 0, 0.25]},
        {"type": "ScrollRect", "content": {"ref": "statsContent"}, "horizontal": False}],
        "children": [{"id": "statsContent", "name": "Content", "components": [
            rect((0, 1), (1, 1), (0.5, 1), (0, 400), (0, 0))], "children": [
            {"id": "statsText", "name": "Text", "components": [
                rect((0, 0), (1, 1), size=(-24, -8)),
                {"type": "Text", "fontSize": 22, "color": [0.94, 0.95, 0.98, 1], "alignment": "UpperLeft"}]}]}]}
    return {"_note": "made by tools/shellscenes/make_shell_scenes.py", "id": "stats", "name": "Stats",
            "components": [fill(), {"type": "ScreenPanel"}, {"type": "Image", "color": PANEL},
                           {"type": "Stats", "text": {"ref": "statsText", "component": "Text"},
                            "trolleybusProperties": models,
                            "contentRect": {"ref": "statsContent", "component": "RectTransform"},
                            "scrollRect": {"ref": "statsView", "component": "ScrollRect"}}],
            "children": [
                label("статистика", 34, "UpperLeft", ACCENT, "Title", rect((0, 1), (1, 1), (0.5, 1), (-80, 50), (0, -20))),
                view,
                button("Close", "назад", [call("stats", "ScreenPanel", "Close")],
                       rect((1, 0), (1, 0), (1, 0), (240, 56), (-40, 24)))]}


# ---------------------------------------------------------------- scenes

def camera(name, pos, euler, color=(0.1, 0.12, 0.18)):
    return {"name": name, "tag": "MainCamera", "position": list(pos), "rotation": {"euler": list(euler)},
            "components": [{"type": "Camera", "fieldOfView": 55, "farClipPlane": 2000, "clearFlags": "Skybox",
                            "backgroundColor": list(color)}, {"type": "AudioListener"}]}


def sky():
    return [{"name": "Sun", "rotation": {"euler": [50, -30, 0]}, "components": [{"type": "Light", "intensity": 1.1}]},
            {"name": "Sky", "components": [{"type": "Skybox", "topColor": [0.2, 0.32, 0.6],
                                            "horizonColor": [0.85, 0.62, 0.42]}, {"type": "SceneLighting"}]}]


def services():
    return [{"template": "GameServices", "id": "services"}, {"template": "Fade", "id": "fade"}]


def start_scene():
    menu = scene_number("Menu")
    start_screen = {"id": "startScreen", "name": "StartScreen", "components": [fill(), {"type": "ScreenPanel"}],
                    "children": [
                        label("названиеигры", 64, "MiddleCenter", (1, 1, 1, 1), "Title",
                              rect((0.5, 0.62), (0.5, 0.62), size=(1000, 110))),
                        button("Continue", "продолжить", [call("continue", "Scenes", "NextScene")],
                               rect((0.5, 0.3), (0.5, 0.3), size=(360, 64)), oid="continue",
                               extra=[{"type": "Scenes", "_sceneNumber": menu, "waitTimer": 0.6}])]}
    import_message = {"id": "importMessage", "name": "ImportMessage", "active": False, "components": [
        rect((0.5, 0.5), (0.5, 0.5), size=(720, 260)), {"type": "Image", "color": PANEL}, {"type": "ScreenPanel"}],
        "children": [
            label(None, 30, "MiddleCenter", (1, 1, 1, 1), "Message", rect((0, 1), (1, 1), (0.5, 1), (-40, 120), (0, -20))),
            button("Continue", "продолжить", [call("importContinue", "Scenes", "NextScene")],
                   rect((0.5, 0), (0.5, 0), (0.5, 0), (320, 60), (0, 28)), oid="importContinue",
                   extra=[{"type": "Scenes", "_sceneNumber": menu, "waitTimer": 0.6}])]}
    ui = canvas("ui", "StartUI", 10, [start_screen, import_message], [{"type": "Lang"}])
    startup = {"name": "Startup", "components": [
        {"type": "FirstStart"},
        {"type": "StartupManager", "introObject": {"ref": "startScreen"},
         "importMessageObject": {"ref": "importMessage"}, "camera": {"ref": "camera"}, "clip": "video/intro.ogv"}]}
    cam = camera("Camera", (0, 30, 60), (12, 180, 0))
    cam["id"] = "camera"
    objs = sky() + [cam, ui, startup] + services()
    return {"scene": "Start", "objects": objs}


# The version's own text: a new one shows the window once more. Each language's text is the tables'
# "списокизменений" (keep them in step with this).
CHANGELOG = """0.1
- The city NSK: trolleybus routes under the wires, stops with passengers, trams and traffic lights
- Thirteen trolleybus models, their liveries, the livery library and the depot
- The pause menu with the city map, saves, settings and statistics"""


def slideshow():
    """The menu's background: pictures of the maps (made by tools/introclip --stills) under a dark
    veil, changing every few seconds behind a short fade."""
    alpha = lambda a, b: {"property": "float", "name": "alpha", "from": [a, 0, 0], "to": [b, 0, 0]}
    pictures = [{"name": "Fon%d" % i, "components": [fill(), {"type": "Image", "sprite": "menu/fon%d.png" % i,
                                                               "raycastTarget": False}]} for i in (1, 2, 3)]
    return [{"id": "fons", "name": "Backgrounds", "components": [
                fill(), {"type": "MenuFonImages", "perehod": {"ref": "perehod"}, "speed": {"ref": "fonSpeed"},
                         "speedLabel": {"ref": "fonSpeedLabel"}}], "children": pictures},
            {"name": "Veil", "components": [fill(), {"type": "Image", "color": [0.02, 0.03, 0.06, 0.35],
                                                     "raycastTarget": False}]},
            {"id": "perehod", "name": "Perehod", "components": [
                fill(), {"type": "Image", "color": [0, 0, 0, 0], "raycastTarget": False},
                {"type": "Animator", "controller": {
                    "name": "Perehod", "defaultState": "Clear",
                    "states": [{"name": "Clear", "duration": 0.1, "tracks": [alpha(0, 0)]},
                               {"name": "Cover", "duration": 0.9, "tracks": [alpha(0, 1)]},
                               {"name": "Uncover", "duration": 0.9, "tracks": [alpha(1, 0)]}],
                    "transitions": [{"from": "*", "to": "Cover", "duration": 0, "conditions": [{"parameter": "Out"}]},
                                    {"from": "Cover", "to": "Uncover", "duration": 0,
                                     "conditions": [{"parameter": "In"}]}]}}]}]


def slider(oid, name, r, lo, hi, value, whole=True):
    return {"id": oid, "name": name, "components": [
        r, {"type": "Image", "color": [0.08, 0.08, 0.1, 0.7]},
        {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value, "wholeNumbers": whole,
         "fillRect": {"ref": oid + "Fill"}, "handleRect": {"ref": oid + "Handle"}}],
        "children": [
            {"id": oid + "Fill", "name": "Fill", "components": [
                rect((0, 0), (0, 1), size=(0, 0)), {"type": "Image", "color": [0.85, 0.55, 0.1, 0.8],
                                                    "raycastTarget": False}]},
            {"id": oid + "Handle", "name": "Handle", "components": [
                rect((0, 0), (0, 1), size=(14, 6)), {"type": "Image", "color": [1, 1, 1, 0.95],
                                                     "raycastTarget": False}]}]}


def menu_extras():
    """Build label, background speed, the changelog window and the notice for unsuitable machines."""
    version = {"name": "Version", "components": [
        rect((1, 0), (1, 0), (1, 0), (420, 28), (-16, 10)),
        {"type": "Text", "fontSize": 14, "color": [1, 1, 1, 0.7], "alignment": "LowerRight"},
        {"type": "MenuGameVersion", "type": "Alpha"}]}
    version["components"][2] = {"type": "MenuGameVersion"}
    speed = [slider("fonSpeed", "FonSpeed", rect((0, 0), (0, 0), (0, 0), (220, 20), (60, 20)), 3, 30, 8),
             {"id": "fonSpeedLabel", "name": "FonSpeedLabel", "components": [
                 rect((0, 0), (0, 0), (0, 0), (420, 24), (60, 44)),
                 {"type": "Text", "fontSize": 14, "color": [1, 1, 1, 0.8], "alignment": "LowerLeft"}]}]
    changelog = {"id": "changelog", "name": "Changelog", "components": [
        rect((0.5, 0.5), (0.5, 0.5), size=(640, 400)), {"type": "Image", "color": [0.05, 0.07, 0.11, 0.97]},
        {"type": "ScreenPanel"},
        {"type": "Changelog", "text": {"ref": "changelogText"}, "contentRect": {"ref": "changelogContent"},
         "scrollRect": {"ref": "changelogScroll"}, "changelog": CHANGELOG,
         "countdownSlider": {"ref": "changelogCountdown"}, "daysText": {"ref": "changelogDays"}}],
        "children": [
            label("чтонового", 28, "UpperLeft", ACCENT, "Title", rect((0, 1), (0, 1), (0, 1), (600, 40), (24, -18))),
            {"id": "changelogScroll", "name": "Scroll", "components": [
                rect((0, 0), (1, 1), (0.5, 0.5), (-48, -170), (0, 10)), {"type": "Image", "color": [0, 0, 0, 0.25]},
                {"type": "RectMask"},
                {"type": "ScrollRect", "content": {"ref": "changelogContent"}, "horizontal": False}],
             "children": [{"id": "changelogContent", "name": "Content", "components": [
                 rect((0, 1), (1, 1), (0.5, 1), (0, 200), (0, 0))], "children": [
                 {"id": "changelogText", "name": "Text", "components": [
                     rect((0, 0), (1, 1), size=(-16, -8)),
                     {"type": "Text", "fontSize": 17, "color": [0.92, 0.94, 0.97, 1], "alignment": "UpperLeft"}]}]}]},
            label("следующееобновление", 15, "LowerLeft", (1, 1, 1, 0.8), "CountdownTitle",
                  rect((0, 0), (0, 0), (0, 0), (300, 22), (24, 60))),
            slider("changelogCountdown", "Countdown", rect((0, 0), (0, 0), (0, 0), (300, 14), (24, 38)), 0, 1, 0, whole=False),
            {"id": "changelogDays", "name": "Days", "components": [
                rect((0, 0), (0, 0), (0, 0), (420, 22), (24, 6)),
                {"type": "Text", "fontSize": 15, "color": [1, 1, 1, 0.9], "alignment": "LowerLeft"}]},
            button("Close", "закрыть", [{"target": {"ref": "changelog"}, "component": "SceneObject",
                                         "method": "SetActive", "mode": "Bool", "boolArgument": False}],
                   rect((1, 0), (1, 0), (1, 0), (160, 48), (-24, 20)))]}
    changelog["components"][3]["countdownSlider"] = {"ref": "changelogCountdown"}
    notice = {"id": "deviceNotice", "name": "DeviceNotice", "active": False, "components": [
        rect((0.5, 1), (0.5, 1), (0.5, 1), (760, 110), (0, -20)), {"type": "Image", "color": [0.45, 0.12, 0.08, 0.95]},
        {"type": "ScreenPanel"}],
        "children": [label("устройствонеподходит", 18, "MiddleLeft", (1, 1, 1, 1), "Text",
                           rect((0, 0), (1, 1), size=(-200, -20), pos=(-80, 0))),
                     button("Close", "закрыть", [{"target": {"ref": "deviceNotice"}, "component": "SceneObject",
                                                  "method": "SetActive", "mode": "Bool", "boolArgument": False}],
                            rect((1, 0.5), (1, 0.5), (1, 0.5), (150, 48), (-16, 0)))]}
    informer = {"name": "DeviceCheck", "components": [{"type": "UncompatibleDeviceInformer",
                                                        "informWindow": {"ref": "deviceNotice"}}]}
    # The windows a start opens come one after the other, and step aside while a screen is open.
    queue = {"name": "WindowQueue", "components": [
        {"type": "WindowQueue", "windows": [{"ref": "changelog"}, {"ref": "deviceNotice"}]}]}
    return [version] + speed, [changelog, notice, informer, queue]


def menu_scene():
    screens, screen_buttons = screens_of(MENU_SCREENS)
    names = scene_list()
    rows = [{"mapName": key, "description": desc, "mapAvailable": scene in names,
             "sceneNumber": names.index(scene) if scene in names else -1} for scene, key, desc in MAPS]
    chooser = {"id": "mapChooser", "name": "MapChooser", "components": [
        rect((1, 0.5), (1, 0.5), (1, 0.5), (560, 420), (-60, -30)), {"type": "Image", "color": PANEL},
        {"type": "SingleMapDescription", "properties": rows, "text": {"ref": "mapDescription"},
         "dropdown": {"ref": "mapList"}, "selectMapButton": {"ref": "startMap"},
         "LoadindIndicator": {"ref": "menuLoading"}, "waitTimer": 1.5}],
        "children": [
            label("выборкарты", 28, "UpperLeft", ACCENT, "Title", rect((0, 1), (0, 1), (0, 1), (500, 40), (24, -20))),
            {"id": "mapList", "name": "MapList", "components": [
                rect((0, 1), (0, 1), (0, 1), (512, 48), (24, -74)), {"type": "Image", "color": BUTTON},
                {"type": "Dropdown", "captionText": {"ref": "mapCaption"}, "itemHeight": 44,
                 "listColor": [0.12, 0.16, 0.24, 1], "itemColor": [0.12, 0.16, 0.24, 1],
                 "itemHighlightColor": [0.3, 0.38, 0.52, 1]}],
             "children": [{"id": "mapCaption", "name": "Caption", "components": [
                 rect((0, 0), (1, 1), size=(-24, 0)), {"type": "Text", "fontSize": 22, "color": [1, 1, 1, 1],
                                                       "alignment": "MiddleLeft"}]}]},
            {"id": "mapDescription", "name": "Description", "components": [
                rect((0, 1), (0, 1), (0, 1), (512, 200), (24, -140)),
                {"type": "Text", "fontSize": 18, "color": [0.9, 0.92, 0.95, 1], "alignment": "UpperLeft"}]},
            button("StartMap", "начать", [call("mapChooser", "SingleMapDescription", "SelectMap")],
                   rect((0.5, 0), (0.5, 0), (0.5, 0), (300, 60), (0, 24)), color=[0.2, 0.45, 0.25, 0.95],
                   oid="startMap")]}
    entries = [(n, k, [call("menu", "MenuScreens", "Open", n)]) for n, k in screen_buttons]
    entries += [("Depot", "депо", [call("toDepot", "Scenes", "NextScene")]),
                ("Quit", "выход", [call("quit", "ExitButton", "ExitGame")])]
    buttons = []
    for i, (name, key, calls) in enumerate(entries):
        b = button(name, key, calls, column_rect(i, top=-200))
        if name == "Depot":
            b["id"] = "toDepot"
            b["components"].append({"type": "Scenes", "_sceneNumber": scene_number("Depot"), "waitTimer": 0.6,
                                    "LoadindIndicator": {"ref": "menuLoading"}})
        if name == "Quit":
            b["id"] = "quit"
            b["components"].append({"type": "ExitButton"})
        buttons.append(b)
    corner, windows = menu_extras()
    # The background's speed and the build label belong to the menu itself: a screen opened over it
    # hides them with the menu's buttons instead of having them drawn over its own.
    home = {"id": "menuHome", "name": "Home", "components": [fill(), {"type": "ScreenPanel"}], "children": [
        label("названиеигры", 52, "UpperLeft", (1, 1, 1, 1), "Title",
              rect((0, 1), (0, 1), (0, 1), (900, 80), (60, -60)))] + buttons + [chooser] + corner}
    screen_box = {"id": "menuScreens", "name": "Screens", "components": [fill()], "children": screens}
    ui = canvas("menu", "Menu", 10, slideshow() + [home, screen_box] + language_buttons("menu") + windows +
                [loading_indicator("menuLoading", False)],
                [{"type": "Lang"}, {"type": "MenuScreens", "container": {"ref": "menuScreens"},
                                    "home": {"ref": "menuHome"}}])
    sky_objects = sky()
    sky_objects[1]["components"].append({"type": "RotateSkybox", "rotationSpeed": 1})
    objs = sky_objects + [camera("Camera", (0, 2, 0), (-8, 0, 0)), ui] + services()
    return {"scene": "Menu", "objects": objs}


def model_facts():
    """Length, width, top speed (km/h) and battery of every model, from the vehicle table."""
    path = os.path.join(ROOT, "content", "vehicles", "models.json")
    with open(path, encoding="utf-8") as f:
        text = "\n".join(line for line in f.read().split("\n") if not line.lstrip().startswith("//"))
    table = json.loads(text)
    defaults = table["defaults"]
    facts = {}
    for m in table["models"]:
        e = {**defaults, **m}
        facts[e["name"]] = {"length": e["length"], "width": e["width"], "height": e["height"],
                            "kmh": round(e["maxSpeed"] * 3.6), "battery": "battery" in e}
    return facts


def camera_band(rx, rz, y0, y1, segments=48):
    """The invisible surface the depot camera rides on: an upright elliptic band round the turntable
    (both faces, so a ray from inside finds it)."""
    verts, tris = [], []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        x, z = round(rx * math.sin(a), 3), round(rz * math.cos(a), 3)
        verts += [[x, y0, z], [x, y1, z]]
    for i in range(segments):
        a0, a1, b0, b1 = 2 * i, 2 * i + 1, 2 * ((i + 1) % segments), 2 * ((i + 1) % segments) + 1
        tris += [a0, b0, b1, a0, b1, a1, a0, b1, b0, a0, a1, b1]
    return {"type": "MeshCollider", "vertices": verts, "triangles": tris}


def depot_hall():
    """A lit hall: floor, three walls with windows high up, roof beams, lamps and the turntable."""
    def box(name, size, pos, color, collider=False, shadows=True):
        comps = [{"type": "MeshFilter", "mesh": {"primitive": "Box", "size": list(size)}},
                 {"type": "MeshRenderer", "materials": [{"color": list(color), "glossiness": 0.2}]}]
        if not shadows:
            comps[1]["castShadows"] = False
        if collider:
            comps.insert(0, {"type": "BoxCollider", "size": list(size)})
        return {"name": name, "position": list(pos), "components": comps}
    wall = (0.62, 0.58, 0.5)
    objs = [box("Floor", (60, 1, 60), (0, -0.5, 0), (0.36, 0.37, 0.38), collider=True),
            box("BackWall", (60, 12, 0.6), (0, 6, 30), wall), box("LeftWall", (0.6, 12, 60), (30, 6, 0), wall),
            box("RightWall", (0.6, 12, 60), (-30, 6, 0), wall), box("FrontWall", (60, 12, 0.6), (0, 6, -30), wall),
            {"name": "Turntable", "position": [0, 0.06, 0], "components": [
                {"type": "MeshFilter", "mesh": {"primitive": "Cylinder", "radius": 9, "height": 0.12, "segments": 48}},
                {"type": "MeshRenderer", "materials": [{"color": [0.22, 0.22, 0.24], "glossiness": 0.5}]}]},
            # the yellow edge shows round the disc, below its top
            {"name": "TurntableRing", "position": [0, 0.04, 0], "components": [
                {"type": "MeshFilter", "mesh": {"primitive": "Cylinder", "radius": 9.3, "height": 0.08, "segments": 48}},
                {"type": "MeshRenderer", "materials": [{"color": [0.85, 0.6, 0.12]}]}]}]
    for i, x in enumerate((-20, -10, 0, 10, 20)):
        objs.append(box("Beam%d" % i, (0.4, 0.6, 60), (x, 11.5, 0), (0.3, 0.3, 0.32)))
    for i, x in enumerate((-24, 24)):
        objs.append(box("Stripe%d" % i, (0.2, 0.02, 50), (x / 2, 0.01, 0), (0.85, 0.75, 0.2), shadows=False))
    # hall lamps, warm, over the turntable
    for i, (x, z) in enumerate(((-8, -8), (8, -8), (-8, 8), (8, 8))):
        objs.append({"name": "Lamp%d" % i, "position": [x, 9, z], "components": [
            {"type": "Light", "lightType": "Point", "range": 22, "intensity": 1.2, "color": [1, 0.92, 0.8]}]})
    return objs


def depot_scene():
    facts = model_facts()
    rows = []
    for model in MODELS:
        f = facts[model]
        rows.append({"trollName": model, "trollTemplate": model, "offset": [0, 1.0, 0],
                     "size": [f["width"], f["height"], f["length"]], "maxSpeed": f["kmh"],
                     "AX": "есть" if f["battery"] else "нет"})
    repaint_rows = [{"trollName": m, "folderName": m, "canBeRepainted": True} for m in MODELS]
    depo = {"id": "depo", "name": "Depo", "components": [
        {"type": "Depo", "trollDepoInfo": rows, "text": {"ref": "depoFacts"},
         "speedSlider": {"ref": "depoSpeed"}, "repaintsDropdown": {"ref": "depoLiveries"},
         "targetCollider": {"ref": "cameraBand", "component": "MeshCollider"},
         "cameraTransform": {"ref": "depotCamera"}, "cameraPivot": {"ref": "cameraPivot"},
         "repaints": {"ref": "repaintRows", "component": "Repaints"}, "loadingAnim": {"ref": "depotLoading"},
         "music": {"ref": "depotMusic", "component": "AudioSource"}}]}
    band = {"id": "cameraBand", "name": "CameraBand", "components": [camera_band(13, 16, 2.0, 5.0)]}
    pivot = {"id": "cameraPivot", "name": "CameraPivot", "position": [0, 3.2, 0]}
    cam = camera("Camera", (0, 3.2, -16), (0, 0, 0), (0.12, 0.12, 0.14))
    cam["id"] = "depotCamera"
    music = {"id": "depotMusic", "name": "Music", "components": [
        {"type": "AudioSource", "clip": "sounds/depot_music.wav", "loop": True, "playOnAwake": True, "volume": 0.6},
        {"type": "TrollVolume", "volumeType": "DepoMusic"}]}
    # only its rows are read: which models take liveries and where they are
    rows_holder = {"id": "repaintRows", "name": "RepaintRows", "active": False, "components": [
        {"type": "Repaints", "repaintProperties": repaint_rows}]}
    back = button("Back", "назад", [call("back", "Scenes", "NextScene")],
                  rect((0, 1), (0, 1), (0, 1), (220, 52), (24, -24)), oid="back",
                  extra=[{"type": "Scenes", "_sceneNumber": scene_number("Menu"), "waitTimer": 0.6,
                          "nextSceneIsMenu": True}])
    title = label("депо", 36, "UpperCenter", ACCENT, "Title", rect((0.5, 1), (0.5, 1), (0.5, 1), (600, 50), (0, -24)))
    facts_panel = {"name": "Facts", "components": [
        rect((0, 0), (0, 0), (0, 0), (460, 300), (24, 24)), {"type": "Image", "color": PANEL}],
        "children": [
            {"id": "depoFacts", "name": "Text", "components": [
                rect((0, 1), (1, 1), (0.5, 1), (-32, 120), (0, -14)),
                {"type": "Text", "fontSize": 20, "color": [1, 1, 1, 1], "alignment": "UpperLeft"}]},
            label("скоростькамеры", 16, "MiddleLeft", (0.85, 0.87, 0.9, 1), "SpeedLabel",
                  rect((0, 1), (0, 1), (0, 1), (300, 24), (16, -142))),
            slider("depoSpeed", "Speed", rect((0, 1), (0, 1), (0, 1), (420, 22), (16, -170)), 1, 20, 5),
            {"id": "depoLiveries", "name": "Liveries", "components": [
                rect((0, 1), (0, 1), (0, 1), (300, 44), (16, -206)), {"type": "Image", "color": BUTTON},
                {"type": "Dropdown", "captionText": {"ref": "depoLiveriesCaption"}, "itemHeight": 36,
                 "listColor": [0.12, 0.16, 0.24, 1], "itemColor": [0.12, 0.16, 0.24, 1],
                 "itemHighlightColor": [0.3, 0.38, 0.52, 1]}],
             "children": [{"id": "depoLiveriesCaption", "name": "Caption", "components": [
                 rect((0, 0), (1, 1), size=(-24, 0)), {"type": "Text", "fontSize": 20, "color": [1, 1, 1, 1],
                                                       "alignment": "MiddleLeft"}]}]},
            button("Music", "музыка", [call("depo", "Depo", "OnOffMusic")],
                   rect((0, 1), (0, 1), (0, 1), (120, 44), (324, -206)), size=18)]}
    def step(name, text_, value, x):
        c = call("depo", "Depo", "Switch", mode="Int")
        c["intArgument"] = value
        return {"name": name, "components": [
            rect((0.5, 0), (0.5, 0), (0.5, 0), (90, 64), (x, 24)), {"type": "Image", "color": BUTTON},
            {"type": "Button", "onClick": {"calls": [c]}}], "children": [label(None, 34, text=text_)]}
    ui = canvas("ui", "DepotUI", 10, [{"id": "depotHome", "name": "DepotHome", "components": [
        fill(), {"type": "ScreenPanel"}], "children": [back, title, facts_panel, step("Previous", "◀", -1, -70),
                                                      step("Next", "▶", 1, 70),
                                                      loading_indicator("depotLoading", True)]}], [{"type": "Lang"}])
    sun = sky()
    sun[0]["components"][0]["intensity"] = 0.7
    objs = sun + depot_hall() + [band, pivot, cam, music, rows_holder, depo, ui] + services()
    return {"scene": "Depot", "objects": objs}


def main():
    note = "made by tools/shellscenes/make_shell_scenes.py; edit that, not this file"
    outputs = [(os.path.join(TEMPLATES, "Fade.json"), fade_template()),
               (os.path.join(TEMPLATES, "Screens", "Saves.json"), save_screen_template()),
               (os.path.join(TEMPLATES, "Screens", "Stats.json"), stats_screen_template()),
               (os.path.join(TEMPLATES, "PauseMenu.json"), pause_template())]
    for doc in (start_scene(), menu_scene(), depot_scene()):
        outputs.append((os.path.join(SCENES, doc["scene"] + ".json"), {"_note": note, **doc}))
    cg.finish("make_shell_scenes.py", [(path, cg.json_text(doc)) for path, doc in outputs])


if __name__ == "__main__":
    main()
