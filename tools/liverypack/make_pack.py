#!/usr/bin/env python3
"""Writes the livery pack the game downloads: every shipped livery of content/liveries/<Model>/repaints/
as the entry Repaints/<Model>/<name>.png of one zip archive (deflated).

    python3 tools/liverypack/make_pack.py [OUT.zip]     (default build/Repaints.zip)
"""
import os
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIVERIES = os.path.join(ROOT, "content", "liveries")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "Repaints.zip")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    count = 0
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for model in sorted(os.listdir(LIVERIES)):
            folder = os.path.join(LIVERIES, model, "repaints")
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if name.endswith(".png"):
                    z.write(os.path.join(folder, name), "Repaints/%s/%s" % (model, name))
                    count += 1
    print("wrote %s with %d liveries" % (out, count))


if __name__ == "__main__":
    main()
