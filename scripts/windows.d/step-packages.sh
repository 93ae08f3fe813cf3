# Debian's packages: the MinGW-w64 compilers (POSIX threads), Wine, NSIS,
# Ninja, Xvfb, and the host's Qt tools (moc, rcc, uic of the same Qt version
# serve the cross-build). apt-get runs only when something is missing.
step_packages() {
    local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64
                    binutils-mingw-w64-x86-64 mingw-w64-tools wine64 wine nsis
                    ninja-build cmake xvfb xauth xz-utils dpkg-dev libicu-dev firebird-dev libfbclient2
                    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgtest-dev)
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
