# Not among the default steps: `scripts/windows demo`. The Windows program of
# build-windows/dist under Wine against the private Firebird server of this
# tree (scripts/firebird-server, build/firebird; started if it is not
# running, never stopped) on the demo databases, beside the Linux program
# (build/precos) on a copy of its own of the same databases:
#   - the window under Xvfb, its screenshot: build-windows/demo/precos-wine.png;
#   - two precos.exe --update started at once for the branch: one runs, the
#     other is refused by the run lock (exit 5);
#   - every table of the pharmacy database, and the download's record but
#     its times, after precos.exe --update and after build/precos --update:
#     the same rows but the update's time stamps; then precos.exe --undo and
#     build/precos --undo: the same rows, and the fresh pharmacy database's
#     rows again, to the time stamps (but the promotions' discounts, which
#     the closing statements recompute; the download stays recorded);
#   - precos.exe --status through Wine's cmd.
# Everything goes to build-windows/demo/ (the dumps, each program's output
# and exit code); it ends with 1 when anything differs from what is said
# above.
step_demo() {
    wine_env
    local demo=$build/demo exe=$build/dist/precos.exe linux=$here/build/precos
    [ -x "$linux" ] || { echo "windows: no $linux: build the Linux program first (scripts/demo or cmake)" >&2; return 1; }
    against_private_server "$demo" || return 1
    local side
    for side in wine linux; do
        mkdir -p "$demo/$side/config/precos" "$demo/$side/corventa"
        scripts/make-databases --dir "$demo/$side/databases" --demo >/dev/null
    done
    # Linux: as scripts/demo writes them. Windows: the same keys, with
    # Windows' line ends and paths, and a reports folder with an accent.
    local db=$demo/linux/databases
    printf '[Banco]\nHost=%s\nDatabase=%s\n' "$FB_HOST" "$db/pharmacy.fdb" >"$demo/linux/corventa/database.ini"
    (umask 077
     printf '%s\n' "[PriceServer]" "Host=$FB_HOST" "Port=$FB_PORT" \
        "PriceListDatabase=$db/palvor.fdb" "PriceListUser=SYSDBA" "PriceListPassword=$ISC_PASSWORD" \
        "DownloadLogDatabase=$db/precos.fdb" "DownloadLogUser=SYSDBA" "DownloadLogPassword=$ISC_PASSWORD" \
        "[Pharmacy]" "SettingsFile=$demo/linux/corventa/database.ini" "Port=$FB_PORT" \
        "User=SYSDBA" "Password=$ISC_PASSWORD" "Charset=WIN1252" "Digest=5F4DCC3B5AA765D61D8327DEB882CF99" \
        >"$demo/linux/config/precos/precos.ini")
    db=$demo/wine/databases
    printf '[Banco]\r\nHost=%s\r\nDatabase=%s\r\n' "$FB_HOST" "$db/pharmacy.fdb" >"$demo/wine/corventa/database.ini"
    (umask 077
     printf '%s\r\n' "[PriceServer]" "Host=$FB_HOST" "Port=$FB_PORT" \
        "PriceListDatabase=$db/palvor.fdb" "PriceListUser=SYSDBA" "PriceListPassword=$ISC_PASSWORD" \
        "DownloadLogDatabase=$db/precos.fdb" "DownloadLogUser=SYSDBA" "DownloadLogPassword=$ISC_PASSWORD" \
        "[Pharmacy]" "SettingsFile=$(windows_path "$demo/wine/corventa/database.ini")" "Port=$FB_PORT" \
        "User=SYSDBA" "Password=$ISC_PASSWORD" "Charset=WIN1252" "Digest=5F4DCC3B5AA765D61D8327DEB882CF99" \
        "[Reports]" "Folder=$(windows_path "$demo/wine/relatórios")" >"$demo/wine/config/precos/precos.ini")

    # Every table of the pharmacy database ordered by its key: X.txt those
    # that an undo gives back, X-promotions.txt the promotions, whose
    # discounts the closing statements recompute after an update and after
    # an undo alike; X-downloads.txt the download log but its times.
    dump() {
        local dir=$1 out=$2
        {
            echo "SET HEADING ON;"
            echo "SELECT * FROM FILIAIS ORDER BY FIL_CODIGO;"
            echo "SELECT * FROM CLASSES ORDER BY CLA_CODIGO;"
            echo "SELECT * FROM CODBARRAS ORDER BY BAR_CODIGO, PRO_CODIGO, ULTIMA_ALTERACAO;"
            echo "SELECT * FROM PRODUTOS ORDER BY PRO_CODIGO;"
            echo "SELECT * FROM PRODUTOS_PRECOS ORDER BY FIL_CODIGO, PRO_CODIGO;"
        } | scripts/firebird-server isql "$dir/pharmacy.fdb" >"$out" 2>&1
        {
            echo "SET HEADING ON;"
            echo "SELECT * FROM PROD_PROMOCOES ORDER BY PRM_CODIGO;"
            echo "SELECT * FROM PRODUTOS_PROM_QTDE ORDER BY PPQ_CODIGO;"
        } | scripts/firebird-server isql "$dir/pharmacy.fdb" >"${out%.txt}-promotions.txt" 2>&1
        echo "SELECT CLI_CNPJ, CAST(DOW_DATA AS DATE), PRE_NUMERO, REVISTA FROM DOWNLOADS ORDER BY CLI_CNPJ, DOW_DATA;" |
            scripts/firebird-server isql "$dir/precos.fdb" >"${out%.txt}-downloads.txt" 2>&1
    }
    # The time stamps an update writes (ULTIMA_ALTERACAO of the price rows)
    # differ between two runs: comparing two updates sees their day only.
    days() { sed -E 's/([0-9]{4}-[0-9]{2}-[0-9]{2}) [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{4}/\1 --:--:--.----/g' "$1"; }
    #   same NAME A B [days] [PART...]: A.txt and B.txt (with days, to the
    #   day), and A-PART.txt and B-PART.txt
    same() {
        local name=$1 a=$2 b=$3 filter=cat part ok=1; shift 3
        [ "${1:-}" = days ] && { filter=days; shift; }
        diff <($filter "$a") <($filter "$b") >"$demo/diff-$name.txt" || ok=0
        for part in "$@"; do
            diff <($filter "${a%.txt}-$part.txt") <($filter "${b%.txt}-$part.txt") >>"$demo/diff-$name.txt" || ok=0
        done
        if [ "$ok" = 1 ]; then
            say "demo: $name: the same rows"
        else
            say "demo: $name: rows differ ($(grep -c '^[<>]' "$demo/diff-$name.txt") lines, $demo/diff-$name.txt)"
            failed=1
        fi
    }
    local failed=0 code
    dump "$demo/linux/databases" "$demo/fresh.txt"

    # Linux.
    run_linux() {
        local code=0
        env PRECOS_CONFIG="$demo/linux/config/precos/precos.ini" XDG_DATA_HOME="$demo/linux/data" \
            LANG=pt_BR.UTF-8 "$linux" "$@" >"$demo/linux/out$1.txt" 2>"$demo/linux/err$1.txt" || code=$?
        echo "$code"
    }
    code=$(run_linux --update); say "demo: build/precos --update: $code"; echo "$code" >"$demo/linux/code--update"
    dump "$demo/linux/databases" "$demo/linux-updated.txt"

    # Windows: the window first, then two updates at once.
    export PRECOS_CONFIG
    PRECOS_CONFIG=$(windows_path "$demo/wine/config/precos/precos.ini")
    say "demo: the window under Wine and Xvfb, its screenshot in $demo/precos-wine.png"
    PRECOS_SCREENSHOT=$(windows_path "$demo/precos-wine.png") \
        xvfb-run -a -s "-screen 0 1280x800x24" wine "$exe" >"$demo/wine/window.txt" 2>&1 || true
    local a b
    (c=0; wine "$exe" --update >"$demo/wine/out-a.txt" 2>"$demo/wine/err-a.txt" || c=$?; echo $c >"$demo/wine/code-a") &
    a=$!
    (c=0; wine "$exe" --update >"$demo/wine/out-b.txt" 2>"$demo/wine/err-b.txt" || c=$?; echo $c >"$demo/wine/code-b") &
    b=$!
    wait "$a" "$b"
    say "demo: two precos.exe --update at once: $(cat "$demo/wine/code-a") and $(cat "$demo/wine/code-b")"
    case "$(cat "$demo/wine/code-a") $(cat "$demo/wine/code-b")" in
        "0 5"|"5 0") grep -h "Outra atualização" "$demo"/wine/err-[ab].txt | sed 's/^/  /' || true ;;
        *) say "demo: not one run and one refusal"; failed=1 ;;
    esac
    dump "$demo/wine/databases" "$demo/wine-updated.txt"
    same update "$demo/linux-updated.txt" "$demo/wine-updated.txt" days promotions downloads

    code=0; wine cmd /c "$(windows_path "$exe")" --status >"$demo/wine/status.txt" 2>&1 || code=$?
    say "demo: precos.exe --status through cmd: $code, $(wc -l <"$demo/wine/status.txt") lines"

    code=0; wine "$exe" --undo >"$demo/wine/out--undo.txt" 2>"$demo/wine/err--undo.txt" || code=$?
    say "demo: precos.exe --undo: $code"
    dump "$demo/wine/databases" "$demo/wine-undone.txt"
    code=$(run_linux --undo); say "demo: build/precos --undo: $code"
    dump "$demo/linux/databases" "$demo/linux-undone.txt"
    same undo "$demo/linux-undone.txt" "$demo/wine-undone.txt" days promotions downloads
    # Taken back: the fresh pharmacy database's rows, to the time stamps;
    # the promotions' discounts follow the restored prices, and the
    # download stays recorded.
    same undone-as-fresh "$demo/fresh.txt" "$demo/wine-undone.txt"
    return "$failed"
}
