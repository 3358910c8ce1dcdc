# Sourced by ./play and ./test: makes sure the Debian packages named are
# installed. As root it installs what is missing; otherwise it prints the
# exact command to run and stops.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Zephorandum needs these Debian packages first:" >&2
        echo "    sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
        apt-get update >/dev/null
        apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

# Packages the game needs to be built.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev)
# And those its test suites need.
TEST_PACKAGES=(libgtest-dev libgmock-dev tmux python3)
# And the style check ./test runs first (scripts/check-style.sh).
STYLE_PACKAGES=(clang-format clang-tidy)
