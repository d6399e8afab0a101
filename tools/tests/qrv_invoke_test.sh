#!/usr/bin/env bash
# Drives qrv-invoke with a scripted session and compares every reply line with the expected one; then
# checks what the session left in the configuration folder.
set -euo pipefail
invoke=$1 richieste=$2 atteso=$3
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

"$invoke" --config "$cartella/config" < "$richieste" > "$cartella/uscita"
diff -u "$atteso" "$cartella/uscita"

# The preferences changed by the session were written, in the file's layout.
printf '{\n  "lingua": "it",\n  "libreria": null,\n  "recenti": [],\n  "tema": "dark"\n}' > "$cartella/preferenze.attese"
cmp "$cartella/preferenze.attese" "$cartella/config/preferenze.json"

# A second run over the same folder starts from the saved preferences.
echo '{"cmd":"preferenze"}' | "$invoke" --config "$cartella/config" > "$cartella/seconda"
echo '{"ok":{"lingua":"it","libreria":null,"recenti":[],"tema":"dark"}}' | diff -u - "$cartella/seconda"

# Usage errors are not answered as replies.
if "$invoke" < /dev/null 2>/dev/null; then echo "qrv-invoke ran without --config"; exit 1; fi
echo "qrv-invoke: all replies as expected"
