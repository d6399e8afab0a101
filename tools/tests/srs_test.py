"""SRS records driven from outside: an SRS is edited with its revision rule, taken through review,
approval and implementation, given attachments that are exported and opened, and shown with its SIF data;
the sqlite3 program and cmp check the stored rows, the shared blob and the exported bytes.

    srs_test.py QRV-INVOKE"""
import filecmp
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Controlli, Invoke  # noqa: E402

programma = sys.argv[1]
controlla = Controlli()
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")
    run = os.path.join(cartella, "run")
    os.mkdir(run, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = run

    def sqlite(sql):
        return subprocess.run(["sqlite3", p, sql], check=True, capture_output=True, text=True).stdout.strip()

    q = Invoke(programma, os.path.join(cartella, "config"))
    q.ok("progetto_crea", percorso=p, dati={"name": "P", "projectCode": "P1"})
    q.ok("accedi", uid="admin", password="iniziale-di-prova")
    q.ok("utente_crea", dati={"uid": "guest", "nome": "Guest", "attivo": True, "ruoli": ["team_member"]},
         password="segreta")

    sif = q.crea("sif", sif_id="SIF001", title="High pressure", sil_target=2, demand_mode="high")
    controlla([r["sif_id"] for r in q.ok("srs_sif_disponibili")] == ["SIF001"], "the SIF is available")
    srs = q.crea("srs", sif_id=sif, document_number="SRS-001", title="High pressure trip",
                 safety_function_description="Close XV-1", sil_requirement=2, pfd_target=0.001,
                 response_time_requirement=2, proof_test_interval=8760)
    controlla(q.ok("srs_sif_disponibili") == [], "a SIF with an SRS is no longer available")

    # Updates: the comma decimal is the same number, a key change raises the revision once.
    r = q.ok("srs_aggiorna", id=srs, dati={"pfd_target": "0,001", "title": "HP trip"})
    controlla(r["revision"] == "01" and r["title"] == "HP trip", f"no revision for an equal number: {r}")
    r = q.ok("srs_aggiorna", id=srs, dati={"sil_requirement": 3, "functional_requirement": "Trip at 12 bar"})
    controlla(r["revision"] == "02", f"a key change raises the revision: {r}")
    controlla(sqlite("SELECT revision_number || ' ' || revision_description FROM srs_revision")
              == "02 Updated: functional_requirement, sil_requirement", "one history row in key order")
    err = q.chiama("srs_aggiorna", id=srs, dati={"pfd_target": 0.01, "colour": "red"})["err"]
    controlla(err == {"key": "db.unknown_field", "params": {"field": "colour"}}, f"unknown field: {err}")
    controlla(sqlite("SELECT COUNT(*) FROM srs_revision") == "1", "a refused update leaves no history row")

    # SIF data in high demand.
    dati = q.ok("srs_dati_sif", id=srs)
    controlla(list(dati) == ["sifId", "codiceSif", "titoloSif", "demandMode", "metrica", "unita", "sil", "target",
                             "targetTesto", "intervalloTesto", "bersagli", "input", "output", "matriceCe", "hazard"],
              f"key order of the SIF data: {list(dati)}")
    controlla((dati["metrica"], dati["unita"], dati["sil"], dati["targetTesto"]) == ("PFH", "1/h", 3, "< 1.0e-07"),
              f"high-demand band: {dati}")

    # Workflow and a comment resolved by the engineer's role only.
    controlla(q.ok("srs_transizione", id=srs, azione="submit_review")["status"] == "review", "submitted")
    r = q.ok("srs_transizione", id=srs, azione="approve", commenti="Fine")
    controlla((r["status"], r["approval_comments"], r["reviewed_by"]) == ("approved", "Fine", None),
              f"approved without a review step: {r}")
    err = q.chiama("srs_transizione", id=srs, azione="approve")["err"]
    controlla(err == {"key": "workflow.invalid_transition", "params": {"action": "approve", "status": "approved"}},
              f"approve twice: {err}")
    commento = q.crea("srs_comment", srs_id=srs, comment="Trip value?")
    r = q.ok("srs_risolvi_commento", id=commento, statoCommento="resolved", risoluzione="12 bar")
    controlla(r["status"] == "resolved" and r["resolved_by"] == 1, f"resolved: {r}")

    # Attachments on the approved SRS: two of one content share a blob; export and private copy.
    disegno = os.path.join(cartella, "Loop.PDF")
    with open(disegno, "wb") as f:
        f.write(os.urandom(250000))
    copia = os.path.join(cartella, "copy.pdf")
    with open(copia, "wb") as f:
        f.write(open(disegno, "rb").read())
    a = q.ok("srs_allegato_crea", srsId=srs, percorso=disegno, dati={"attachment_type": "drawing", "title": " "})
    controlla((a["title"], a["file_name"], a["file_size"]) == ("Loop.PDF", "Loop.PDF", 250000), f"attached: {a}")
    b = q.ok("srs_allegato_crea", srsId=srs, percorso=copia, dati={"attachment_type": "other"})
    controlla(b["file_sha256"] == a["file_sha256"], "equal contents, equal digests")
    controlla(sqlite("SELECT COUNT(*) FROM blob") == "1", "equal contents share one blob row")
    err = q.chiama("srs_allegato_crea", srsId=srs, percorso=p, dati={"attachment_type": "other"})["err"]
    controlla(err["key"] == "file.extension_not_allowed", f"the project file is no attachment: {err}")
    uscita = os.path.join(cartella, "uscita.pdf")
    with open(uscita, "w") as f:
        f.write("earlier")
    controlla(q.ok("srs_allegato_esporta", id=a["id"], destinazione=uscita) is None, "exported")
    controlla(filecmp.cmp(disegno, uscita, shallow=False), "exported bytes equal the file")
    controlla(q.ok("srs_allegato_apri", id=a["id"]) is None, "opened")
    digest = hashlib.sha256(open(disegno, "rb").read()).hexdigest()
    privata = os.path.join(run, "quorvel", digest[:16], "Loop.PDF")
    controlla(os.path.isfile(privata) and filecmp.cmp(disegno, privata, shallow=False), "the private copy")
    controlla(oct(os.stat(privata).st_mode & 0o777) == "0o600", "the private copy is the owner's only")

    # Somebody without the role may read and export, not write.
    q.ok("esci")
    q.ok("accedi", uid="guest", password="segreta")
    err = q.chiama("srs_allegato_sostituisci", id=a["id"], percorso=copia)["err"]
    controlla(err == {"key": "auth.forbidden", "params": {"roles": "amministratore, safety_engineer"}},
              f"guest replaces: {err}")
    controlla(q.ok("srs_dati_sif", id=srs)["codiceSif"] == "SIF001", "guest reads the SIF data")
    q.chiudi()
controlla.fine("srs records from outside: ok")
