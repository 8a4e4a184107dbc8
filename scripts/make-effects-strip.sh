#!/usr/bin/env bash
# Draws docs/effects-strip.png: frames of three effects as vellmoor-convert writes them, each
# frame's lit LEDs as blue dots in an oblique view of the cube (front layer in front).
# Usage: scripts/make-effects-strip.sh [output.png]   (after scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/effects-strip.png}"
convert="${VELLMOOR_BUILD_DIR:-$root/build}/bin/vellmoor-convert"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

"$convert" --effect rain --set density=5 --frames 12 --seed 3 "$tmp/rain.ledseq"
"$convert" --effect box --frames 12 --seed 2 "$tmp/box.ledseq"
"$convert" --effect text --set "text=Hi!" --set depth=2 --set speed=20 --frames 12 \
  "$tmp/text.ledseq"

python3 - "$tmp/strip.svg" "$tmp" <<'PY'
import struct, sys

out, folder = sys.argv[1], sys.argv[2]
rows = [("rain", "Rain"), ("box", "Box"), ("text", "Text")]
shown = [0, 2, 4, 6, 8, 10]          # frames of each effect
cell, label_w, pitch = 150, 60, 11   # pixels

def frames(path):
    data = open(path, "rb").read()
    assert data[:4] == b"VLSQ"
    count = struct.unpack_from("<I", data, 8)[0]
    pos, result = 12, []
    for _ in range(count):
        pos += 2  # the frame's duration
        result.append(data[pos:pos + 512])
        pos += 512
    return result

def point(x, y, z, ox, oy):
    # Oblique: x to the right, y up, z (depth) up and to the right, half scale.
    return ox + 16 + x * pitch + z * pitch * 0.5, oy + 138 - y * pitch - z * pitch * 0.5

svg = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
       % (label_w + cell * len(shown), cell * len(rows) + 20),
       '<rect width="100%" height="100%" fill="#101418"/>']
for r, (name, title) in enumerate(rows):
    seq = frames("%s/%s.ledseq" % (folder, name))
    oy = r * cell + 10
    svg.append('<text x="8" y="%d" fill="#d0d8e0" font-family="DejaVu Sans" font-size="14">%s</text>'
               % (oy + cell // 2, title))
    for c, k in enumerate(shown):
        ox = label_w + c * cell
        svg.append('<text x="%d" y="%d" fill="#708090" font-family="DejaVu Sans" font-size="10">'
                   'frame %d</text>' % (ox + 4, oy + 12, k + 1))
        # Back layer first, so the front one is drawn over it.
        for z in range(7, -1, -1):
            for y in range(8):
                for x in range(8):
                    lit = seq[k][z * 64 + (7 - y) * 8 + x] != 0
                    px, py = point(x, y, z, ox, oy)
                    if lit:
                        svg.append('<circle cx="%.1f" cy="%.1f" r="4.5" fill="#5aa0ff" '
                                   'stroke="#bcd8ff" stroke-width="0.8"/>' % (px, py))
                    else:
                        svg.append('<circle cx="%.1f" cy="%.1f" r="1.1" fill="#3a4550"/>'
                                   % (px, py))
svg.append("</svg>")
open(out, "w").write("\n".join(svg))
PY
mkdir -p "$(dirname "$out")"
rsvg-convert "$tmp/strip.svg" -o "$out"
echo "$out"
