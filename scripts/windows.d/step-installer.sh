# The NSIS installer, build-windows/precos-<version>-setup.exe, from dist/;
# then checked under Wine: installed silently, with every file of dist/, the
# installed precos.exe answers --version, and the silent uninstall removes
# the program and leaves the user's settings folder.
step_installer() {
    local version out
    version=$(project_version)
    out=$build/precos-$version-setup.exe
    rm -f "$out"
    logged "$build.installer.log" makensis -V2 -DVERSION="$version" -DDIST="$build/dist" -DOUTFILE="$out" \
        -DICON="$here/app/icons/precos.ico" packaging/windows/precos.nsi
    say "installer: $out ($(du -h "$out" | cut -f1))"
    check_installer "$out" "$version"
}

check_installer() {
    local setup=$1 version=$2
    wine_env
    local installed="$WINEPREFIX/drive_c/Program Files/precos"
    local local_data
    local_data=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -1)
    mkdir -p "$local_data/precos"
    touch "$local_data/precos/precos.ini"

    env -u WINEPATH -u QT_PLUGIN_PATH wine "$setup" /S
    wineserver -w
    [ -f "$installed/precos.exe" ] || { say "the silent install left no precos.exe in $installed"; return 1; }
    # Everything of dist/ (zlib1.dll, which only the client loads, among them).
    local f missing=()
    while read -r f; do [ -f "$installed/$f" ] || missing+=("$f"); done < <(cd "$build/dist" && find . -type f)
    [ ${#missing[@]} -eq 0 ] || { say "the silent install left out: ${missing[*]}"; return 1; }
    local answer
    answer=$(env -u WINEPATH -u QT_PLUGIN_PATH wine 'C:\Program Files\precos\precos.exe' --version)
    case $answer in *"$version"*) ;; *) say "the installed precos.exe --version said: $answer"; return 1 ;; esac
    ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/precos.lnk" >/dev/null

    wine 'C:\Program Files\precos\uninstall.exe' /S
    wineserver -w   # the uninstaller runs on from a copy of itself
    [ ! -e "$installed" ] || { say "the silent uninstall left $installed"; return 1; }
    [ -f "$local_data/precos/precos.ini" ] || { say "the uninstall took the user's settings"; return 1; }
    rm -rf "$local_data/precos"
    say "installer checked under Wine: silent install, --version ($answer), silent uninstall"
}
