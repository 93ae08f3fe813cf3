# Debian's sources of Qt, the Firebird client and the three libraries it
# needs (zlib for its wire compression), fetched into the cache with apt
# lists of their own: the system's apt lists and sources are never touched.
step_sources() {
    local w=$cache/sources
    local packages=("$qt_source" "$firebird_source" "$tommath_source" "$tomcrypt_source" "$zlib_source")
    local p missing=()
    for p in "${packages[@]}"; do
        ls "$w/${p}_"*.dsc >/dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        say "fetching Debian's sources of ${missing[*]} into $w"
        mkdir -p "$w/lists/partial"
        cat >"$w/src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        local o=(-o "Dir::Etc::SourceList=$w/src.sources" -o Dir::Etc::SourceParts=/dev/null
                 -o "Dir::State::Lists=$w/lists" -o Debug::NoDropPrivs=true -q)
        apt-get "${o[@]}" update >/dev/null
        (cd "$w" && apt-get "${o[@]}" source --download-only "${missing[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
        for p in "${missing[@]}"; do
            ls "$w/${p}_"*.dsc >/dev/null 2>&1 || { echo "windows: $p's source did not arrive" >&2; return 1; }
        done
    fi
    # The versions that the stamps read.
    for p in "${packages[@]}"; do
        echo "$p $(ls "$w/${p}_"*.dsc | head -1 | xargs basename)"
    done >"$w/versions"
}
