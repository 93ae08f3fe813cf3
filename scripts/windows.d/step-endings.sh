# Not among the default steps: `scripts/windows endings`. precos.exe
# --update of build-windows/dist under Wine, against the private Firebird
# server of this tree (started if it is not running, never stopped), ended
# three ways on a fresh copy each of a benchmark list
# (PRECOS_ENDINGS_ROWS rows, default 100,000, four in five found):
#   - ctrl-c: the program started under a terminal of its own (script(1)),
#     the byte Ctrl+C gives written to the terminal a few seconds in: the
#     run stops after the batch in flight, exit 130, the log says
#     "interrompida", no download is recorded;
#   - taskkill: `wine taskkill /f /im precos.exe`, an outright end; the next
#     start, --undo, completes the run's report from its journal first;
#   - kill9: kill -9 of the Wine process; the next start, --update, completes
#     the report, then walks the list whole and records the download; two
#     --undo take back both runs.
# In each the rows the ended run left changed (PRODUTOS_PRECOS against the
# fresh copy) are exactly the products of its report, and after the undo
# every table equals the fresh copy's (the promotions' discounts, which
# the closing statements recompute, and the download record aside).
# Everything goes to build-windows/endings/; it ends with 1 when anything
# differs from what is said above.
step_endings() {
    wine_env
    local top=$build/endings exe=$build/dist/precos.exe
    local rows=${PRECOS_ENDINGS_ROWS:-100000}
    against_private_server "$top" || return 1
    say "endings: a list of $rows rows"
    scripts/make-databases --dir "$top/fresh/databases" --bench --price-rows "$rows" --matched $((rows * 4 / 5)) \
        --products "$rows" --forced-writes off >"$top/make-databases.txt"
    # Wine's own processes start apart, so that a terminal's Ctrl+C reaches
    # only the program and what it starts, and away from this step's output,
    # which they would hold open.
    wine_start() {
        wineserver -p 60 </dev/null >/dev/null 2>&1
        wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    }
    wine_start

    local failed=0
    fail() { say "endings: $*"; failed=1; }
    # A fresh copy with the program's settings, as a Windows installation
    # has them; PRECOS_CONFIG names them.
    fresh_case() {
        local d=$top/$1
        mkdir -p "$d/databases" "$d/config" "$d/corventa"
        cp "$top/fresh/databases"/*.fdb "$d/databases/"
        printf '[Banco]\r\nHost=%s\r\nDatabase=%s\r\n' "$FB_HOST" "$d/databases/pharmacy.fdb" >"$d/corventa/database.ini"
        (umask 077
         printf '%s\r\n' "[PriceServer]" "Host=$FB_HOST" "Port=$FB_PORT" \
            "PriceListDatabase=$d/databases/palvor.fdb" "PriceListUser=SYSDBA" "PriceListPassword=$ISC_PASSWORD" \
            "DownloadLogDatabase=$d/databases/precos.fdb" "DownloadLogUser=SYSDBA" "DownloadLogPassword=$ISC_PASSWORD" \
            "[Pharmacy]" "SettingsFile=$(windows_path "$d/corventa/database.ini")" "Port=$FB_PORT" \
            "User=SYSDBA" "Password=$ISC_PASSWORD" "Charset=WIN1252" "Digest=5F4DCC3B5AA765D61D8327DEB882CF99" \
            "[Reports]" "Folder=$(windows_path "$d/relatorios")" >"$d/config/precos.ini")
        PRECOS_CONFIG=$(windows_path "$d/config/precos.ini")
        export PRECOS_CONFIG
    }
    # The tables an undo gives back, and the price rows alone, of a case.
    tables() {
        local d=$top/$1 out=$2
        {
            echo "SELECT * FROM FILIAIS ORDER BY FIL_CODIGO;"
            echo "SELECT * FROM CLASSES ORDER BY CLA_CODIGO;"
            echo "SELECT * FROM CODBARRAS ORDER BY BAR_CODIGO, PRO_CODIGO, ULTIMA_ALTERACAO;"
            echo "SELECT * FROM PRODUTOS ORDER BY PRO_CODIGO;"
        } | scripts/firebird-server isql "$d/databases/pharmacy.fdb" >"$out.txt" 2>&1
        echo "SELECT * FROM PRODUTOS_PRECOS ORDER BY FIL_CODIGO, PRO_CODIGO;" |
            scripts/firebird-server isql "$d/databases/pharmacy.fdb" >"$out-prices.txt" 2>&1
    }
    # The pharmacy database's attachments of a precos.exe, as the server sees them.
    attachments() {
        echo "SELECT COUNT(*) FROM MON\$ATTACHMENTS WHERE MON\$REMOTE_PROCESS CONTAINING 'precos.exe';" |
            scripts/firebird-server isql "$top/$1/databases/pharmacy.fdb" | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }'
    }
    downloads() {
        echo "SELECT COUNT(*) FROM DOWNLOADS;" | scripts/firebird-server isql "$top/$1/databases/precos.fdb" |
            awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }'
    }
    # The price rows the ended run left changed (NAME/ended-prices.txt,
    # dumped before the next start) are its report's products, at branch 1.
    changed_as_reported() {
        local name=$1 report=$2 changed reported
        changed=$( (diff "$top/fresh-tables-prices.txt" "$top/$name/ended-prices.txt" || true) |
                  awk '$1 == ">" { print $2 " " $3 }' | sort)
        reported=$(awk -F';' 'NR > 1 && $1 ~ /^[0-9]+$/ { print "1 " $1 }' "$report" | sort)
        if [ -n "$reported" ] && [ "$changed" = "$reported" ]; then
            say "endings: $name: the rows changed are the report's $(wc -l <<<"$reported") products"
        else
            fail "$name: $(wc -l <<<"$changed") price rows changed, $(wc -l <<<"$reported") products in the report"
        fi
    }
    as_fresh() {
        local name=$1
        tables "$name" "$top/$name/undone"
        if diff -q "$top/fresh-tables.txt" "$top/$name/undone.txt" >/dev/null &&
           diff -q "$top/fresh-tables-prices.txt" "$top/$name/undone-prices.txt" >/dev/null; then
            say "endings: $name: after the undo every table equals the fresh copy's"
        else
            fail "$name: after the undo the tables differ from the fresh copy's"
        fi
    }
    run() {  # run NAME WHAT ARGS...: precos.exe, its output in NAME/WHAT.txt; prints its exit code
        local name=$1 what=$2 code=0; shift 2
        wine "$exe" "$@" >"$top/$name/$what.txt" 2>&1 </dev/null || code=$?
        echo "$code"
    }
    tables fresh "$top/fresh-tables"

    # Ctrl+C in a terminal: script(1) gives the program one and hands it
    # what is written to its input, here Ctrl+C's byte, 0x03.
    local name=ctrl-c code
    fresh_case "$name"
    mkfifo "$top/$name/keys"
    script -qfec "wine '$exe' --update" /dev/null <"$top/$name/keys" >"$top/$name/terminal.txt" 2>&1 &
    local term=$!
    exec 7>"$top/$name/keys"
    sleep 6
    printf '\003' >&7
    code=0; wait "$term" || code=$?
    exec 7>&-
    say "endings: $name: precos.exe --update: $code"
    [ "$code" = 130 ] || fail "$name: exit $code, not 130"
    grep -q "| interrompida depois da linha" "$top/$name/relatorios/atualizacoes.log" ||
        fail "$name: the log does not say the run was stopped"
    [ "$(downloads "$name")" = 0 ] || fail "$name: a download was recorded"
    tables "$name" "$top/$name/ended"
    changed_as_reported "$name" "$(ls "$top/$name"/relatorios/atualizacao-*.csv)"
    code=$(run "$name" undo --undo); say "endings: $name: precos.exe --undo: $code"
    [ "$code" = 0 ] || fail "$name: --undo exit $code"
    as_fresh "$name"

    # An outright end, by taskkill /f or kill -9, a few seconds in.
    local how wine_pid next
    for how in taskkill kill9; do
        name=$how
        fresh_case "$name"
        wine "$exe" --update >"$top/$name/update.txt" 2>&1 </dev/null &
        wine_pid=$!
        sleep 6
        if [ "$how" = taskkill ]; then
            wine taskkill /f /im precos.exe >"$top/$name/taskkill.txt" 2>&1 || fail "$name: taskkill failed"
        else
            kill -9 "$wine_pid"
        fi
        code=0; wait "$wine_pid" || code=$?
        say "endings: $name: precos.exe --update ended: $code"
        sleep 2
        if [ "$how" = kill9 ]; then
            # Wine's server keeps a socket the killed process was waiting on
            # open (and so its attachment and its transaction, on the server)
            # until Wine's server ends: Windows closes a process's sockets as
            # it ends it. Wine is ended before the next start.
            say "endings: $name: the server still sees $(attachments "$name") attachments of precos.exe; Wine ended"
            wineserver -k
            wine_start
        fi
        say "endings: $name: the server sees $(attachments "$name") attachments of precos.exe"
        ls "$top/$name"/relatorios/atualizacao-*.diario >/dev/null 2>&1 || fail "$name: no journal left"
        ! ls "$top/$name"/relatorios/atualizacao-*.csv >/dev/null 2>&1 || fail "$name: a report was written"
        code=$(run "$name" status --status)
        grep -q "começou e não registrou o fim" "$top/$name/status.txt" && [ "$code" = 1 ] ||
            fail "$name: --status ($code) does not say the run ended without its end"
        tables "$name" "$top/$name/ended"
        # The next start completes the report from the journal.
        next=--undo; [ "$how" = kill9 ] && next=--update
        code=$(run "$name" next "$next"); say "endings: $name: the next start, precos.exe $next: $code"
        [ "$code" = 0 ] || fail "$name: $next exit $code"
        grep -q "foi completado agora" "$top/$name/next.txt" || fail "$name: the report was not completed"
        changed_as_reported "$name" "$(ls "$top/$name"/relatorios/atualizacao-*.csv | head -1)"
        if [ "$how" = kill9 ]; then
            code=$(run "$name" undo --undo); say "endings: $name: precos.exe --undo (the whole run): $code"
            [ "$code" = 0 ] || fail "$name: --undo exit $code"
            code=$(run "$name" undo2 --undo); say "endings: $name: precos.exe --undo (the ended run): $code"
            [ "$code" = 0 ] || fail "$name: the second --undo exit $code"
        fi
        as_fresh "$name"
    done
    return "$failed"
}
