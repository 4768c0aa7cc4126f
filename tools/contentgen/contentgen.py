"""What the content generators share: where the tree is, interface placements, and writing their
files, or with --check telling whether the files in the tree are what they write.

A generator imports it with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contentgen"))
    import contentgen as cg
and ends with cg.finish("make_x.py", [(path, cg.json_text(doc)), ...]).
"""
import json
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CONTENT = os.path.join(ROOT, "content")
SCENES = os.path.join(CONTENT, "scenes")
TEMPLATES = os.path.join(CONTENT, "templates")


# ---------------------------------------------------------------- interface placements

def rect(anchor_min=(0, 0), anchor_max=None, pivot=None, size=(0, 0), pos=(0, 0)):
    """A RectTransform; anchor_max defaults to anchor_min, the pivot to the middle of the anchors."""
    anchor_max = anchor_max or anchor_min
    pivot = pivot or [(anchor_min[0] + anchor_max[0]) / 2, (anchor_min[1] + anchor_max[1]) / 2]
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "sizeDelta": list(size), "anchoredPosition": list(pos)}


def top_left(x, y, w, h):
    """A w x h box whose top left corner is x right of and y down from its parent's."""
    return rect([0, 1], [0, 1], [0, 1], [w, h], [x, -y])


def stretch():
    """Fills the parent."""
    return rect([0, 0], [1, 1], [0.5, 0.5], [0, 0], [0, 0])


def driving_scaler():
    """The CanvasScaler of every canvas over a map (driving interface, map windows, pause menu): the
    whole 1280 x 720 layout stays on any screen shape (a 4:3 screen gets more room below, a 21:9 one
    more at the sides), and as all of them scale alike their corner groups never meet."""
    return {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720],
            "screenMatchMode": "Expand"}


# ---------------------------------------------------------------- output

def json_text(doc, compact=False, header=None):
    """The text of a content file: indented by one (compact: no spaces), non-ASCII kept, a newline
    at the end; `header` is a comment line put first (the game's JSON reader allows comments)."""
    if compact:
        body = json.dumps(doc, ensure_ascii=False, separators=(",", ":"))
    else:
        body = json.dumps(doc, ensure_ascii=False, indent=1)
    return (("// " + header + "\n") if header else "") + body + "\n"


def stale(outputs):
    """The paths of `outputs` ((path, text) pairs) whose file is missing or holds other text."""
    out = []
    for path, text in outputs:
        try:
            with open(path, encoding="utf-8") as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            out.append(path)
    return out


def finish(tool, outputs, argv=None):
    """Writes the outputs, or with --check in argv exits 1 naming each file in the tree that is not
    what `tool` writes (a hand edit of an output is lost the next time anyone runs the tool)."""
    argv = sys.argv[1:] if argv is None else argv
    if "--check" in argv:
        bad = stale(outputs)
        for path in bad:
            print("not what %s writes: %s (run it and commit what it writes)" % (tool, os.path.relpath(path, ROOT)),
                  file=sys.stderr)
        sys.exit(1 if bad else 0)
    for path, text in outputs:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print("wrote", os.path.relpath(path, ROOT))
