# Sourced by the scripts that use the private Firebird server of the build
# tree (scripts/firebird-server makes and starts it). Its folder is
# $PRECOS_FIREBIRD, else build/firebird in the repository.
#
#   fb_folder         prints the folder
#   fb_load           sets FB_HOST, FB_PORT and FB_SERVER (host/port, what a
#                     location starts with: "$FB_SERVER:/path/x.fdb") and
#                     exports ISC_USER and ISC_PASSWORD (SYSDBA), which the
#                     client library takes when a tool is not given a user
#                     and password on its command line: nothing secret
#                     appears in a process list. Ends the script with a
#                     message when the server was never made.
#   fb_answers        true when the server answers SYSDBA (after fb_load)

fb_folder() {
    if [ -n "${PRECOS_FIREBIRD:-}" ]; then
        case "$PRECOS_FIREBIRD" in
            /*) echo "$PRECOS_FIREBIRD" ;;
            *) echo "$PWD/$PRECOS_FIREBIRD" ;;
        esac
    else
        echo "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/firebird"
    fi
}

# fb_conf KEY: the value of KEY in the server's firebird.conf.
fb_conf() { sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p" "$(fb_folder)/firebird.conf"; }

fb_load() {
    local dir
    dir=$(fb_folder)
    if [ ! -r "$dir/firebird.conf" ] || [ ! -r "$dir/SYSDBA.password" ]; then
        echo "${0##*/}: no private Firebird server in $dir (start it with scripts/firebird-server start)" >&2
        exit 1
    fi
    FB_HOST=$(fb_conf RemoteBindAddress)
    FB_PORT=$(fb_conf RemoteServicePort)
    FB_SERVER=$FB_HOST/$FB_PORT
    ISC_USER=SYSDBA
    ISC_PASSWORD=$(head -n 1 "$dir/SYSDBA.password")
    export ISC_USER ISC_PASSWORD
}

fb_answers() { fbsvcmgr "$FB_SERVER:service_mgr" info_server_version >/dev/null 2>&1; }

