#!/usr/bin/env bash
# Fails on a formatting difference in the C++ files of src/ and tests/
# (.clang-format) or a clang-tidy finding in src/ (.clang-tidy). Run by ./test
# after it configures the Release build, whose compile_commands.json tidy reads.
#   scripts/check-style.sh [BUILD_DIR]      default: build
# To reformat: clang-format -i FILE...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/packages.sh"
ensure_packages "${STYLE_PACKAGES[@]}" python3
build=${1:-$root/build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-style: $build/compile_commands.json is missing; configure first:" \
        "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
cd "$root"
jobs=$(nproc)

# Directories named build* and node_modules are never checked.
cxx_files() {
    find "$@" -type d \( -name 'build*' -o -name node_modules \) -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print0
}

status=0
if ! cxx_files src tests | xargs -0 -r -n 8 -P "$jobs" clang-format --dry-run --Werror; then
    echo "check-style: clang-format differences above; run clang-format -i on those files" >&2
    status=1
fi

# The translation units of src/ that the build compiles; tidy checks their
# headers too (HeaderFilterRegex).
mapfile -t units < <(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, os, sys
root = sys.argv[2]
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    parts = os.path.relpath(path, root).split(os.sep)
    if path.startswith(root) and not any(p.startswith("build") or p == "node_modules" for p in parts):
        seen.add(path)
print("\n".join(sorted(seen)))
PY
)
if [ ${#units[@]} -eq 0 ]; then
    echo "check-style: no source of src/ in $build/compile_commands.json" >&2
    exit 1
fi
tidy_one() {
    local out
    if ! out=$(clang-tidy --quiet -p "$1" "$2" 2>&1); then
        printf '%s\n' "$out" | grep -v ' warnings\? generated\.$' >&2
        return 1
    fi
}
export -f tidy_one
if ! printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'tidy_one "$0" "$1"' "$build"; then
    echo "check-style: clang-tidy findings above" >&2
    status=1
fi
[ $status -eq 0 ] && echo "check-style: ${#units[@]} sources tidy, src/ and tests/ formatted"
exit $status
