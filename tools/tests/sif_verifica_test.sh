#!/usr/bin/env bash
# Drives qrv-invoke through a SIF verification: a new project, devices, a SIF with its devices, the
# calculation preview and the recorded verification. Then checks that the recording answers the same
# evaluation and compliance result as the preview, that the stored revision's snapshot holds exactly
# those (keys in the same order), and that the stored totals and status follow from them.
set -euo pipefail
invoke=$1 richieste=$2
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

sed "s|@DIR@|$cartella|g" "$richieste" > "$cartella/richieste"
QRV_INITIAL_ADMIN_PASSWORD=iniziale-di-prova "$invoke" --config "$cartella/config" < "$cartella/richieste" \
  > "$cartella/uscita"

python3 - "$cartella/uscita" <<'PY'
import json, sys

righe = [json.loads(r) for r in open(sys.argv[1], encoding="utf-8")]
def ok(i):
    assert "ok" in righe[i], f"line {i + 1}: {righe[i]}"
    return righe[i]["ok"]
def testo(v):
    # Compact text keeps the key order, so equal texts mean equal keys in equal order.
    return json.dumps(v, separators=(",", ":"), ensure_ascii=False)

assert len(righe) == 17, len(righe)
for i in range(0, 10):
    ok(i)
ids = [ok(i)["id"] for i in range(2, 10)]
assert ids == [1, 2, 3, 1, 1, 2, 3, 4], ids
assert ok(10) == "SIF002", ok(10)

anteprima = ok(11)
assert list(anteprima) == ["silTarget", "valutazione", "conformita", "bande", "rrf"], list(anteprima)
registrata = ok(12)
assert list(registrata) == ["verificaId", "revisione", "valutazione", "conformita", "approvazioneInvalidata"]
assert registrata["verificaId"] == 1 and registrata["revisione"] == 1
assert registrata["approvazioneInvalidata"] is False
assert testo(registrata["valutazione"]) == testo(anteprima["valutazione"])
assert testo(registrata["conformita"]) == testo(anteprima["conformita"])

revisione = ok(13)
istantanea = json.loads(revisione["calculation_breakdown_snapshot"])
assert list(istantanea)[-1] == "conformita"
assert testo(istantanea.pop("conformita")) == testo(anteprima["conformita"])
assert testo(istantanea) == testo(anteprima["valutazione"])
v = anteprima["valutazione"]
assert revisione["is_current"] == 1 and revisione["revision_number"] == 1 and revisione["approved"] == 0
assert revisione["pfd_calculated"] == v["dettaglio"]["pfdTotale"]
assert revisione["sil_achieved"] == v["silLoop"]
assert revisione["governing_constraint"] == v["vincoloDeterminante"]
assert revisione["verified_by"] == 1

sif = ok(14)
assert sif["status"] == "verification"
assert sif["pfd_total"] == v["dettaglio"]["pfdTotale"]
assert sif["pfh_total"] is None
assert sif["rrf_achieved"] == anteprima["rrf"] == 1.0 / v["dettaglio"]["pfdTotale"]
assert sif["spurious_trip_rate"] == v["dettaglio"]["spurio"]["totaleAnno"]

assert righe[15] == {"err": {"key": "sif.verification_checklist_incomplete"}}, righe[15]
# Recording changed nothing the calculation reads.
assert testo(ok(16)) == testo(anteprima)
print("qrv-invoke: the recorded revision holds the previewed evaluation")
PY
