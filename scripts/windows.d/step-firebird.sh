# The Firebird 3 client for Windows, fbclient.dll, from Debian's firebird3.0
# and libtommath sources (scripts/windows.d/firebird-client/CMakeLists.txt),
# with wire compression through the zlib1.dll of the zlib step, into
# $cache/firebird: bin/fbclient.dll, bin/firebird.msg, and the client's
# headers under include/ for building precos. A few minutes the first time.
step_firebird() {
    local prefix=$cache/firebird work=$cache/firebird-build
    local recipe=scripts/windows.d/firebird-client
    local lines
    [ -f "$cache/zlib/include/zlib.h" ] || { echo "windows: no zlib for Windows in $cache/zlib: run scripts/windows zlib" >&2; return 1; }
    lines=$(built_from "$firebird_source $tommath_source $zlib_source" "$toolchain" scripts/windows.d/step-firebird.sh \
            "$recipe/CMakeLists.txt" "$recipe/autoconfig.h" "$recipe/mingw.patch")
    if cached "$prefix" "$lines"; then
        say "Firebird client for Windows: reusing $prefix"
        return 0
    fi
    say "Firebird client for Windows: building fbclient.dll from Debian's $firebird_source source"
    say "  (a few minutes, at the lowest priority; logs in $work)"
    rm -rf "$work" "$prefix"
    mkdir -p "$work/gen/gen" "$work/host"
    unpack_source "$firebird_source" "$work/firebird"
    unpack_source "$tommath_source" "$work/tommath"
    local fb=$work/firebird
    # Two places that only the server's or MSVC's build ever compiled.
    patch -s -p1 -d "$fb" <"$recipe/mingw.patch"

    # Made on the host, as Firebird's own build does: the C++ interfaces from
    # the IDL (cloop) and the parser's token numbers that the keyword table
    # reads (btyacc).
    logged "$work/host.log" g++ -O1 -o "$work/host/cloop" "$fb"/extern/cloop/src/cloop/*.cpp
    logged "$work/host.log" gcc -O1 -w -o "$work/host/btyacc" "$fb"/extern/btyacc/*.c
    "$work/host/cloop" "$fb/src/include/firebird/FirebirdInterface.idl" c++ \
        "$fb/src/include/firebird/IdlFbInterfaces.h" IDL_FB_INTERFACES_H Firebird I
    (cd "$work/host" &&
        sed -n "/%type .*/p" "$fb/src/dsql/parse.y" >types.y &&
        sed "s/%type .*//" "$fb/src/dsql/parse.y" >y.y &&
        ./btyacc -l -d -S "$fb/src/dsql/btyacc_fb.ske" y.y >btyacc.log 2>&1 &&
        cp y_tab.h "$work/gen/gen/parse.h")
    cp "$recipe/autoconfig.h" "$work/gen/gen/autoconfig.h"
    # zlib's headers, for wire compression: the client loads zlib1.dll itself
    # when a link asks for it (remote/remote.cpp), and links nothing of it.
    cp "$cache/zlib/include/zlib.h" "$cache/zlib/include/zconf.h" "$work/gen/"
    # ICU's headers, as Firebird's own cross-build takes them from the host:
    # the client loads ICU only when a collation asks for it, by name.
    cp -r /usr/include/unicode "$work/gen/unicode"
    # Windows headers as the sources name them (Windows.h, WinSock2.h), for
    # MinGW's lower-case files: Windows' file system ignores case.
    local h
    grep -rhoE '^\s*#\s*include\s*<[A-Za-z0-9_]*[A-Z][A-Za-z0-9_]*\.h>' "$fb/src" |
        sed -E 's/.*<(.*)>/\1/' | sort -u | while read -r h; do
            if [ -f "/usr/x86_64-w64-mingw32/include/${h,,}" ]; then echo "#include <${h,,}>" >"$work/gen/$h"; fi
        done

    logged "$work/configure.log" cmake -S "$recipe" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFIREBIRD_SOURCE="$fb" -DTOMMATH_SOURCE="$work/tommath" -DGENERATED="$work/gen"
    logged "$work/build.log" cmake --build "$work/build" -- -j"$jobs"
    logged "$work/install.log" cmake --install "$work/build"

    # The client's public headers, for building precos.
    mkdir -p "$prefix/include/firebird"
    cp "$fb"/src/include/firebird/{IdlFbInterfaces.h,Interface.h,Message.h} "$prefix/include/firebird/"
    # ibase.h and iberror.h as Debian's firebird-dev assembles them from the
    # same source (they hold no platform's choices: _WIN32 decides inside).
    cp /usr/include/ibase.h /usr/include/iberror.h "$prefix/include/"
    # The messages file is the same on every little-endian platform: Debian's.
    cp "$(firebird_msg)" "$prefix/bin/firebird.msg"
    printf '%s\n' "$lines" >"$prefix/.built-from"
}

firebird_msg() {
    dpkg -L libfbclient2 2>/dev/null | grep '/firebird\.msg$' | head -1
}
