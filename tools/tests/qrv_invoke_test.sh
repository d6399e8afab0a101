#!/usr/bin/env bash
# Drives qrv-invoke with a scripted session (create a project, sign in, create and list rows, save and
# list versions, and the refusals on the way) and compares every reply line with the expected one; then
# checks what the session left behind. "@DIR@" in both files stands for a fresh temporary folder; global
# ids and timestamps, which differ on every run, are compared as "@UUID@" and "@TS@".
set -euo pipefail
invoke=$1 richieste=$2 atteso=$3
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

sed "s|@DIR@|$cartella|g" "$richieste" > "$cartella/richieste"
QRV_INITIAL_ADMIN_PASSWORD=iniziale-di-prova "$invoke" --config "$cartella/config" < "$cartella/richieste" \
  | sed "s|$cartella|@DIR@|g" \
  | sed -E 's/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/@UUID@/g; s/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2})/@TS@/g' \
  > "$cartella/uscita"
diff -u "$atteso" "$cartella/uscita"

# The preferences changed by the session were written, in the file's layout.
printf '{\n  "lingua": "it",\n  "libreria": null,\n  "recenti": [\n    "%s/impianto.quorvel"\n  ],\n  "tema": "dark"\n}' \
  "$cartella" > "$cartella/preferenze.attese"
cmp "$cartella/preferenze.attese" "$cartella/config/preferenze.json"
test -f "$cartella/impianto.quorvel"

# A second run over the same folder starts from the saved preferences.
echo '{"cmd":"preferenze"}' | "$invoke" --config "$cartella/config" > "$cartella/seconda"
printf '{"ok":{"lingua":"it","libreria":null,"recenti":["%s/impianto.quorvel"],"tema":"dark"}}\n' "$cartella" \
  | diff -u - "$cartella/seconda"

# Usage errors are not answered as replies.
if "$invoke" < /dev/null 2>/dev/null; then echo "qrv-invoke ran without --config"; exit 1; fi
echo "qrv-invoke: all replies as expected"
