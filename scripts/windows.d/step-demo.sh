# Not among the default steps: `scripts/windows demo`. The Windows program
# under Wine against a private Firebird server of its own (Linux's, from
# scripts/firebird-server, in build-windows/firebird) with the three demo
# databases: a screenshot of the window (build-windows/demo/precos-wine.png),
# then --update, --status and --undo of precos.exe, as a technician's cmd
# would run them.
step_demo() {
    wine_env
    local demo=$build/demo dbdir=$build/demo/databases
    export PRECOS_FIREBIRD=$build/firebird
    scripts/firebird-server start
    rm -rf "$demo"
    mkdir -p "$demo/config" "$demo/corventa"
    chmod 700 "$demo"
    scripts/make-databases --dir "$dbdir" --demo >/dev/null
    . scripts/lib/firebird.sh
    fb_load
    printf '[Banco]\r\nHost=%s\r\nDatabase=%s\r\n' "$FB_HOST" "$dbdir/pharmacy.fdb" >"$demo/corventa/database.ini"
    (umask 077
     printf '%s\r\n' "[PriceServer]" "Host=$FB_HOST" "Port=$FB_PORT" \
        "PriceListDatabase=$dbdir/palvor.fdb" "PriceListUser=SYSDBA" "PriceListPassword=$ISC_PASSWORD" \
        "DownloadLogDatabase=$dbdir/precos.fdb" "DownloadLogUser=SYSDBA" "DownloadLogPassword=$ISC_PASSWORD" \
        "[Pharmacy]" "SettingsFile=$(windows_path "$demo/corventa/database.ini")" "Port=$FB_PORT" \
        "User=SYSDBA" "Password=$ISC_PASSWORD" "Charset=WIN1252" "Digest=5F4DCC3B5AA765D61D8327DEB882CF99" \
        "[Reports]" "Folder=$(windows_path "$demo/relatórios com acento")" >"$demo/config/precos.ini")
    unset ISC_USER ISC_PASSWORD
    export PRECOS_CONFIG
    PRECOS_CONFIG=$(windows_path "$demo/config/precos.ini")
    local exe=$build/dist/precos.exe
    say "demo: the window under Wine and Xvfb, its screenshot in $demo/precos-wine.png"
    PRECOS_SCREENSHOT=$(windows_path "$demo/precos-wine.png") \
        xvfb-run -a -s "-screen 0 1280x800x24" wine "$exe" >"$demo/window.log" 2>&1 || true
    local code=0
    say "demo: precos.exe --update"
    wine "$exe" --update || code=$?
    say "demo: --update ended with $code"
    wine "$exe" --status || true
    code=0
    wine "$exe" --undo || code=$?
    say "demo: --undo ended with $code"
}
