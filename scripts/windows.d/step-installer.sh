# The NSIS installer, build-windows/precos-<version>-setup.exe, from dist/.
step_installer() {
    local version out
    version=$(project_version)
    out=$build/precos-$version-setup.exe
    rm -f "$out"
    logged "$build.installer.log" makensis -V2 -DVERSION="$version" -DDIST="$build/dist" -DOUTFILE="$out" \
        -DICON="$here/app/icons/precos.ico" packaging/windows/precos.nsi
    say "installer: $out ($(du -h "$out" | cut -f1))"
}
