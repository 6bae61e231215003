#!/usr/bin/env python3
"""Fails when a file of the program includes a header of a higher layer.

The layers, from the top: the entry (src/app), the check (src/check), the bulletins
(src/bulletin), the door usage (src/usage), the board's files (src/bbs), what every step of a
run shares (src/run), the shared file access (src/share) and the host (src/platform). A file
may include headers of its own layer and of the layers below it; the tests (tests/<layer>)
are held to the layer they test. Only src/platform may include a host's headers.

    scripts/check-layers.py [ROOT]
"""
import pathlib
import re
import sys

LAYERS = ["app", "check", "bulletin", "usage", "bbs", "run", "share", "platform"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Host headers that only the platform layer may name.
HOST_HEADERS = re.compile(
    r'^\s*#\s*include\s*<(unistd\.h|fcntl\.h|windows\.h|sys/[^>]+|dirent\.h|termios\.h|signal\.h|io\.h)>')


def layer_of(path: pathlib.Path, root: pathlib.Path):
    parts = path.relative_to(root).parts
    if len(parts) >= 2 and parts[0] == "src" and parts[1] in RANK:
        return parts[1]
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    faults = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = layer_of(path, root)
        if layer is None:
            faults.append(f"{path.relative_to(root)}: in no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
            where = f"{path.relative_to(root)}:{number}"
            if layer != "platform" and HOST_HEADERS.match(line):
                faults.append(f"{where}: a host header outside src/platform: {line.strip()}")
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            if target not in RANK:
                faults.append(f"{where}: includes {match.group(1)}, which is in no layer")
            elif RANK[target] < RANK[layer]:
                faults.append(f"{where}: src/{layer} includes {match.group(1)} of the higher "
                              f"layer src/{target}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layers", file=sys.stderr)
        return 1
    print("the layers read top down: " + " > ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
