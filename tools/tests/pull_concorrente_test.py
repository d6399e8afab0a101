"""One workstation, two program processes on its project file (two windows on one file): process A1 pulls
a hub package of 800 devices and a new name for a hazard category while process A2 saves a new name of
that same category, started at spread moments after the pull. Whatever the moment, an edit that A2 had
acknowledged is never lost without a word: either the pull refuses it as an unsaved change, or meets it as
a conflict and applies nothing, or applies first and the edit then lands on the pulled row. With A2 also
saving a version, the project never ends with the hub's name and no conflict shown.

The moments are only spread, not aimed: every outcome is checked for every one of them.

    pull_concorrente_test.py QRV-INVOKE"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, PASSWORD, sqlite3_cli  # noqa: E402

DISPOSITIVI = 800
ATTESE = (0.0, 0.003, 0.007, 0.015, 0.03, 0.05, 0.075, 0.1)

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    hub = os.path.join(cartella, "hub")
    modello = os.path.join(cartella, "a.quorvel")
    a = Invoke(programma, os.path.join(cartella, "config-a"))
    a.ok("progetto_crea", percorso=modello, dati={"name": "P", "projectCode": "P1"})
    a.ok("accedi", uid="admin", password=PASSWORD)
    a.crea("hazard_category", name="HZ001")
    a.ok("versione_salva", messaggio="inizio")
    a.ok("sync_pubblica", cartella=hub)
    a.chiudi()

    b = Invoke(programma, os.path.join(cartella, "config-b"))
    b.ok("sync_clona", cartella=hub, destinazione=os.path.join(cartella, "b.quorvel"))
    b.ok("accedi", uid="admin", password=PASSWORD)
    # Sent in batches: a batch's replies must fit the pipe while the next requests are written.
    for inizio in range(0, DISPOSITIVI, 20):
        for i in range(inizio, inizio + 20):
            b.manda("entita_crea", tabella="device",
                    dati={"device_type": "input", "manufacturer": "M", "model": f"D{i}", "sil_capable": 2})
        for i in range(inizio, inizio + 20):
            assert "ok" in b.ricevi(), i
    categoria = next(c for c in b.ok("entita_elenco", tabella="hazard_category") if c["name"] == "HZ001")
    b.ok("entita_aggiorna", tabella="hazard_category", id=categoria["id"], dati={"name": "dal hub"})
    b.ok("versione_salva", messaggio="dispositivi e nome")
    assert b.ok("sync_push")["nuovaRevisione"] == 1
    b.chiudi()

    a1 = Invoke(programma, os.path.join(cartella, "config-a1"))
    a2 = Invoke(programma, os.path.join(cartella, "config-a2"))
    esiti = {}
    fallimenti = []
    prova = 0
    for con_versione in (False, True):
        for attesa in ATTESE:
            prova += 1
            p = os.path.join(cartella, f"a{prova}.quorvel")
            shutil.copyfile(modello, p)
            a1.apri(p)
            a2.apri(p)
            id_locale = next(c["id"] for c in a2.ok("entita_elenco", tabella="hazard_category") if c["name"] == "HZ001")
            nome = f"da A2 {prova}"

            a1.manda("sync_applica_pull", risoluzioni=[], escludi=[])
            time.sleep(attesa)
            modifica = a2.chiama("entita_aggiorna", tabella="hazard_category", id=id_locale, dati={"name": nome})
            salvata = a2.chiama("versione_salva", messaggio="da A2") if con_versione and "ok" in modifica else None
            pull = a1.ricevi()
            assert pull is not None, "qrv-invoke ended before answering the pull"

            finale = sqlite3_cli(p, f"SELECT name FROM hazard_category WHERE id = {id_locale}")
            nota = sqlite3_cli(p, "SELECT last_known_hub_revision FROM hub_sync_state")
            dispositivi = sqlite3_cli(p, "SELECT COUNT(*) FROM device")
            if "err" in pull:
                esito = pull["err"]["key"]
            elif pull["ok"]["conflitti"]:
                esito = "conflict"
            else:
                esito = "applied"
            if con_versione and salvata is not None and "ok" not in salvata:
                esito += ", version refused " + salvata.get("err", {}).get("key", str(salvata))
            esiti.setdefault(esito, []).append(attesa)
            caso = f"trial {prova} (version {con_versione}, {attesa * 1000:.0f} ms): edit {modifica}, pull {pull}, name {finale!r}"

            if "ok" in modifica and finale != nome:
                fallimenti.append("acknowledged edit lost: " + caso)
            if esito.startswith("applied"):
                if nota != "1" or dispositivi != str(DISPOSITIVI):
                    fallimenti.append("pull answered applied but the file does not hold it: " + caso)
            elif esito.startswith("conflict"):
                if nota != "0" or dispositivi != "0":
                    fallimenti.append("a pull with open conflicts wrote something: " + caso)
                conflitto = pull["ok"]["conflitti"][0]
                if conflitto["entity"] != "hazard_category" or conflitto["tipo"].get("valoreMio") != nome:
                    fallimenti.append("the conflict is not the edit's: " + caso)
            elif pull["err"]["key"] != "sync.unsaved_changes" or nota != "0":
                fallimenti.append("unexpected pull answer: " + caso)
    a1.chiudi()
    a2.chiudi()
    print(f"outcomes by delay: {esiti}")
    assert not fallimenti, "\n".join(fallimenti)
print("a pull and an edit at once: no acknowledged edit lost")
