#!/usr/bin/env bash
# Makes a Wine prefix look like a stock Windows 10 or 11 to the program's fonts: free fonts from
# Debian, renamed to the Windows families the texts and JUCE ask for, go into the prefix's Fonts
# folder. There the fonts are found by name and used as they are, with only the scripts each one
# really covers (a Latin face has no Chinese, a Chinese face no Hangul), as on Windows.
#
#   scripts/windows/stock-windows-fonts.sh WINEPREFIX
#
# The prefix must exist (wineboot has run). Running it again changes nothing. Wine reads the
# fonts when a program starts. Exits 0 when every font is in place, non-zero with a message on
# standard error otherwise.
set -euo pipefail

if [[ $# -ne 1 || -z "$1" ]]; then
    echo "usage: $0 WINEPREFIX" >&2
    exit 2
fi
prefix=$1
windows="$prefix/drive_c/windows"
if [[ ! -d "$windows" ]]; then
    echo "stock-windows-fonts: $prefix is not a Wine prefix (no drive_c/windows); create it first" >&2
    exit 1
fi
fonts="$windows/Fonts"
mkdir -p "$fonts"

# Debian's own python has python3-fonttools; another python3 may come first on PATH.
python=/usr/bin/python3
if ! "$python" -c 'import fontTools' 2>/dev/null; then
    echo "stock-windows-fonts: $python cannot import fontTools (Debian package python3-fonttools)" >&2
    exit 1
fi

liberation=/usr/share/fonts/truetype/liberation2
dejavu=/usr/share/fonts/truetype/dejavu
# One line a face: source file, Windows family, style, file name in the Fonts folder.
# The Latin faces carry Latin, Greek and Cyrillic only; Microsoft YaHei here has ideographs and kana
# but no Hangul and no bold face, MS UI Gothic the same face (the one the program draws Japanese
# with on Linux, proportional kana and no Latin: the Latin letters are borrowed, as on Linux, so
# the Japanese screens compare with the ones drawn there), Malgun Gothic a bold one. Verdana is
# JUCE's default sans-serif face on Windows; under Wine it asks for Bitstream Vera Sans instead,
# here the face JUCE takes on Linux, so that the end-to-end runs can compare the window with the
# screens drawn on Linux.
# (Tahoma, its fallback face on Windows, comes with Wine.)
faces="
$liberation/LiberationSans-Regular.ttf|Arial|Regular|arial.ttf
$liberation/LiberationSans-Bold.ttf|Arial|Bold|arialbd.ttf
$liberation/LiberationSans-Italic.ttf|Arial|Italic|ariali.ttf
$liberation/LiberationSans-BoldItalic.ttf|Arial|Bold Italic|arialbi.ttf
/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf|Microsoft YaHei|Regular|msyh.ttf
/usr/share/fonts/truetype/nanum/NanumGothic.ttf|Malgun Gothic|Regular|malgun.ttf
/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf|Malgun Gothic|Bold|malgunbd.ttf
/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf|MS UI Gothic|Regular|msuigothic.ttf
$dejavu/DejaVuSans.ttf|Verdana|Regular|verdana.ttf
$dejavu/DejaVuSans-Bold.ttf|Verdana|Bold|verdanab.ttf
$liberation/LiberationSans-Regular.ttf|Bitstream Vera Sans|Regular|Vera.ttf
$liberation/LiberationSans-Bold.ttf|Bitstream Vera Sans|Bold|VeraBd.ttf
"

missing=()
while IFS='|' read -r source _ _ _; do
    [[ -z "$source" ]] && continue
    [[ -f "$source" ]] || missing+=("$source")
done <<<"$faces"
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "stock-windows-fonts: missing font files (scripts/packages/windows.txt lists their packages): ${missing[*]}" >&2
    exit 1
fi

# Only the naming changes: family (1), style (2), full name (4) and PostScript name (6) in every
# language, and no separate typographic family (16, 17) to name the old one.
rename=$(cat <<'PY'
import os, sys, tempfile
from fontTools.ttLib import TTFont

fonts, script = sys.argv[1], sys.argv[2]
for line in sys.stdin.read().splitlines():
    if not line.strip():
        continue
    source, family, style, target = line.split("|")
    path = os.path.join(fonts, target)
    newest = max(os.path.getmtime(source), os.path.getmtime(script))
    if os.path.exists(path) and os.path.getmtime(path) >= newest:
        try:
            existing = TTFont(path, lazy=True)["name"]
            if existing.getDebugName(1) == family and existing.getDebugName(2) == style:
                continue
        except Exception:
            pass
    font = TTFont(source, lazy=True)
    name = font["name"]
    name.names = [n for n in name.names if n.nameID not in (1, 2, 4, 6, 16, 17)]
    full = family if style == "Regular" else family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    for nameID, text in ((1, family), (2, style), (4, full), (6, postscript)):
        name.setName(text, nameID, 3, 1, 0x409)
        name.setName(text, nameID, 1, 0, 0)
    handle, temporary = tempfile.mkstemp(dir=fonts, suffix=".tmp")
    os.close(handle)
    font.save(temporary)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)
PY
)
if ! "$python" -c "$rename" "$fonts" "${BASH_SOURCE[0]}" <<<"$faces"; then
    echo "stock-windows-fonts: renaming the fonts into $fonts failed" >&2
    exit 1
fi
