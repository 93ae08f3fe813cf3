# Shared by the steps of scripts/windows.

say() { echo "windows: $*"; }

# Debian's versions of the sources built for Windows; a change of one of
# them (or of the recipe's own revision below) builds that part again.
qt_source=qt6-base
firebird_source=firebird3.0
tommath_source=libtommath
tomcrypt_source=libtomcrypt
zlib_source=zlib

# What a cached build was made from, one line each: the Debian version of
# its sources, the compiler, and the digest of each file of its recipe,
# named from the repository's top, so that every clone and worktree of the
# repository finds the same lines and shares the cache.
#   built_from "SOURCE-PACKAGE..." FILE...
built_from() {
    local packages=$1 p f; shift
    for p in $packages; do grep "^$p " "$cache/sources/versions"; done
    x86_64-w64-mingw32-g++-posix -dumpfullversion
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix
    for f in "$@"; do (cd "$here" && sha256sum "${f#"$here"/}"); done
}

# Whether PREFIX holds a build made from LINES (built_from's), as its
# .built-from says; if it holds another, what differs is shown.
#   cached PREFIX LINES
cached() {
    [ -f "$1/.built-from" ] || return 1
    [ "$(cat "$1/.built-from")" = "$2" ] && return 0
    say "$1 was built from something else (<) than this checkout names (>):"
    diff "$1/.built-from" <(printf '%s\n' "$2") | sed -n 's/^[<>]/  &/p'
    return 1
}

# Unpacks a Debian source package (its .orig tarball and Debian's patches)
# into $2, anew.
unpack_source() {
    local package=$1 dest=$2 dsc
    dsc=$(ls "$cache/sources/${package}_"*.dsc | head -1)
    rm -rf "$dest"
    dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
}

# Runs a long command at the lowest priority with its output in a log;
# on failure shows the log's end.
logged() {
    local log=$1; shift
    if ! $nice "$@" >"$log" 2>&1; then
        echo "windows: failed: $* (log: $log)" >&2
        tail -40 "$log" >&2
        return 1
    fi
}

# GCC's runtime from the POSIX variant, which everything here links.
gcc_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
             /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
             /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# A folder as Wine names it (Z: is the whole file system).
windows_path() { echo "Z:${1//\//\\}"; }

# Wine in a prefix of its own under the cache, quiet, with no offer to
# install Mono or Gecko; made the first time. zlib1.dll native first:
# Debian's Wine has a zlib1.dll of its own (libz-mingw-w64's, which Wine's
# own DLLs load) and would give the Firebird client that one even where the
# program has its own beside it, as Windows takes; Wine's is the fallback
# for programs without one (Wine needs it itself: without any, its shell32
# fails).
wine_env() {
    export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;zlib1=n,b"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "making the Wine prefix $WINEPREFIX"
        wineboot -i >"$cache/wineboot.log" 2>&1
        wineserver -w
    fi
}

# The start of a step that runs the Windows program against this tree's
# private Firebird server: the program must be built; the server is started
# if it is not running (never stopped) and its settings loaded (FB_HOST,
# FB_PORT, ...); `folder` is made anew, readable by this user only.
against_private_server() {
    local folder=$1 exe=$build/dist/precos.exe
    [ -f "$exe" ] || { echo "windows: no $exe: run scripts/windows program" >&2; return 1; }
    scripts/firebird-server start
    . scripts/lib/firebird.sh
    fb_load
    rm -rf "$folder"
    mkdir -p "$folder"
    chmod 700 "$folder"
}
