"""Writes the settings panel: content/templates/Screens/Settings.json (the screen the main menu and
the pause menu open, see game/shell/MenuScreens.h), content/templates/SettingsVolumeRow.json (one generated volume row) and
content/scenes/SettingsMenu.json (the panel on its own, to try it and to test it).

Run it after changing the layout: python3 tools/settingspanel/make_settings_panel.py (--check: only
tell whether the files in the tree are what it writes; a test runs that).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contentgen"))
import contentgen as cg  # noqa: E402
from contentgen import rect, stretch, top_left  # noqa: E402

ROOT = cg.ROOT
PANEL_OUT = os.path.join(cg.TEMPLATES, "Screens", "Settings.json")
ROW_OUT = os.path.join(cg.TEMPLATES, "SettingsVolumeRow.json")
SCENE_OUT = os.path.join(cg.SCENES, "SettingsMenu.json")

WHITE = [1, 1, 1, 1]
PANEL = [0.07, 0.08, 0.1, 0.94]
WIDGET = [0.22, 0.24, 0.28, 1]
ACCENT = [0.35, 0.62, 0.9, 1]



def vehicle_models():
    """Every vehicle template (the ones with a trolleybus controller), each with its own engine volume."""
    folder = os.path.join(ROOT, "content", "templates")
    out = []
    for f in sorted(os.listdir(folder)):
        if f.endswith(".json") and '"type": "Trolleybus"' in open(os.path.join(folder, f), encoding="utf-8").read():
            out.append(f[:-5])
    return out


MODELS = vehicle_models()
# Channel name, label key, default volume.
CHANNELS = [("Doors", "громкостьдверей", 1), ("Horn", "громкостьсигнала", 1),
            ("Interface", "громкостьинтерфейса", 1), ("Switch", "громкостьстрелок", 1),
            ("Compressor", "громкостькомпрессора", 1), ("DepoMusic", "громкостьмузыки", 1),
            ("Environment", "громкостьокружения", 1)]
# Settings key, label key, default.
TOGGLES = [("Mirrors", "зеркала", True), ("AutoBotSwitch", "автопереключениеии", False),
           ("DisableTrollCollisions", "безстолкновений", False), ("EnableFPS", "показыватьfps", False),
           ("FreeRide", "свободнаяезда", False), ("Markers", "маркеры", True),
           ("MigayshiyZeleniy", "мигающийзелёный", False),
           ("PassengersSelectFirstDoors", "пассажирывпередниедвери", False),
           ("ApplyRandomRepaints", "случайныеперекраски", False), ("UseJoy", "геймпад", False)]
# Keyboard action, label key.
ACTIONS = [("Throttle", "клавишаход"), ("Reverse", "клавишаназад"), ("SteerLeft", "клавишавлево"),
           ("SteerRight", "клавишавправо"), ("Brake", "клавишатормоз"),
           ("EmergencyBrake", "клавишаэкстренныйтормоз"), ("Poles", "клавишаштанги"),
           ("Doors", "клавишадвери"), ("View", "клавишавид"), ("Driver", "клавишарежим"),
           ("Horn", "клавишасигнал"), ("LeftBlinker", "клавишалевыйповорот"),
           ("RightBlinker", "клавишаправыйповорот"), ("Hazard", "клавишааварийка"),
           ("Towing", "клавишабуксировка"), ("Pause", "клавишапауза")]
SECTIONS = [("Volume", "громкость"), ("VegetationSection", "растительность"), ("Controls", "управлениеклавиши"),
            ("CameraSection", "камера"), ("Other", "прочее"), ("Graphics", "графика")]


def text(oid, name, placement, content="", size=18, align="MiddleLeft", key=None):
    comps = [placement, {"type": "Text", "text": content, "fontSize": size, "color": WHITE, "alignment": align}]
    if key:
        comps.append({"type": "LocalizedText", "entry": key})
    o = {"name": name, "components": comps}
    if oid:
        o["id"] = oid
    return o


def slider(oid, name, placement, lo, hi, value, whole):
    fill, handle = oid + "Fill", oid + "Handle"
    return {"id": oid, "name": name, "components": [
        placement,
        {"type": "Image", "color": WIDGET},
        {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value, "wholeNumbers": whole,
         "fillRect": {"ref": fill, "component": "RectTransform"},
         "handleRect": {"ref": handle, "component": "RectTransform"}}],
        "children": [
            {"id": fill, "name": "Fill", "components": [
                rect([0, 0], [0, 1], [0, 0.5], [0, 0], [0, 0]), {"type": "Image", "color": ACCENT, "raycastTarget": False}]},
            {"id": handle, "name": "Handle", "components": [
                rect([0, 0], [0, 1], [0.5, 0.5], [16, 8], [0, 0]), {"type": "Image", "color": WHITE, "raycastTarget": False}]}]}


def dropdown(oid, name, placement, keys):
    cap = oid + "Caption"
    return {"id": oid, "name": name, "components": [
        placement,
        {"type": "Image", "color": WIDGET},
        {"type": "Dropdown", "options": keys, "captionText": {"ref": cap, "component": "Text"},
         "itemHeight": 32, "listColor": [0.15, 0.16, 0.19, 1], "itemColor": WIDGET,
         "itemHighlightColor": ACCENT},
        {"type": "LocalizedDropdown", "entry": keys}],
        "children": [text(cap, "Caption", rect([0, 0], [1, 1], [0.5, 0.5], [-16, 0], [0, 0]), "", 18)]}


def toggle(oid, name, placement, label_key):
    check = oid + "Check"
    return {"id": oid, "name": name, "components": [
        placement,
        {"type": "Image", "color": [0, 0, 0, 0]},
        {"type": "Toggle", "isOn": False, "graphic": {"ref": check, "component": "Image"}}],
        "children": [
            {"name": "Box", "components": [rect([0, 0.5], [0, 0.5], [0, 0.5], [28, 28], [0, 0]),
                                           {"type": "Image", "color": WIDGET, "raycastTarget": False}]},
            {"id": check, "name": "Check", "components": [rect([0, 0.5], [0, 0.5], [0, 0.5], [18, 18], [5, 0]),
                                                          {"type": "Image", "color": ACCENT, "raycastTarget": False}]},
            text(None, "Label", rect([0, 0], [1, 1], [0, 0.5], [-40, 0], [40, 0]), "", 17, key=label_key)]}


def button(oid, name, placement, label_key=None, label="", label_id=None, calls=None, color=WIDGET):
    b = {"type": "Button"}
    if calls:
        b["onClick"] = {"calls": calls}
    lab = text(label_id, "Label", stretch(), label, 18, "MiddleCenter", key=label_key)
    o = {"name": name, "components": [placement, {"type": "Image", "color": color}, b], "children": [lab]}
    if oid:
        o["id"] = oid
    return o


def set_active(target, on):
    return {"target": {"ref": target}, "component": "SceneObject", "method": "SetActive", "mode": "Bool",
            "boolArgument": on}


def slider_row(prefix, y, lo, hi, value, whole, label_id):
    """A value label above a slider: the panel writes the label's text."""
    return [text(label_id, prefix + "Label", top_left(40, y, 700, 28), "", 18),
            slider(prefix, prefix + "Slider", top_left(40, y + 32, 700, 22), lo, hi, value, whole)]


def section_volume():
    # The rows scroll: there is one per vehicle model besides the other channels.
    return {"id": "Volume", "name": "Volume", "components": [
        stretch(), {"type": "Image", "color": [0, 0, 0, 0]},
        {"type": "ScrollRect", "content": {"ref": "volumeContent", "component": "RectTransform"},
         "viewport": {"ref": "volumeViewport", "component": "RectTransform"}, "horizontal": False}],
        "children": [{"id": "volumeViewport", "name": "Viewport", "components": [stretch(), {"type": "RectMask"}],
                      "children": [{"id": "volumeContent", "name": "VolumeContent", "components": [
                          rect([0, 1], [1, 1], [0.5, 1], [0, 0], [0, 0])]}]}]}


def section_vegetation():
    return {"id": "VegetationSection", "name": "VegetationSection", "components": [stretch()], "active": False,
            "children": [
                text(None, "VegetationLabel", top_left(40, 20, 500, 32), "", 20, key="уровеньрастительности"),
                dropdown("disableVegetation", "VegetationLevel", top_left(40, 60, 360, 40),
                         ["выкл", "низко", "средне", "высоко"])]}


def section_controls():
    kids = [text(None, "SteerTypeLabel", top_left(40, 10, 400, 30), "", 20, key="способуправления"),
            dropdown("MobileSteeringType", "SteerType", top_left(40, 44, 360, 40),
                     ["стрелкиуправления", "рульуправления", "наклонуправления"])]
    kids += slider_row("SteerAngle", 100, 90, 900, 180, True, "angleText")
    kids += slider_row("SteerSpeed", 170, 60, 1080, 360, True, "speedText")
    kids += slider_row("TiltSens", 240, 0.2, 3, 1, False, "tiltText")
    kids[-4]["components"][0]["sizeDelta"] = [330, 28]
    for i, (action, key) in enumerate(ACTIONS):
        col, row = i % 2, i // 2
        x, y = 800 + col * 230, 10 + row * 44
        kids.append(text(None, action + "Label", top_left(x, y, 140, 38), "", 15, key=key))
        kids.append(button("key" + action, "Key" + action, top_left(x + 142, y, 80, 38),
                           label_id="keyText" + action))
    for k in kids[2:8]:
        k["components"][0]["sizeDelta"][0] = 700
    return {"id": "Controls", "name": "Controls", "components": [stretch()], "active": False, "children": kids}


def section_camera():
    kids = []
    kids += slider_row("rdist", 20, 100, 2000, 500, True, "rdistValue")
    kids += slider_row("fov", 90, 30, 110, 60, True, "fovValue")
    kids += slider_row("sensitivity", 160, 1, 50, 10, True, "sensitivityValue")
    kids.append(text(None, "MirrorsLabel", top_left(40, 240, 500, 30), "", 20, key="частотазеркал"))
    kids.append(dropdown("mirrorsFrequncy", "MirrorsFrequency", top_left(40, 274, 360, 40),
                         ["экономзеркала", "средне", "высоко", "каждыйкадр"]))
    return {"id": "CameraSection", "name": "CameraSection", "components": [stretch()], "active": False,
            "children": kids}


def section_other():
    kids = []
    for i, (key, label, default) in enumerate(TOGGLES):
        col, row = i % 2, i // 2
        kids.append(toggle("toggle" + key, "Toggle" + key, top_left(40 + col * 560, 20 + row * 50, 520, 40), label))
    kids.append(toggle("postEffects", "PostEffects", top_left(40, 20 + 5 * 50 + 20, 520, 40), "постобработка"))
    return {"id": "Other", "name": "Other", "components": [stretch()], "active": False, "children": kids}


def plain_dropdown(oid, name, placement):
    """A list the graphics section fills in code (the names come from the renderer's levels)."""
    d = dropdown(oid, name, placement, [])
    d["components"] = [c for c in d["components"] if c["type"] != "LocalizedDropdown"]
    return d


def section_graphics():
    rows = [("resolutionScale", "масштабрендера"), ("qualityPreset", "качествографики"),
            ("antiAliasing", "сглаживание"), ("textureRes", "разрешениетекстур"),
            ("anisotropic", "анизотропнаяфильтрация"), ("shadowQuality", "типтеней"),
            ("shadowRes", "разрешениетеней")]
    kids = []
    for i, (oid, key) in enumerate(rows):
        col, row = i % 2, i // 2
        x, y = 40 + col * 560, 10 + row * 86
        kids.append(text(None, oid + "Label", top_left(x, y, 500, 30), "", 19, key=key))
        kids.append(plain_dropdown(oid, oid[0].upper() + oid[1:], top_left(x, y + 34, 420, 40)))
    kids.append(text(None, "resolutionsLabel", top_left(600, 10 + 3 * 86, 500, 30), "", 19, key="разрешениеэкрана"))
    kids.append(plain_dropdown("resolutions", "Resolutions", top_left(600, 10 + 3 * 86 + 34, 420, 40)))
    kids.append(toggle("vSyncToggle", "VSync", top_left(40, 10 + 4 * 86, 500, 40), "вертикальнаясинхронизация"))
    kids.append(toggle("fullscreenToggle", "Fullscreen", top_left(600, 10 + 4 * 86, 500, 40), "полныйэкран"))
    kids.append(button("applyButton", "Apply", top_left(40, 10 + 4 * 86 + 60, 200, 44), label_key="применить"))
    kids.append(button("revertButton", "Revert", top_left(260, 10 + 4 * 86 + 60, 200, 44), label_key="отменить"))
    menu = {"type": "QualitySettingsMenu"}
    for f in ["resolutions", "resolutionScale", "qualityPreset", "antiAliasing", "shadowQuality", "shadowRes",
              "textureRes", "anisotropic"]:
        menu[f] = {"ref": f, "component": "Dropdown"}
    for f in ["applyButton", "revertButton"]:
        menu[f] = {"ref": f, "component": "Button"}
    for f in ["fullscreenToggle", "vSyncToggle"]:
        menu[f] = {"ref": f, "component": "Toggle"}
    return {"id": "Graphics", "name": "Graphics", "components": [stretch(), menu], "active": False, "children": kids}


def panel():
    tabs = []
    for i, (sid, key) in enumerate(SECTIONS):
        calls = [set_active(other, other == sid) for other, _ in SECTIONS]
        # below the main menu's language buttons, which stay over its screens
        tabs.append(button(None, "Tab" + sid, top_left(20 + i * 185, 82, 178, 44), label_key=key, calls=calls))
    settings = {
        "type": "Settings",
        "volumeSliderTemplate": "SettingsVolumeRow",
        "volumeContent": {"ref": "volumeContent", "component": "RectTransform"},
        "sliderSpacing": 42, "initialOffset": 10,
        "otherSettings": [{"settingName": k, "toggle": {"ref": "toggle" + k, "component": "Toggle"},
                           "defaultValue": d} for k, _, d in TOGGLES],
        "trollsVolumeProperties": [{"trollName": m} for m in MODELS],
        "otherVolumeProperties": [{"volumeName": n, "localizedParameter": k, "defaultVolume": d}
                                  for n, k, d in CHANNELS],
        "keyBindings": [{"action": a, "button": {"ref": "key" + a, "component": "Button"},
                         "keyText": {"ref": "keyText" + a, "component": "Text"}} for a, _ in ACTIONS],
        "postEffects": {"ref": "postEffects", "component": "Toggle"},
    }
    for f in ["disableVegetation", "MobileSteeringType", "mirrorsFrequncy"]:
        settings[f] = {"ref": f, "component": "Dropdown"}
    for f in ["SteerAngle", "SteerSpeed", "TiltSens", "rdist", "fov", "sensitivity"]:
        settings[f] = {"ref": f, "component": "Slider"}
    for f in ["angleText", "speedText", "tiltText", "rdistValue", "fovValue", "sensitivityValue"]:
        settings[f] = {"ref": f, "component": "Text"}
    # from under the tabs to above the close button, so that no list runs under it
    body = {"name": "Body", "components": [rect([0, 0], [1, 1], [0.5, 0.5], [-40, -202], [0, -35])],
            "children": [section_volume(), section_vegetation(), section_controls(), section_camera(),
                         section_other(), section_graphics()]}
    return {
        "_note": "made by tools/settingspanel/make_settings_panel.py; edit that, not this file",
        "id": "settingsPanel", "name": "Settings",
        "components": [stretch(), {"type": "Image", "color": PANEL}, {"type": "ScreenPanel"}, settings],
        "children": [text(None, "Title", top_left(20, 14, 800, 48), "", 30, key="настройки")] + tabs + [
            body,
            button(None, "Close", rect([1, 0], [1, 0], [1, 0], [160, 44], [-20, 14]), label_key="закрыть",
                   calls=[{"target": {"ref": "settingsPanel"}, "component": "ScreenPanel", "method": "Close",
                           "mode": "None"}])]}


def volume_row():
    return {"_note": "made by tools/settingspanel/make_settings_panel.py; edit that, not this file",
            "name": "VolumeRow", "components": [rect([0, 1], [1, 1], [0.5, 1], [0, 40], [0, 0])],
            "children": [text(None, "Label", rect([0, 0], [0.45, 1], [0, 0.5], [-40, 0], [40, 0]), "", 17),
                         slider("row", "Slider", rect([0.45, 0.5], [0.95, 0.5], [0, 0.5], [0, 22], [0, 0]),
                                0, 1, 1, False)]}


def scene():
    canvas = {"name": "Menu", "components": [
        {"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720]},
        {"type": "Lang"}],
        "children": [{"template": "Screens/Settings", "id": "panel"}]}
    camera = {"name": "Camera", "components": [
        {"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0.1, 0.12, 0.16, 1]},
        {"type": "AudioListener"}]}
    return {"_note": "made by tools/settingspanel/make_settings_panel.py; edit that, not this file",
            "scene": "SettingsMenu", "objects": [camera, {"template": "GameServices", "id": "services"}, canvas]}


def main():
    cg.finish("make_settings_panel.py", [(PANEL_OUT, cg.json_text(panel())),
                                         (ROW_OUT, cg.json_text(volume_row())),
                                         (SCENE_OUT, cg.json_text(scene()))])


if __name__ == "__main__":
    main()
