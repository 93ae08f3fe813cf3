# zlib for Windows, zlib1.dll, from Debian's zlib source, into $cache/zlib:
# bin/zlib1.dll, and include/zlib.h and zconf.h for building the Firebird
# client. The client loads zlib1.dll by that name when a link asks for wire
# compression (WireCompression), from beside the program; without it the
# link goes uncompressed. Seconds to build.
step_zlib() {
    local prefix=$cache/zlib work=$cache/zlib-build
    local lines
    lines=$(built_from "$zlib_source" scripts/windows.d/step-zlib.sh)
    if cached "$prefix" "$lines"; then
        say "zlib for Windows: reusing $prefix"
        return 0
    fi
    say "zlib for Windows: building zlib1.dll from Debian's $zlib_source source"
    rm -rf "$work" "$prefix"
    unpack_source "$zlib_source" "$work"
    mkdir -p "$prefix/bin" "$prefix/include"
    # Debian's repack leaves out zlib's win32/ folder (its makefile and .def
    # for MinGW) and its CMake build needs win32/zlib1.rc on MinGW: the
    # library's sources are compiled here directly. ZLIB_DLL exports the
    # public functions, as upstream's zlib1.dll does, and only them; the
    # usual calling convention (upstream's zlib1.dll is not built with
    # ZLIB_WINAPI). It imports KERNEL32 and msvcrt only.
    local files=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback
                 inffast inflate inftrees trees uncompr zutil)
    (cd "$work" &&
        logged "$work/build.log" x86_64-w64-mingw32-gcc-posix -O2 -DZLIB_DLL -shared \
            -o "$prefix/bin/zlib1.dll" "${files[@]/%/.c}")
    cp "$work/zlib.h" "$work/zconf.h" "$prefix/include/"
    printf '%s\n' "$lines" >"$prefix/.built-from"
    rm -rf "$work"
}
