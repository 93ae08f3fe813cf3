# The server-free tests of build-windows/ under Wine (headless, Xvfb), then
# the staged precos.exe's --version and --help.
step_tests() {
    wine_env
    local qt=$cache/qt fb=$cache/firebird
    WINEPATH="$(windows_path "$qt/bin");$(windows_path "$fb/bin");$(windows_path "$cache/zlib/bin")"
    WINEPATH+=";$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"
    export WINEPATH QT_PLUGIN_PATH=$(windows_path "$qt/plugins")
    say "running the tests under Wine (log: $build.tests.log)"
    # Wine's own processes (its server, its desktop) start with the first
    # program and outlive it; started by a test they would hold the output
    # pipe CTest waits on. So they start first, on a display of their own
    # with the tests, apart from CTest, and end after.
    if ! xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
            wineserver -p 60
            wine cmd.exe /c exit </dev/null >/dev/null 2>&1
            ctest --test-dir "$1" --output-on-failure --timeout 600
            code=$?
            wineserver -k
            exit $code' windows-tests "$build" >"$build.tests.log" 2>&1; then
        grep -E "tests passed|Failed|\*\*\*|FAILED|Not Run" "$build.tests.log" | tail -40
        say "tests failed under Wine (log: $build.tests.log)"
        return 1
    fi
    grep -E "tests passed" "$build.tests.log"

    # The program as the installer ships it, without WINEPATH: what dist/ lacks fails here.
    local version help
    version=$(env -u WINEPATH -u QT_PLUGIN_PATH wine "$build/dist/precos.exe" --version)
    help=$(env -u WINEPATH -u QT_PLUGIN_PATH wine "$build/dist/precos.exe" --help)
    echo "$version"
    case $version in *"$(project_version)"*) ;; *) say "precos.exe --version said: $version"; return 1 ;; esac
    case $help in *--update*) ;; *) say "precos.exe --help said: $help"; return 1 ;; esac
    say "precos.exe --version and --help answer under Wine"
}

project_version() {
    sed -n 's/^project(precos VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}
