# Sourced by ./play and ./test: makes sure the Debian packages named are
# installed. As root it installs what is missing, quietly: apt's output goes
# to a log that is named only if the installation fails. Otherwise it prints
# the exact command to run and stops.

# The packages of those named that are not installed, one per line.
missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
}

# ensure_packages [--log FILE] PACKAGE...
ensure_packages() {
    local log=""
    if [ "${1:-}" = "--log" ]; then
        log=$2
        shift 2
    fi
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Zephorandum needs these Debian packages first:" >&2
        echo "    sudo apt-get install ${missing[*]}" >&2
        echo "or, as root:" >&2
        echo "    apt-get install ${missing[*]}" >&2
        exit 1
    fi
    if [ -z "$log" ]; then
        log=$(mktemp "${TMPDIR:-/tmp}/zephorandum-packages.XXXXXX.log")
    fi
    export DEBIAN_FRONTEND=noninteractive
    local apt=(apt-get -y -q -o Dpkg::Use-Pty=0 -o APT::Color=0 --no-install-recommends)
    {
        echo "== apt-get install ${missing[*]}"
        "${apt[@]}" install "${missing[@]}" ||
            { echo "== apt-get update" && "${apt[@]}" update && "${apt[@]}" install "${missing[@]}"; }
    } >>"$log" 2>&1 </dev/null || {
        echo "Installing the Debian packages ${missing[*]} failed; the log is $log" >&2
        exit 1
    }
}

# Packages the game needs to be built.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libboost1.74-dev libssl-dev)
# And those its test suites need: the suites themselves, and the tools that
# check the install tree and the Debian package.
TEST_PACKAGES=(libgtest-dev libgmock-dev tmux python3
    dpkg-dev file binutils man-db desktop-file-utils debootstrap lintian)
# And the style check ./test runs first (scripts/check-style.sh): C++,
# Python, and Node.js for the JavaScript lint that npm brings.
STYLE_PACKAGES=(clang-format clang-tidy black flake8 nodejs)
# And the browser build with its tests: the WebAssembly compiler, a browser
# for the tests, and Node.js (npm then brings the browser driver).
WEB_PACKAGES=(emscripten chromium nodejs python3 tmux)

# npm comes with some builds of Node.js and is a package of its own in
# others; only a missing one is installed.
ensure_npm() {
    command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# The npm packages of package-lock.json in the checkout's node_modules,
# installed anew when the lock file is newer than the last installation.
ensure_node_modules() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    ensure_npm
    if [ ! -f "$root/node_modules/.package-lock.json" ] ||
        [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
        (cd "$root" && npm ci --no-audit --no-fund >/dev/null)
    fi
}
