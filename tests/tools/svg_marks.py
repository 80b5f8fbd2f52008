#!/usr/bin/python3
"""Parses each drawing of a plot (an SVG file) or of a report (an HTML page holding <svg>
elements) with an XML parser and prints, for each, its valve marks: "valve-1 N valve-2 M".
Exit 1, with the parser's words, when a drawing is not well-formed XML."""
import re
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def marks(root):
    counts = {}
    for group in root.iter(SVG + "g"):
        classes = group.get("class", "").split()
        for valve in ("valve-1", "valve-2"):
            if valve in classes:
                counts[valve] = counts.get(valve, 0) + sum(
                    1 for e in group.iter() if "valve-step" in e.get("class", "").split())
    return "valve-1 %d valve-2 %d" % (counts.get("valve-1", 0), counts.get("valve-2", 0))


def main(path):
    text = open(path, encoding="utf-8").read()
    drawings = [text] if path.endswith(".svg") else re.findall(r"<svg\b.*?</svg>", text, re.S)
    try:
        roots = [ElementTree.fromstring(d.encode("utf-8")) for d in drawings]
    except ElementTree.ParseError as e:
        print("not XML: %s" % e)
        return 1
    for root in roots:
        if root.tag != SVG + "svg":
            print("not SVG: %s" % root.tag)
            return 1
        if path.endswith(".svg"):
            for run in root.findall(SVG + "g"):
                print(marks(run))
        else:
            print(marks(root))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
