#!/usr/bin/env bash
# Drives qrv-invoke through the document register and a safety document: a procedure with its file goes
# from draft to active and is exported and opened; the plan is saved, approved, changed again (revision
# "02") and restored to its Italian template. Then checks the replies, the exported bytes against the
# attached file, the one blob that two documents share (with the sqlite3 program) and the private copy
# made for opening, which qrv-invoke never hands to an application.
set -euo pipefail
invoke=$1 richieste=$2
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

mkdir -p "$cartella/uscita" "$cartella/run"
chmod 700 "$cartella/run"
head -c 300000 /dev/urandom > "$cartella/Procedura.PDF"
sed "s|@DIR@|$cartella|g" "$richieste" > "$cartella/richieste"
XDG_RUNTIME_DIR="$cartella/run" QRV_INITIAL_ADMIN_PASSWORD=iniziale-di-prova \
  "$invoke" --config "$cartella/config" < "$cartella/richieste" > "$cartella/uscita.jsonl"

cmp "$cartella/Procedura.PDF" "$cartella/uscita/esportato.pdf"
[ "$(sqlite3 "$cartella/documenti.quorvel" 'SELECT COUNT(*) FROM blob')" = 1 ]
hash=$(sha256sum "$cartella/Procedura.PDF" | cut -c1-16)
copia="$cartella/run/quorvel/$hash/Procedura.PDF"
cmp "$cartella/Procedura.PDF" "$copia"
[ "$(stat -c %a "$copia")" = 600 ] && [ "$(stat -c %a "$(dirname "$copia")")" = 700 ]

python3 - "$cartella/uscita.jsonl" <<'PY'
import json, sys

righe = [json.loads(r) for r in open(sys.argv[1], encoding="utf-8")]
def ok(i):
    assert "ok" in righe[i], f"line {i + 1}: {righe[i]}"
    return righe[i]["ok"]

assert len(righe) == 17, len(righe)
doc = ok(2)
assert doc["status"] == "draft" and doc["file_name"] == "Procedura.PDF" and doc["file_size"] == 300000, doc
assert ok(4)["file_sha256"] == doc["file_sha256"]
stati = [ok(i)["status"] for i in range(5, 9)]
assert stati == ["review", "review", "approved", "active"], stati
attivo = ok(8)
assert attivo["review_comments"] == "Checked" and attivo["approval_comments"] == "Fine", attivo
assert attivo["effective_date"] == attivo["approval_date"][:10], attivo
assert ok(9) is None and ok(10) is None
accessi = ok(11)
assert [a["tipo"] for a in accessi] == ["download", "download", "approve"], accessi
assert all(a["utente"] == "admin" for a in accessi)

salvato = ok(12)
assert (salvato["status"], salvato["revision"]) == ("draft", "01"), salvato
approvato = ok(14)
assert (approvato["status"], approvato["approvedBy"], approvato["approvalComments"]) == (
    "approved", "Administrator", "Approved"), approvato
riaperto = ok(15)
assert (riaperto["status"], riaperto["revision"]) == ("draft", "02"), riaperto
assert riaperto["approvedBy"] is None and riaperto["approvalComments"] == ""
assert riaperto["content"] == "# Plan\n\nSecond edition.\n"
ripristinato = ok(16)
assert (ripristinato["status"], ripristinato["revision"], ripristinato["language"]) == ("draft", "02", "it")
assert "**[da completare]**" in ripristinato["content"]
assert ripristinato["title"] != approvato["title"], ripristinato["title"]
PY
