# Sourced by ./play, ./test and the scripts: makes sure the Debian packages
# named are installed, and that the build directories can be written. As
# root it installs what is missing, quietly: apt's output goes to a log that
# is named only if the installation fails. Otherwise it prints the exact
# command to run and stops.

# The arguments once each, in their first order, one per line.
unique_packages() {
    local pkg
    local -A seen=()
    for pkg in "$@"; do
        [ -n "$pkg" ] || continue
        if [ -z "${seen[$pkg]:-}" ]; then
            seen[$pkg]=1
            echo "$pkg"
        fi
    done
}

# The packages of those named that are not installed, once each.
missing_packages() {
    local pkg
    while IFS= read -r pkg; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done < <(unique_packages "$@")
}

# The command a user without root runs for the packages named, and stops.
packages_needed() {
    echo "Zephorandum needs these Debian packages first:" >&2
    echo "    sudo apt-get install $*" >&2
    echo "or, as root:" >&2
    echo "    apt-get install $*" >&2
    exit 1
}

# ensure_packages [--log FILE] PACKAGE...
# Without --log it says on standard error what it installs, in one line.
ensure_packages() {
    local log="" quiet=0
    if [ "${1:-}" = "--log" ]; then
        log=$2
        quiet=1
        shift 2
    fi
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || packages_needed "${missing[@]}"
    if [ -z "$log" ]; then
        log=$(mktemp "${TMPDIR:-/tmp}/zephorandum-packages.XXXXXX.log")
    fi
    [ $quiet -eq 1 ] || echo "Installing the Debian packages ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another apt on this machine holds its lock for a while: wait for it.
    local apt=(apt-get -y -q -o Dpkg::Use-Pty=0 -o APT::Color=0 -o DPkg::Lock::Timeout=600 --no-install-recommends)
    {
        echo "== apt-get install ${missing[*]}"
        "${apt[@]}" install "${missing[@]}" ||
            { echo "== apt-get update" && "${apt[@]}" update && "${apt[@]}" install "${missing[@]}"; }
    } >>"$log" 2>&1 </dev/null || {
        echo "Installing the Debian packages ${missing[*]} failed; the log is $log" >&2
        exit 1
    }
}

# Stops with what to do when a directory the command writes (a build
# directory, say) cannot be written or made: typically a checkout that root
# built, run by another user.
ensure_writable() {
    local dir=$1 what=$2 probe owner top
    probe=$dir
    while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
    # What to take over: the directory, or the one it would be made in.
    top=$probe
    if [ "$probe" = "$dir" ]; then
        # The directory, or the first thing in it, that cannot be written.
        probe=$(find "$dir" ! -writable -print -quit 2>/dev/null || true)
    elif [ -w "$probe" ] && [ -x "$probe" ]; then
        probe=""
    fi
    [ -z "$probe" ] && return 0
    owner=$(stat -c %U "$probe" 2>/dev/null || echo "another user")
    echo "$what cannot write $probe: it belongs to $owner, and this is $(id -un)." >&2
    echo "Run it as $owner, or take the directory over first:" >&2
    echo "    sudo chown -R $(id -un) $top" >&2
    echo "or work in a clone of your own." >&2
    exit 1
}

# Packages the game needs to be built.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libboost1.74-dev libssl-dev)
# And the framework every test suite is built with.
TEST_PACKAGES=(libgtest-dev libgmock-dev)
# And the style check ./test runs first (scripts/check-style.sh): C++,
# Python, and Node.js for the JavaScript lint that npm brings (its
# packages add npm where the command is missing: style_packages).
STYLE_PACKAGES=(clang-format clang-tidy black flake8 python3 nodejs)
# And the browser build: the WebAssembly compiler, which configures with
# cmake and make, Node.js for its JavaScript passes, and brotli to
# precompress the site.
WEB_PACKAGES=(emscripten cmake make nodejs python3 brotli)
# What each suite (CTest label) needs on top of the build and the test
# framework. The browser suite also needs npm (suite_packages adds it), which
# brings the browser driver.
declare -A SUITE_PACKAGES=(
    [unit]=""
    [session]=""
    [fuzz]=""
    # ncurses-term: the terminal types the end-to-end tests run on.
    [e2e]="tmux python3 ncurses-term"
    [data]="python3"
    [scripts]="tmux python3"
    [web]="${WEB_PACKAGES[*]} chromium tmux python3"
    [install]="tmux python3 dpkg-dev file binutils man-db desktop-file-utils debootstrap lintian"
)

# The packages of the suites whose labels are named, one per line.
suite_packages() {
    local label
    for label in "$@"; do
        # shellcheck disable=SC2086
        printf '%s\n' ${SUITE_PACKAGES[$label]}
        if [ "$label" = web ]; then npm_package; fi
    done
}

# The packages of the style check, one per line; without the JavaScript
# lint (--without-javascript) it needs neither Node.js nor npm.
style_packages() {
    if [ "${1:-}" = --without-javascript ]; then
        printf '%s\n' "${STYLE_PACKAGES[@]}" | grep -vx nodejs
    else
        printf '%s\n' "${STYLE_PACKAGES[@]}"
        npm_package
    fi
}

# npm comes with some builds of Node.js and is a package of its own in
# others: "npm" when the command is missing.
npm_package() {
    command -v npm >/dev/null 2>&1 || echo npm
}

# The npm packages of package-lock.json in the checkout's node_modules,
# installed anew when the lock file is newer than the last installation.
ensure_node_modules() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    local npm
    mapfile -t npm < <(npm_package)
    [ ${#npm[@]} -eq 0 ] || ensure_packages "${npm[@]}"
    if [ ! -f "$root/node_modules/.package-lock.json" ] ||
        [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
        (cd "$root" && npm ci --no-audit --no-fund >/dev/null)
    fi
}
