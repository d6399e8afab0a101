"""The device library's exchange driven through qrv-invoke from outside: a project copies, compares and
updates a library composite and imports its documents; the library is exported as a ZIP package that
unzip, zipinfo and Python's zipfile check (devices.json against a golden file), imported into an empty
library (sqlite3 dumps compared), previewed and imported again in both modes, and refused whole when a
content is missing or damaged; entries Python writes with bzip2 and LZMA import too.

    libreria_scambio_test.py QRV-INVOKE GOLDEN-DEVICES-JSON"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, PASSWORD, sqlite3_cli  # noqa: E402

programma, golden = sys.argv[1], sys.argv[2]


sqlite = sqlite3_cli


def errore(risposta):
    assert "err" in risposta, risposta
    return risposta["err"]["key"]


with tempfile.TemporaryDirectory() as cartella:
    lib = os.path.join(cartella, "a.qrvlib")
    q = Invoke(programma, os.path.join(cartella, "config"))
    q.ok("libreria_scegli", percorso=lib)

    def dispositivo(modello, **altro):
        dati = {"device_type": "input", "manufacturer": "Acme", "model": modello, "sil_capable": 2,
                "lambda_du": 100, "test_interval": 12}
        dati.update(altro)
        return q.ok("libreria_crea", dati=dati)["id"]

    a = dispositivo("A", certificate_expiry=None)
    b = dispositivo("B", lambda_du=0.00005)
    k = dispositivo("K", is_composite=1, lambda_du=None)
    for m, ordine in ((a, 1), (b, 2)):
        q.ok("libreria_componente_crea", dati={"parent_id": k, "device_id": m, "voting": "1oo2", "quantity": 2,
                                                "beta_factor": 0.1, "sort_order": ordine})
    pdf = os.path.join(cartella, "cert.pdf")
    with open(pdf, "wb") as f:
        f.write(b"%PDF certificate")
    q.ok("libreria_documento_carica", deviceId=a, percorso=pdf, dati={"certificate_number": "C-1"})
    q.ok("libreria_documento_carica", deviceId=b, percorso=pdf, dati={"document_type": "manual", "title": "Man"})
    # Fixed uids and times, so that devices.json can be compared with a golden file.
    for tabella, prefisso in (("library_device", "dev"), ("library_document", "doc")):
        sqlite(lib, f"UPDATE {tabella} SET global_uid = '{prefisso}-' || id, created_at = '2026-01-0' || id || "
                    f"'T10:00:00.000000Z', updated_at = '2026-02-0' || id || 'T10:00:00.000000Z'")
    sqlite(lib, "UPDATE library_component SET global_uid = 'comp-' || id")

    # ---- the project link ----
    progetto = os.path.join(cartella, "p.quorvel")
    q.ok("progetto_crea", percorso=progetto, dati={"name": "P", "projectCode": "P1"})
    q.ok("accedi", uid="admin", password=PASSWORD)
    kk = q.ok("dispositivo_da_libreria", libraryUid="dev-3")
    assert q.ok("dispositivo_da_libreria", libraryUid="dev-3") == kk
    assert sqlite(progetto, "SELECT COUNT(*) FROM device_component") == "2"
    confronto = q.ok("dispositivo_confronta_libreria", id=kk)
    assert confronto["inLibreria"] and confronto["differenze"] == [] and not confronto["componentiDiversi"], confronto
    q.ok("libreria_aggiorna", id=b, dati={"lambda_du": 0.00007})
    assert q.ok("dispositivo_confronta_libreria", id=kk)["componentiDiversi"] is True
    assert q.ok("dispositivo_aggiorna_da_libreria", id=kk) is None
    assert q.ok("dispositivo_confronta_libreria", id=kk)["componentiDiversi"] is False
    assert q.ok("dispositivo_importa_documenti", id=kk) == {"importati": 2, "giaPresenti": 0}
    assert q.ok("dispositivo_importa_documenti", id=kk) == {"importati": 0, "giaPresenti": 2}
    assert sqlite(progetto, "SELECT COUNT(*) FROM blob") == "1"
    q.ok("libreria_aggiorna", id=b, dati={"lambda_du": 0.00005})
    sqlite(lib, "UPDATE library_device SET updated_at = '2026-02-0' || id || 'T10:00:00.000000Z'")

    # ---- ZIP export ----
    uscita = os.path.join(cartella, "lib.zip")
    manifest = q.ok("libreria_esporta_zip", percorso=uscita)
    assert list(manifest) == ["format", "formatVersion", "createdAt", "appVersion", "devices", "components",
                              "documents", "files"], manifest
    assert (manifest["devices"], manifest["components"], manifest["documents"], manifest["files"]) == (3, 2, 2, 1)
    subprocess.run(["unzip", "-tq", uscita], check=True, capture_output=True)
    righe = subprocess.run(["zipinfo", uscita], check=True, capture_output=True, text=True).stdout.splitlines()
    voci = [r for r in righe if r.startswith("-")]
    sha = hashlib.sha256(b"%PDF certificate").hexdigest()
    assert [v.split()[-1] for v in voci] == ["manifest.json", "devices.json", "files/" + sha], voci
    assert all(v.startswith("-rw-r--r--") and " defN " in v for v in voci), voci
    assert len({tuple(v.split()[-3:-1]) for v in voci}) == 1, voci
    with zipfile.ZipFile(uscita) as z:
        assert z.testzip() is None
        contenuti = {n: z.read(n) for n in z.namelist()}
        assert not z.comment
    assert json.loads(contenuti["manifest.json"]) == manifest
    with open(golden, "rb") as f:
        assert contenuti["devices.json"] == f.read(), contenuti["devices.json"].decode()

    # The ids: [] is an empty package; a composite brings its members; an unknown or repeated id is ignored.
    for ids, attesi in (([], 0), ([k], 3), ([a, a, 999], 1), ([k, a], 3)):
        m = q.ok("libreria_esporta_zip", percorso=os.path.join(cartella, "ids.zip"), ids=ids)
        assert m["devices"] == attesi, (ids, m)
    # A missing content fails and leaves the previous package whole.
    sqlite(lib, "DELETE FROM blob")
    with open(uscita, "rb") as f:
        prima = f.read()
    risposta = q.chiama("libreria_esporta_zip", percorso=uscita)
    assert risposta["err"] == {"key": "file.content_missing", "params": {"sha256": sha}}, risposta
    with open(uscita, "rb") as f:
        assert f.read() == prima
    assert errore(q.chiama("libreria_esporta_zip", percorso=lib)) == "io.error"

    # ---- import into an empty library: every row again ----
    lib2 = os.path.join(cartella, "b.qrvlib")
    q.ok("libreria_scegli", percorso=lib2)
    anteprima = q.ok("libreria_anteprima_zip", percorso=uscita)
    assert [v["stato"] for v in anteprima["voci"]] == ["new", "new", "new"], anteprima
    assert q.ok("libreria_importa_zip", percorso=uscita, modo="skip") == {
        "creati": 3, "aggiornati": 0, "saltati": 0, "conflitti": 0, "documentiImportati": 2}
    dump_dispositivi = ("SELECT global_uid, device_type, manufacturer, model, is_composite, lambda_du, pfd_value, "
                        "test_interval, sil_capable, certificate_expiry FROM library_device ORDER BY global_uid")
    dump_membri = ("SELECT c.global_uid, p.global_uid, d.global_uid, quantity, voting, beta_factor, sort_order "
                   "FROM library_component c JOIN library_device p ON p.id = c.parent_id "
                   "JOIN library_device d ON d.id = c.device_id ORDER BY c.global_uid")
    dump_documenti = ("SELECT x.global_uid, d.global_uid, x.document_type, x.title, x.certificate_number, x.file_name, "
                      "x.file_sha256, x.file_size FROM library_document x JOIN library_device d ON d.id = x.device_id "
                      "ORDER BY x.global_uid")
    for sql in (dump_dispositivi, dump_membri, dump_documenti):
        assert sqlite(lib, sql) == sqlite(lib2, sql), sql
    assert sqlite(lib2, "SELECT COUNT(*) || '/' || MIN(sha256) FROM blob") == "1/" + sha

    # Again: skip counts all three; update with one changed device and one new document.
    assert q.ok("libreria_importa_zip", percorso=uscita, modo="skip")["saltati"] == 3
    assert q.ok("libreria_importa_zip", percorso=uscita, modo="update")["saltati"] == 3
    sqlite(lib2, "UPDATE library_device SET description = 'cambiata' WHERE global_uid = 'dev-1'")
    sqlite(lib2, "DELETE FROM library_document WHERE global_uid = 'doc-2'")
    esito = q.ok("libreria_importa_zip", percorso=uscita, modo="update")
    assert esito == {"creati": 0, "aggiornati": 2, "saltati": 1, "conflitti": 0, "documentiImportati": 1}, esito
    assert sqlite(lib2, "SELECT description FROM library_device WHERE global_uid = 'dev-1'") == ""

    # ---- conflicts, and refusals that change nothing ----
    def pacchetto(nome, dispositivi, file=None, metodo=zipfile.ZIP_DEFLATED, manifest_extra=None):
        man = dict(manifest, devices=len(dispositivi), **(manifest_extra or {}))
        percorso = os.path.join(cartella, nome)
        with zipfile.ZipFile(percorso, "w", compression=metodo) as z:
            z.writestr("manifest.json", json.dumps(man))
            z.writestr("devices.json", json.dumps({"devices": dispositivi}))
            for n, dati in (file or {}).items():
                z.writestr("files/" + n, dati)
        return percorso

    base = json.loads(contenuti["devices.json"])["devices"]
    semplice = dict(base[0], components=[], documents=[])
    casi = [
        (dict(semplice, global_uid="x1", model=" "), "invalid_data"),
        (dict(semplice, global_uid="dev-1", model="Altro"), "uid_in_use"),
        (dict(semplice, global_uid="x2", device_type="logic"), "different_type"),
        (dict(semplice, global_uid="x3", model="K2", is_composite=1,
              components=[{"global_uid": "c9", "device_uid": "manca"}]), "missing_component"),
    ]
    p = pacchetto("conflitti.zip", [c for c, _ in casi])
    assert [v["motivo"] for v in q.ok("libreria_anteprima_zip", percorso=p)["voci"]] == [m for _, m in casi]
    assert q.ok("libreria_importa_zip", percorso=p, modo="update")["conflitti"] == 4

    stato_lib2 = sqlite(lib2, ".dump")
    nuovo = dict(semplice, global_uid="n1", model="N", documents=[
        {"global_uid": "nd", "file_name": "n.pdf", "file_sha256": hashlib.sha256(b"vero").hexdigest(), "title": "t"}])
    sha_n = hashlib.sha256(b"vero").hexdigest()
    for nome, file, chiave in (("manca.zip", {}, "library.zip_file_missing"),
                               ("rotto.zip", {sha_n: b"falso"}, "file.hash_mismatch")):
        assert errore(q.chiama("libreria_importa_zip", percorso=pacchetto(nome, [nuovo], file), modo="skip")) == chiave
    doppio = [dict(semplice, global_uid="d1", model="D"), dict(semplice, global_uid="d2", model="D")]
    assert errore(q.chiama("libreria_importa_zip", percorso=pacchetto("doppio.zip", doppio), modo="skip")) == \
        "validation.duplicate_device"
    # A PFD above 1 is no probability: refused as a negative one is.
    for pfd in (7.0, -0.5):
        fuori = [dict(semplice, global_uid="p7", model="P7", pfd_value=pfd)]
        assert errore(q.chiama("libreria_importa_zip", percorso=pacchetto("pfd.zip", fuori), modo="skip")) == \
            "validation.pfd_negative", pfd
    assert errore(q.chiama("libreria_anteprima_zip",
                           percorso=pacchetto("nuovo_formato.zip", [], manifest_extra={"formatVersion": 2}))) == \
        "library.zip_newer_format"
    # A repeated key anywhere in devices.json refuses the package.
    ripetuto = os.path.join(cartella, "ripetuto.zip")
    with zipfile.ZipFile(ripetuto, "w") as z:
        z.writestr("manifest.json", json.dumps(dict(manifest, devices=1)))
        z.writestr("devices.json", '{"devices": [{"global_uid": "r", "model": "R", "model": "S"}]}')
    assert errore(q.chiama("libreria_importa_zip", percorso=ripetuto, modo="skip")) == "library.zip_invalid"
    assert sqlite(lib2, ".dump") == stato_lib2

    # Entries that Python writes with bzip2 and LZMA import.
    for metodo, nome in ((zipfile.ZIP_BZIP2, "B2"), (zipfile.ZIP_LZMA, "LZ")):
        d = dict(nuovo, global_uid="g" + nome, model=nome,
                 documents=[dict(nuovo["documents"][0], global_uid="gd" + nome)])
        p = pacchetto(nome + ".zip", [d], {sha_n: b"vero"}, metodo)
        assert q.ok("libreria_importa_zip", percorso=p, modo="skip")["documentiImportati"] == 1
    assert sqlite(lib2, "PRAGMA integrity_check") == "ok"
    q.chiudi()
print("library exchange ok")
