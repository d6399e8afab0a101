"""Two workstations (two configuration folders) and one hub folder, through qrv-invoke: A publishes, B
clones, A pushes a saved version, B's push is refused until it knows the new revision; the hub copy holds
no sign-in attempts, document accesses or change marks, no temporary file is left, and connecting leaves
hub.quorvel as it was.

    hub_test.py QRV-INVOKE"""
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Invoke  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    hub = os.path.join(cartella, "hub")
    pa = os.path.join(cartella, "a.quorvel")
    pb = os.path.join(cartella, "b")

    def sqlite(file, sql):
        return subprocess.run(["sqlite3", file, sql], check=True, capture_output=True, text=True).stdout.strip()

    def impronta(file):
        with open(file, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def nascosti():
        return [n for radice, _, nomi in os.walk(hub) for n in nomi if n.startswith(".")]

    a = Invoke(programma, os.path.join(cartella, "config-a"))
    a.ok("progetto_crea", percorso=pa, dati={"name": "P", "projectCode": "P1"})
    a.ok("accedi", uid="admin", password=PASSWORD)
    # Creating a project leaves unsaved marks: publishing refuses them.
    assert a.chiama("sync_pubblica", cartella=hub)["err"]["key"] == "sync.unsaved_changes"
    a.ok("versione_salva", messaggio="inizio")
    stato = a.ok("sync_pubblica", cartella=hub)
    assert (stato["collegato"], stato["revisioneHub"], stato["revisioneNota"], stato["commitInAttesa"]) == (True, 0, 0, 0), stato
    copia = os.path.join(hub, "hub.quorvel")
    for tabella in ("login_attempt", "document_access", "dirty_entity"):
        assert sqlite(copia, f"SELECT COUNT(*) FROM {tabella}") == "0", tabella
    assert sqlite(copia, "PRAGMA journal_mode") == "delete"
    assert nascosti() == [], nascosti()
    assert a.chiama("sync_pubblica", cartella=hub)["err"]["key"] == "sync.already_connected"

    # Connecting reads the hub without writing it.
    prima = impronta(copia)
    a.ok("sync_collega", cartella=hub)
    assert impronta(copia) == prima

    b = Invoke(programma, os.path.join(cartella, "config-b"))
    assert b.ok("sync_clona", cartella=hub, destinazione=pb) is None
    assert b.chiama("sync_stato")["err"]["key"] == "auth.not_logged_in"
    b.ok("accedi", uid="admin", password=PASSWORD)
    assert b.chiama("sync_clona", cartella=hub, destinazione=pb)["err"]["key"] == "project.file_exists"

    # A hazard edit travels from A to the hub.
    a.ok("entita_crea", tabella="hazard_category", dati={"name": "Da A"})
    a.ok("versione_salva", messaggio="categoria")
    esito = a.ok("sync_push")
    assert (esito["inviato"], esito["nuovaRevisione"], esito["versioni"]) == (True, 1, 1), esito
    assert sqlite(copia, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Da A'") == "1"
    assert sorted(os.listdir(os.path.join(hub, "incoming"))) == []
    assert [n[:11] for n in os.listdir(os.path.join(hub, "applied"))] == ["0000000001_"]
    assert a.ok("sync_push")["inviato"] is False
    for tabella in ("login_attempt", "document_access", "dirty_entity"):
        assert sqlite(copia, f"SELECT COUNT(*) FROM {tabella}") == "0", tabella

    # B has not pulled revision 1: its push is refused and writes nothing.
    b.ok("entita_crea", tabella="hazard_category", dati={"name": "Da B"})
    b.ok("versione_salva", messaggio="categoria")
    rifiuto = b.chiama("sync_push")["err"]
    assert rifiuto == {"key": "sync.push_rejected", "params": {"base": 0, "hub": 1}}, rifiuto
    assert os.listdir(os.path.join(hub, "incoming")) == []
    assert nascosti() == [], nascosti()
    a.chiudi()
    b.chiudi()
