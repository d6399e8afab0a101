"""A device library driven through qrv-invoke from outside: a library chosen in a fresh folder, devices
and a composite, a search, a document uploaded, exported and deleted, the composite deleted; then the
sqlite3 program finds a sound library file.

    libreria_test.py QRV-INVOKE"""
import hashlib
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    lib = os.path.join(cartella, "nuova", "cartella", "dispositivi")
    q = Invoke(programma, os.path.join(cartella, "config"))
    info = q.ok("libreria_scegli", percorso=lib)
    assert info == {"percorso": lib + ".qrvlib", "dispositivi": 0}, info
    lib += ".qrvlib"

    def dispositivo(modello, **altro):
        dati = {"device_type": "input", "manufacturer": "Ölwerk", "model": modello, "sil_capable": 2,
                "lambda_du": 100, "test_interval": 12}
        dati.update(altro)
        return q.ok("libreria_crea", dati=dati)["id"]

    a = dispositivo("PT-100")
    b = dispositivo("PT-200", description="pressure transmitter")
    k = dispositivo("Coppia", is_composite=1)
    for m in (a, b):
        q.ok("libreria_componente_crea", dati={"parent_id": k, "device_id": m, "voting": "1oo1"})
    assert q.ok("libreria_leggi", id=k)["lambda_du"] == 200
    assert q.ok("libreria_info")["dispositivi"] == 3

    trovati = [r["model"] for r in q.ok("libreria_elenco", filtro={"ricerca": "ÖLWERK"})]
    assert trovati == ["Coppia", "PT-100", "PT-200"], trovati
    trovati = [r["model"] for r in q.ok("libreria_elenco", filtro={"ricerca": "Pressure", "soloSemplici": True})]
    assert trovati == ["PT-200"], trovati

    contenuto = b"%PDF-1.4 certificate\n" * 100
    sorgente = os.path.join(cartella, "Certificato SIL.pdf")
    with open(sorgente, "wb") as f:
        f.write(contenuto)
    doc = q.ok("libreria_documento_carica", deviceId=a, percorso=sorgente, dati={"certificate_number": "C-1"})
    assert doc["title"] == "Certificato SIL" and doc["file_size"] == len(contenuto), doc
    assert doc["file_sha256"] == hashlib.sha256(contenuto).hexdigest()
    uscita = os.path.join(cartella, "esportato.pdf")
    assert q.ok("libreria_documento_esporta", id=doc["id"], percorso=uscita) is None
    with open(uscita, "rb") as f:
        assert f.read() == contenuto
    rifiuto = q.chiama("libreria_documento_esporta", id=doc["id"], percorso=lib)
    assert rifiuto["err"]["key"] == "io.error", rifiuto
    assert q.ok("libreria_documento_elimina", id=doc["id"]) is None
    assert q.ok("libreria_documenti", deviceId=a) == []

    assert q.chiama("libreria_elimina", id=a)["err"]["key"] == "library.device_in_composite"
    assert q.ok("libreria_elimina", id=k) is None
    assert [r["model"] for r in q.ok("libreria_elenco")] == ["PT-100", "PT-200"]
    q.chiudi()

    def sqlite(sql):
        return sqlite3_cli(lib, sql)

    assert sqlite("PRAGMA application_id") == "1364350540"
    assert sqlite("PRAGMA user_version") == "4"
    assert sqlite("PRAGMA integrity_check") == "ok"
    assert sqlite("SELECT COUNT(*) FROM blob") == "0"
    assert sqlite("SELECT COUNT(*) FROM library_component") == "0"
print("library session ok")
