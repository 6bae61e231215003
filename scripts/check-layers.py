#!/usr/bin/env python3
"""Fails when a file of the program or of its tests includes a header of a higher layer.

The layers, from the top: the entry (src/app), the check (src/check), the bulletins
(src/bulletin), the door usage (src/usage), the board's files (src/bbs), what every step of a
run shares (src/run), the shared file access (src/share) and the host (src/platform). A file
may include headers of its own layer and of the layers below it. Only src/platform may include
a host's headers.

The tests are held to the layer they test: a file under tests/<layer>/ includes that layer's
headers and lower ones (the program's, or the fixtures of those layers' tests), the helpers of
tests/support, and headers beside it. tests/support serves the tests of every layer, so it
includes only the host layer's headers and its own.

The build holds the same rule (each layer compiles against an include root that holds only
its own layer and the lower ones); this test also sees what a compiler cannot, such as an
include by a relative path that climbs out of the layer.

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
SUPPORT = "support"


def sources(folder: pathlib.Path):
    return [path for path in sorted(folder.rglob("*")) if path.suffix in (".h", ".cpp")]


def includes(path: pathlib.Path):
    for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
        yield number, line


def check_program(root: pathlib.Path, faults: list):
    for path in sources(root / "src"):
        parts = path.relative_to(root).parts
        layer = parts[1] if len(parts) >= 3 and parts[1] in RANK else None
        if layer is None:
            faults.append(f"{path.relative_to(root)}: in no layer")
            continue
        for number, line in includes(path):
            where = f"{path.relative_to(root)}:{number}"
            if layer != "platform" and HOST_HEADERS.match(line):
                faults.append(f"{where}: a host header outside src/platform: {line.strip()}")
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            if ".." in match.group(1).split("/"):
                # Through the build's linked folders "share/../check/x.h" would find the file.
                faults.append(f"{where}: includes {match.group(1)}, a path that climbs out of "
                              f"its layer")
            elif target not in RANK:
                faults.append(f"{where}: includes {match.group(1)}, which is in no layer")
            elif RANK[target] < RANK[layer]:
                faults.append(f"{where}: src/{layer} includes {match.group(1)} of the higher "
                              f"layer src/{target}")


def check_tests(root: pathlib.Path, faults: list):
    tests = root / "tests"
    folders = [(tests / layer, layer) for layer in LAYERS] + [(tests / SUPPORT, SUPPORT)]
    for folder, owner in folders:
        if not folder.is_dir():
            continue
        # The support helpers are linked into the host layer's tests too.
        floor = "platform" if owner == SUPPORT else owner
        for path in sources(folder):
            for number, line in includes(path):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                where = f"{path.relative_to(root)}:{number}"
                target = name.split("/")[0]
                if ".." in name.split("/"):
                    faults.append(f"{where}: includes {name}, a path that climbs out of its "
                                  f"layer")
                elif "/" not in name and (path.parent / name).is_file():
                    continue
                elif target == SUPPORT:
                    continue
                elif target not in RANK:
                    faults.append(f"{where}: includes {name}, which is in no layer, in no "
                                  f"test helper and not beside it")
                elif RANK[target] < RANK[floor]:
                    faults.append(f"{where}: tests/{owner} includes {name} of the higher "
                                  f"layer {target}")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    faults = []
    check_program(root, faults)
    check_tests(root, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layers", file=sys.stderr)
        return 1
    print("the layers read top down, in src/ and tests/: " + " > ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
