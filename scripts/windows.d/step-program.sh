# precos and its server-free tests for Windows, in build-windows/, with the
# Qt and the Firebird client of the cache; then dist/, the folder that the
# installer takes: the program, what it loads, its documents.
step_program() {
    local qt=$cache/qt fb=$cache/firebird
    [ -x "$qt/bin/qt-cmake" ] || { echo "windows: no Qt for Windows in $qt: run scripts/windows qt" >&2; return 1; }
    [ -f "$fb/include/ibase.h" ] || { echo "windows: no Firebird client in $fb: run scripts/windows firebird" >&2; return 1; }
    [ -f "$cache/zlib/bin/zlib1.dll" ] || { echo "windows: no zlib for Windows in $cache/zlib: run scripts/windows zlib" >&2; return 1; }
    # Qt's Portuguese texts (its buttons, its dialogs): the .qm files of
    # Debian's qt6-translations-l10n, the same on every platform.
    mkdir -p "$qt/translations"
    cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$qt/translations/"

    say "building precos for Windows in $build"
    # RelWithDebInfo as on Linux, the same flags (-O2: GCC 12's -O3 warns
    # falsely of std::string's own copies, -Wrestrict); dist/ is stripped.
    # The host's rcc (Debian's) compresses with zstd, which the Qt built
    # here cannot read: --no-zstd.
    # ccache where the machine has it, as the Linux builds use it.
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    logged "$build.configure.log" "$qt/bin/qt-cmake" -S . -B "$build" -G Ninja "${launcher[@]}" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPRECOS_BENCH=OFF -DFIREBIRD_INCLUDE_DIR="$fb/include" \
        -DCMAKE_AUTORCC_OPTIONS=--no-zstd \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/windows.d/wine-run"
    logged "$build.build.log" cmake --build "$build" -- -j"$jobs"
    # The same warnings as on Linux, no more: any is shown.
    if grep -q "warning:" "$build.build.log"; then
        say "the Windows build has warnings:"
        grep -A3 "warning:" "$build.build.log" | head -60
        return 1
    fi
    stage_dist
}

# dist/: precos.exe and, beside it, what Windows loads for it.
stage_dist() {
    local qt=$cache/qt fb=$cache/firebird dist=$build/dist
    rm -rf "$dist"
    mkdir -p "$dist"/{platforms,styles,translations,docs}
    cp "$build/precos.exe" "$dist/"
    cp "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "$dist/"
    cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
    # No image format plugin: the program's only images, its icons, are PNG,
    # which Qt Gui reads itself.
    cp "$qt/translations/qtbase_pt_BR.qm" "$dist/translations/"
    cp "${gcc_runtime[@]}" "$dist/"
    cp "$fb/bin/fbclient.dll" "$fb/bin/firebird.msg" "$dist/"
    # The client's wire compression, which it loads by name from beside the program.
    cp "$cache/zlib/bin/zlib1.dll" "$dist/"
    # Qt looks for its plugins and translations beside the program.
    printf '[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n' >"$dist/qt.conf"
    # The Task Scheduler's batch file, with the line ends cmd expects.
    sed 's/$/\r/' packaging/windows/precos-update.cmd >"$dist/precos-update.cmd"
    cp docs/instalacao.md packaging/precos.ini LICENSE "$dist/docs/"
    x86_64-w64-mingw32-strip "$dist"/*.dll "$dist"/*/*.dll "$dist/precos.exe"
}
