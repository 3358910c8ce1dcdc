#!/usr/bin/env bash
# Fails on a formatting difference in the C and C++ files of src/, tests/
# and bench/ (.clang-format) or a clang-tidy finding in src/ (.clang-tidy); on a
# formatting difference (black, pyproject.toml) or a lint finding (flake8,
# .flake8) in the Python of the tree; on an eslint finding in its JavaScript
# (eslint.config.mjs, eslint from package-lock.json). Run by ./test after it
# configures the Release build, whose compile_commands.json tidy reads.
#   scripts/check-style.sh [--without-javascript] [BUILD_DIR]   default: build
# --without-javascript leaves eslint out, and so Node.js and npm (./test does
# that on a run without the browser suite).
# To reformat: clang-format -i FILE...; black FILE...; eslint --fix FILE...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/packages.sh"
javascript=1
if [ "${1:-}" = --without-javascript ]; then
    javascript=0
    shift
fi
if [ $javascript -eq 1 ]; then
    mapfile -t packages < <(style_packages)
else
    mapfile -t packages < <(style_packages --without-javascript)
fi
ensure_packages "${packages[@]}"
[ $javascript -eq 0 ] || ensure_node_modules
build=${1:-$root/build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-style: $build/compile_commands.json is missing; configure first:" \
        "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
cd "$root"
jobs=$(nproc)

# The files under the directories given whose names match one of the
# patterns (find -name); directories named build*, node_modules and
# __pycache__ are never checked.
#   files_named 'PATTERN...' DIR...
files_named() {
    local -a patterns tests=()
    local pattern
    read -ra patterns <<<"$1"
    for pattern in "${patterns[@]}"; do
        [ ${#tests[@]} -gt 0 ] && tests+=(-o)
        tests+=(-name "$pattern")
    done
    shift
    find "$@" -type d \( -name 'build*' -o -name node_modules -o -name __pycache__ \) -prune -o \
        -type f \( "${tests[@]}" \) -print0
}

status=0
if ! files_named "*.cpp *.h *.c" src tests bench | xargs -0 -r -n 8 -P "$jobs" clang-format --dry-run --Werror; then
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

mapfile -d '' python < <(files_named "*.py" tests bench data scripts)
if ! black --quiet --check --diff "${python[@]}"; then
    echo "check-style: black would reformat the Python above as shown; run black on those files" >&2
    status=1
fi
if ! flake8 "${python[@]}"; then
    echo "check-style: flake8 findings above" >&2
    status=1
fi

# eslint.config.mjs names the JavaScript files and what each may use.
javascript_state="JavaScript left out"
if [ $javascript -eq 1 ]; then
    javascript_state="JavaScript clean"
    if ! "$root/node_modules/.bin/eslint" --max-warnings 0 .; then
        echo "check-style: eslint findings above" >&2
        status=1
    fi
fi

[ $status -eq 0 ] && echo "check-style: ${#units[@]} sources tidy, src/, tests/ and bench/ formatted;" \
    "${#python[@]} Python files formatted and clean; $javascript_state"
exit $status
