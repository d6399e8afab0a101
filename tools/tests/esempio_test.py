"""The example project from outside with the clock at 2025-08-31: created, open with nobody signed in,
each of its six SIFs previewed after the administrator signs in, and opened again without a change to save.

    esempio_test.py QRV-INVOKE"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Controlli, Invoke, PASSWORD, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
controlla = Controlli()
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "unita100.quorvel")

    def sqlite(sql):
        return sqlite3_cli(p, sql)

    inv = Invoke(programma, os.path.join(cartella, "config"), "--clock", "2025-08-31T08:00:00Z")
    esito = inv.ok("progetto_crea_esempio", percorso=os.path.join(cartella, "unita100"), lingua="en")
    controlla(list(esito) == ["nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword", "versionUid"],
              f"reply keys {list(esito)}")
    controlla(esito["conteggi"].get("sif") == 6 and esito["conteggi"].get("sif_device") == 19,
              f"counts {esito['conteggi']}")
    sessione = inv.ok("sessione")
    controlla(sessione["percorso"] == p and sessione["attore"] is None, f"session {sessione}")
    controlla(inv.chiama("entita_elenco", tabella="sif") == {"err": {"key": "auth.not_logged_in"}},
              "project commands wait for a sign-in")
    inv.ok("accedi", uid="admin", password=PASSWORD)
    sif = {r["sif_id"]: r["id"] for r in inv.ok("entita_elenco", tabella="sif")}
    controlla(sorted(sif) == [f"SIF00{n}" for n in range(1, 7)], f"SIFs {sorted(sif)}")
    for codice, ident in sorted(sif.items()):
        risposta = inv.chiama("sif_anteprima_calcolo", sifId=ident)
        controlla("ok" in risposta, f"preview of {codice}: {risposta}")
    controlla(sqlite("SELECT verification_date FROM sil_verification v JOIN sif s ON s.id = v.sif_id "
                     "WHERE s.sif_id = 'SIF001' AND v.revision_number = 1") == "2023-05-31T09:00:00.000000Z",
              "dates follow the clock")

    inv.ok("progetto_apri", percorso=p)
    controlla(sqlite("SELECT COUNT(*) FROM dirty_entity") == "0", "opening again leaves nothing to save")
    controlla(sqlite("PRAGMA integrity_check") == "ok", "integrity")
    inv.chiudi()
controlla.fine("example project: created, signed in, six previews, reopened clean")
