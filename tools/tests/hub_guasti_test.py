"""Hub synchronisation under concurrency and faults, from outside: two or three workstations, each a
long-lived qrv-invoke of the fault-test build with its own configuration folder and project file, share one
hub folder. Every round each one edits (parents, children, rows others edit too, a marker row nobody
deletes), saves, and all push at the same moment; the refused ones preview and pull with choices drawn from
the seed. Workstations die at every fault point and are restarted; a lock holder has its lock taken away;
stale and fresh locks are met. After every step the hub and the project files are checked; at the end all
of them converge to the same rows.

    hub_guasti_test.py QRV-INVOKE-GUASTI [--seed N] [--rounds N] [--workstations 2|3]

A failure prints seed, round, step and the broken invariant and keeps the folders."""
import argparse
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Invoke  # noqa: E402

TABELLE = [
    "user_profile", "user_role", "project", "setting", "hazard_category", "risk_matrix", "lopa_target_frequency",
    "hazard", "hazop_study", "hazop_study_member", "hazop_node", "hazop_entry", "lopa_scenario", "lopa_layer",
    "ce_matrix", "ce_io", "device", "device_component", "sif", "sif_device", "sil_verification", "sil_validation",
    "proof_test", "srs", "srs_revision", "srs_comment", "srs_attachment", "srs_cross_reference",
    "document_category", "document", "document_sif", "document_hazard", "document_procedure", "document_fsmp",
    "document_io_list", "document_certificate", "document_manual", "document_drawing", "document_distribution",
    "pdf_preset", "safety_document", "fs_assessment", "competence_record", "modification_request", "sif_demand",
    "sif_bypass", "sif_failure", "fs_audit", "cyber_zone", "cyber_risk", "application_program",
    "application_program_sif",
]
# Local ids and secrets never travel; a conflict choice settles a row's values but not who changed it last
# and when, so those two columns differ between workstations by design.
COLONNE_ESCLUSE = {"id", "password_hash", "sync_secret", "updated_at", "updated_by"}
# Push points are met by the workstation whose push commits; the others in their own steps.
PUNTI_PUSH = ["incoming_written", "lock_taken", "hub_committed", "applied_moved", "state_written", "push_local"]
ETA_SCADUTA = 121


class Guasto(Exception):
    pass


argomenti = argparse.ArgumentParser()
argomenti.add_argument("programma")
argomenti.add_argument("--seed", type=int, default=3401)
argomenti.add_argument("--rounds", type=int, default=50)
argomenti.add_argument("--workstations", type=int, default=3, choices=(2, 3))
opzioni = argomenti.parse_args()
caso = random.Random(opzioni.seed)
cartella = tempfile.mkdtemp(prefix="qrv-hub-guasti-")
hub = os.path.join(cartella, "hub")
dove = {"round": 0, "step": "start"}
# A lock a kill just left stays until the next push breaks it (aged); nothing else may be left.
lasciato = {"blocco": False}
marcatori = set()  # every marker row made, one per workstation and round it edited in
registro = []  # everything the harness printed, searched for the secret at the end


def scrivi(*parti):
    riga = " ".join(str(p) for p in parti)
    registro.append(riga)
    print(riga, flush=True)


def controlla(condizione, invariante):
    if not condizione:
        raise Guasto(invariante)


def leggi(file, sql, *valori):
    c = sqlite3.connect(f"file:{file}?mode=ro", uri=True, timeout=30)
    try:
        return c.execute(sql, valori).fetchall()
    finally:
        c.close()


class Posto:
    """One workstation: its configuration folder, its project file and its running qrv-invoke."""

    def __init__(self, nome):
        self.nome = nome
        self.config = os.path.join(cartella, "config-" + nome)
        self.file = os.path.join(cartella, nome + ".quorvel")
        self.invoke = None
        self.inviati = []  # (revision, package uid) of every push answered inviato true

    def avvia(self, punto=None):
        ambiente = {"QRV_FAILPOINT": punto} if punto else {}
        self.errori = open(os.path.join(cartella, f"stderr-{self.nome}.log"), "a")
        self.invoke = Invoke(opzioni.programma, self.config, ambiente=ambiente, stderr=self.errori)
        self.armato = punto

    def apri(self):
        self.invoke.apri(self.file)

    def riavvia(self, punto=None):
        """Ends the process (it may be dead already) and starts a fresh one on the project."""
        if self.invoke.processo.poll() is None:
            self.invoke.processo.stdin.close()
            self.invoke.processo.wait(timeout=60)
        self.errori.close()
        self.avvia(punto)
        self.apri()

    def chiama(self, cmd, **args):
        risposta = self.invoke.chiama(cmd, **args)
        registro.append(json.dumps(risposta))
        return risposta

    def ok(self, cmd, **args):
        risposta = self.chiama(cmd, **args)
        controlla("ok" in risposta, f"{self.nome} {cmd} answered {risposta}")
        return risposta["ok"]

    def righe(self, sql, *valori):
        return leggi(self.file, sql, *valori)

    def id_di(self, tabella, guid):
        r = self.righe(f"SELECT id FROM {tabella} WHERE global_uid = ?", guid)
        return r[0][0] if r else None


# ---- invariants ----

def applied_leggi():
    voci = []
    cartella_applied = os.path.join(hub, "applied")
    for n in sorted(os.listdir(cartella_applied)) if os.path.isdir(cartella_applied) else []:
        m = re.fullmatch(r"(\d{10})_(.+)\.json", n)
        controlla(m, f"a file in applied with another name: {n}")
        voci.append((int(m.group(1)), m.group(2)))
    return voci


def stato_hub():
    file = os.path.join(hub, "hub_state.json")
    if not os.path.exists(file):
        return 0
    with open(file) as f:
        return json.load(f)["revision"]


def integra(file):
    c = sqlite3.connect(f"file:{file}?mode=ro", uri=True, timeout=30)
    try:
        esito = c.execute("PRAGMA integrity_check").fetchall()
        chiavi = c.execute("PRAGMA foreign_key_check").fetchall()
    finally:
        c.close()
    controlla(esito == [("ok",)], f"integrity_check of {os.path.basename(file)}: {esito[:3]}")
    controlla(chiavi == [], f"foreign_key_check of {os.path.basename(file)}: {chiavi[:3]}")


def avanzi_del_blocco():
    return sorted(n for n in os.listdir(hub) if n == "hub.lock" or n.startswith(".hub.lock."))


def invarianti(posti, blocco_ammesso=False):
    revisioni = [r for r, _ in applied_leggi()]
    doppie = sorted({r for r in revisioni if revisioni.count(r) > 1})
    controlla(not doppie, f"revision {', '.join(map(str, doppie))} more than once in applied")
    mancanti = sorted(set(range(1, max(revisioni, default=0) + 1)) - set(revisioni))
    controlla(not mancanti, f"revision {', '.join(map(str, mancanti))} missing from applied")
    controlla(stato_hub() <= len(revisioni), f"hub_state.json at {stato_hub()} above applied's {len(revisioni)}")
    for file in [os.path.join(hub, "hub.quorvel")] + [p.file for p in posti]:
        integra(file)
    avanzi = avanzi_del_blocco()
    if blocco_ammesso or lasciato["blocco"]:
        avanzi = [n for n in avanzi if n != "hub.lock"]
    controlla(avanzi == [], f"lock leftovers while no command runs: {avanzi}")


def temporanei():
    """Temporary files of ours in the hub folder, incoming and blobs (the lock's own probes aside)."""
    out = []
    for sotto in ("", "incoming", "blobs"):
        c = os.path.join(hub, sotto)
        if os.path.isdir(c):
            out += [os.path.join(c, n) for n in os.listdir(c) if n.startswith(".") and not n.startswith(".hub.lock.")]
    return out


def invecchia(solo_blocco=False):
    """Ages what a dead process left (hub.lock, incoming files, temporary files) past the lock's age limit."""
    quando = time.time() - ETA_SCADUTA
    candidati = [os.path.join(hub, "hub.lock")]
    if not solo_blocco and os.path.isdir(os.path.join(hub, "incoming")):
        candidati += [os.path.join(hub, "incoming", n) for n in os.listdir(os.path.join(hub, "incoming"))]
    if not solo_blocco:
        candidati += temporanei()
    for p in candidati:
        if os.path.exists(p):
            os.utime(p, (quando, quando))


# ---- the dump every workstation and the hub must agree on ----

def dump(file):
    c = sqlite3.connect(f"file:{file}?mode=ro", uri=True, timeout=30)
    try:
        guid = {}
        for t in TABELLE:
            colonne = {r[1] for r in c.execute(f"PRAGMA table_info({t})").fetchall()}
            guid[t] = dict(c.execute(f"SELECT id, global_uid FROM {t}").fetchall()) if "id" in colonne else {}
        out = {}
        for t in TABELLE:
            # References to another synchronised row by its id travel as that row's global uid.
            riferimenti = {r[3]: r[2] for r in c.execute(f"PRAGMA foreign_key_list({t})").fetchall()
                           if r[2] in guid and r[4] in (None, "id")}
            cursore = c.execute(f"SELECT * FROM {t}")
            colonne = [d[0] for d in cursore.description]
            righe = {}
            for riga in cursore.fetchall():
                valori = dict(zip(colonne, riga))
                r = {}
                for k, v in valori.items():
                    if k in COLONNE_ESCLUSE:
                        continue
                    if k in riferimenti and v is not None:
                        v = "ref:" + str(guid[riferimenti[k]].get(v, "?"))
                    if isinstance(v, bytes):
                        v = v.hex()
                    r[k] = v
                righe[valori["global_uid"]] = r
            out[t] = righe
        return out
    finally:
        c.close()


def differenza(a, b):
    for t in TABELLE:
        if a[t] != b[t]:
            solo_a = sorted(set(a[t]) - set(b[t]))[:3]
            solo_b = sorted(set(b[t]) - set(a[t]))[:3]
            diverse = [(g, {k: (a[t][g][k], b[t][g].get(k)) for k in a[t][g] if a[t][g][k] != b[t][g].get(k)})
                       for g in sorted(set(a[t]) & set(b[t])) if a[t][g] != b[t][g]][:3]
            return f"{t}: only first {solo_a}, only second {solo_b}, different {diverse}"
    return None


# ---- the steps ----

def modifica(p, r, caso=caso):
    """One workstation's edits of a round, then a saved version; choices drawn from `caso`."""
    p.ok("entita_crea", tabella="hazard_category", dati={"name": f"marker {p.nome} {r}"})
    marcatori.add(f"marker {p.nome} {r}")
    studio = p.ok("entita_crea", tabella="hazop_study",
                  dati={"study_id": f"{p.nome}-{r}", "title": f"Studio {p.nome} {r}"})["id"]
    for k in range(caso.randint(0, 2)):
        p.ok("entita_crea", tabella="hazop_node",
             dati={"study_id": studio, "node_number": str(k + 1), "name": f"Nodo {p.nome} {r} {k}"})
    studi = [x[0] for x in p.righe("SELECT id FROM hazop_study ORDER BY global_uid")]
    nodi = [x[0] for x in p.righe("SELECT id FROM hazop_node ORDER BY global_uid")]
    # Rows others edit too: the oldest studies and nodes are touched by everybody now and then.
    for _ in range(caso.randint(1, 3)):
        if studi:
            scelto = caso.choice(studi[:4] + studi)
            p.ok("entita_aggiorna", tabella="hazop_study", id=scelto,
                 dati={"notes": f"{p.nome} {r} {caso.randint(0, 9)}"})
        if nodi:
            scelto = caso.choice(nodi[:4] + nodi)
            p.ok("entita_aggiorna", tabella="hazop_node", id=scelto,
                 dati={"description": f"{p.nome} {r} {caso.randint(0, 9)}"})
    if nodi and caso.random() < 0.4:
        p.ok("entita_elimina", tabella="hazop_node", id=caso.choice(nodi))
    elif len(studi) > 3 and caso.random() < 0.2:
        p.ok("entita_elimina", tabella="hazop_study", id=caso.choice(studi[3:]))
    p.ok("versione_salva", messaggio=f"{p.nome} {r}")


def modifiche_insieme(posti, r):
    """The workstations edit at the same time, each with its own generator drawn from the seed, so that
    the choices stay the same whatever the order the processes answer in."""
    semi = [caso.randrange(1 << 30) for _ in posti]
    errori = []

    def lavora(p, seme):
        try:
            modifica(p, r, random.Random(seme))
        except BaseException as e:  # noqa: B902 - handed to the main thread
            errori.append(e)

    fili = [threading.Thread(target=lavora, args=(p, seme)) for p, seme in zip(posti, semi)]
    for f in fili:
        f.start()
    for f in fili:
        f.join()
    if errori:
        raise errori[0]


def pull_ok(p, perche):
    risposta = pull(p)
    controlla("ok" in risposta, f"{p.nome} pull {perche} answered {risposta}")


def pull(p, escludere=True):
    """Preview and pull with choices drawn from the seed; the pull result."""
    anteprima = p.ok("sync_anteprima_pull")
    risoluzioni, escludi = [], []
    for c in anteprima["conflitti"]:
        if escludere and caso.random() < 0.1:
            escludi.append({"entity": c["entity"], "entityGlobalUid": c["entityGlobalUid"]})
            continue
        scelta = {"entity": c["entity"], "entityGlobalUid": c["entityGlobalUid"], "lato": caso.choice(["mio", "loro"])}
        if c["tipo"]["tipo"] == "campoDiverso":
            scelta["campo"] = c["tipo"]["campo"]
        risoluzioni.append(scelta)
    return p.chiama("sync_applica_pull", risoluzioni=risoluzioni, escludi=escludi)


def push_registra(p, risposta):
    if "ok" in risposta and risposta["ok"]["inviato"]:
        rev = risposta["ok"]["nuovaRevisione"]
        uid = p.righe("SELECT package_uid FROM sync_package WHERE hub_revision = ?", rev)
        controlla(len(uid) == 1, f"{p.nome}: no local package record for revision {rev}")
        p.inviati.append((rev, uid[0][0]))


def push_insieme(posti):
    """The push lines go to all workstations at once; the answers (None for a process that died)."""
    for p in posti:
        p.invoke.manda("sync_push")
    risposte = {}
    for p in posti:
        risposte[p.nome] = p.invoke.ricevi()
        registro.append(json.dumps(risposte[p.nome]))
    return risposte


AMMESSI_PUSH = {"sync.push_rejected", "sync.hub_busy"}


def giro(posti, r, punto_push=None, vittima=None):
    """A round: edits, the pushes at once, pulls of the refused. Gives whether the armed point was met."""
    dove.update(round=r, step="edit")
    modifiche_insieme(posti, r)
    invarianti(posti)
    if punto_push:
        vittima.riavvia(punto_push)
    dove["step"] = "push" + (f" ({punto_push} armed on {vittima.nome})" if punto_push else "")
    risposte = push_insieme(posti)
    lasciato["blocco"] = False
    morto = False
    for p in posti:
        risposta = risposte[p.nome]
        if risposta is None:
            controlla(p.armato is not None, f"{p.nome} died without an armed fault point")
            morto = True
            continue
        controlla("ok" in risposta or risposta["err"]["key"] in AMMESSI_PUSH, f"{p.nome} push answered {risposta}")
        push_registra(p, risposta)
    if morto:
        dove["step"] = f"after the kill at {punto_push}"
        invarianti(posti, blocco_ammesso=True)
        invecchia()
        lasciato["blocco"] = True
    if punto_push:
        vittima.riavvia()
    invarianti(posti, blocco_ammesso=morto)
    for p in posti:
        if "ok" in (risposte[p.nome] or {}) and risposte[p.nome]["ok"]["inviato"]:
            continue
        dove["step"] = f"pull of {p.nome}"
        risposta = pull(p)
        controlla("ok" in risposta, f"{p.nome} pull answered {risposta}")
    invarianti(posti)
    return morto


def uccidi_nel_pull(posti, r):
    """A refused workstation dies in its pull's transaction before COMMIT; restarted, it pulls again."""
    dove.update(round=r, step="pull_commit kill")
    modifiche_insieme(posti, r)
    risposte = push_insieme(posti)
    for p in posti:
        push_registra(p, risposte[p.nome])
    refusi = [p for p in posti if not ("ok" in risposte[p.nome] and risposte[p.nome]["ok"]["inviato"])]
    controlla(refusi, "no refused workstation to pull")
    vittima = refusi[0]
    vittima.riavvia("pull_commit:kill")
    anteprima = vittima.ok("sync_anteprima_pull")
    risoluzioni = [{"entity": c["entity"], "entityGlobalUid": c["entityGlobalUid"], "lato": "loro",
                    **({"campo": c["tipo"]["campo"]} if c["tipo"]["tipo"] == "campoDiverso" else {})}
                   for c in anteprima["conflitti"]]
    prima = vittima.righe("SELECT last_known_hub_revision FROM hub_sync_state")
    vittima.invoke.manda("sync_applica_pull", risoluzioni=risoluzioni, escludi=[])
    controlla(vittima.invoke.ricevi() is None, "the pull did not die at pull_commit")
    vittima.riavvia()
    controlla(vittima.righe("SELECT last_known_hub_revision FROM hub_sync_state") == prima,
              "a pull killed before COMMIT moved the known revision")
    invarianti(posti)
    for p in refusi:
        pull_ok(p, "after the kill")
    invarianti(posti)


def uccidi_nel_clone(posti):
    """A new workstation dies during the clone's copy; the lock it left is aged, the clone is done again."""
    dove["step"] = "clone_copy kill"
    d = Posto("d")
    d.avvia("clone_copy:kill")
    d.invoke.manda("sync_clona", cartella=hub, destinazione=d.file)
    controlla(d.invoke.ricevi() is None, "the clone did not die at clone_copy")
    controlla(not os.path.exists(d.file), "a killed clone left the project file")
    invarianti(posti, blocco_ammesso=True)
    invecchia()
    d.errori.close()
    # The killed clone's hidden work folder stays beside the destination; the next clone leaves nothing.
    prima = set(os.listdir(cartella))
    d.avvia()
    controlla(d.invoke.chiama("sync_clona", cartella=hub, destinazione=d.file).get("ok", 0) is None,
              "the clone after the kill failed")
    d.invoke.ok("accedi", uid="admin", password=PASSWORD)
    integra(d.file)
    d.invoke.chiudi()
    d.errori.close()
    residui = sorted(n for n in set(os.listdir(cartella)) - prima if n.startswith("."))
    controlla(residui == [], f"clone leftovers: {residui}")
    invarianti(posti)


def fermo_al_punto(p):
    """Whether the process is in a nanosleep system call now."""
    with open(f"/proc/{p.invoke.processo.pid}/syscall") as f:
        return f.read().split(" ", 1)[0] in ("35", "230")


def dorme_al_punto(p, limite):
    """Waits until the process sleeps at its armed point: its current system call stays a nanosleep for
    half a second (the lock's and SQLite's own waits are far shorter), that is past the base check with the
    lock taken."""
    dal = None
    while time.time() < limite:
        dorme = fermo_al_punto(p)
        dal = (dal or time.monotonic()) if dorme else None
        if dal and time.monotonic() - dal > 0.5:
            return
        time.sleep(0.01)
    raise Guasto("the holder never reached its sleep")


def blocco_rubato(titolare, altro):
    """Once `titolare` sleeps at its armed point with the lock taken, the lock is aged and `altro` pushes
    past it; gives the answer `titolare` then gives."""
    limite = time.time() + 60
    while not os.path.exists(os.path.join(hub, "hub.lock")) and time.time() < limite:
        time.sleep(0.02)
    controlla(os.path.exists(os.path.join(hub, "hub.lock")), f"{titolare.nome} never took the lock")
    dorme_al_punto(titolare, limite)
    invecchia(solo_blocco=True)
    risposta = altro.chiama("sync_push")
    controlla("ok" in risposta and risposta["ok"]["inviato"], f"the push past an aged lock answered {risposta}")
    push_registra(altro, risposta)
    risposta = titolare.invoke.ricevi()
    registro.append(json.dumps(risposta))
    return risposta


def furto_del_blocco(posti, r):
    """A holder sleeps with the lock taken, past the base check; the lock is aged and another workstation
    breaks it and commits; the holder must then fail without committing."""
    dove.update(round=r, step="lock theft")
    titolare, altro = posti[0], posti[1]
    # A holder behind the hub (a push of the round before committed after its own) is refused at the base
    # check and never takes the lock: both start from the hub's latest revision.
    for p in (titolare, altro):
        pull_ok(p, "before the lock theft")
    modifiche_insieme([titolare, altro], r)
    # The other's commit deletes a study that the holder's package gives a new node: a holder that went on
    # without its lock would meet that commit in the master copy and answer what its rows found there.
    comuni = {x[0] for x in titolare.righe("SELECT global_uid FROM hazop_study")}
    comuni &= {x[0] for x in altro.righe("SELECT global_uid FROM hazop_study")}
    controlla(comuni, "no study known to both workstations before the lock theft")
    studio = max(comuni)
    titolare.ok("entita_crea", tabella="hazop_node",
                dati={"study_id": titolare.id_di("hazop_study", studio), "node_number": "T", "name": f"Furto {r}"})
    titolare.ok("versione_salva", messaggio=f"{titolare.nome} {r} theft")
    altro.ok("entita_elimina", tabella="hazop_study", id=altro.id_di("hazop_study", studio))
    altro.ok("versione_salva", messaggio=f"{altro.nome} {r} theft")
    titolare.riavvia("lock_taken:sleep:6")
    commessi = "SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NOT NULL"
    prima = len(applied_leggi()), leggi(os.path.join(hub, "hub.quorvel"), commessi)[0][0]
    titolare.invoke.manda("sync_push")
    risposta = blocco_rubato(titolare, altro)
    controlla(risposta is not None and risposta.get("err", {}).get("key") == "sync.hub_busy",
              f"the holder whose lock was taken answered {risposta}")
    dopo = len(applied_leggi()), leggi(os.path.join(hub, "hub.quorvel"), commessi)[0][0]
    controlla(dopo == (prima[0] + 1, prima[1] + 1),
              f"the lock theft committed {dopo[1] - prima[1]} times, {dopo[0] - prima[0]} in applied")
    titolare.riavvia()
    invarianti(posti)
    for p in posti:
        if p is not altro:
            pull_ok(p, "after the lock theft")
    invarianti(posti)


def furto_nel_clone(posti, r):
    """A new workstation's clone stalls with the lock taken, its copy made and its revision not yet read;
    the lock is aged and another workstation commits. The clone must not give the project the other's
    revision without its rows."""
    dove.update(round=r, step="lock theft in a clone")
    altro = posti[0]
    pull_ok(altro, "before the lock theft in a clone")
    modifica(altro, r)
    e = Posto("e")
    e.avvia("clone_copied:sleep:6")
    e.invoke.manda("sync_clona", cartella=hub, destinazione=e.file)
    risposta = blocco_rubato(e, altro)
    if risposta is not None and "ok" in risposta:
        nota = leggi(e.file, "SELECT last_known_hub_revision FROM hub_sync_state")
        diff = differenza(dump(e.file), dump(os.path.join(hub, "hub.quorvel")))
        raise Guasto(f"the clone whose lock was taken answered ok, knows revision {nota} and differs from the hub: {diff}")
    controlla(risposta is not None and risposta.get("err", {}).get("key") == "sync.hub_busy",
              f"the clone whose lock was taken answered {risposta}")
    controlla(not os.path.exists(e.file), "a refused clone left the project file")
    e.invoke.chiudi()
    e.errori.close()
    nuovi = sorted(n for n in os.listdir(cartella) if n.startswith("e") or n.startswith(".e"))
    controlla(nuovi == [], f"a refused clone left {nuovi}")
    invarianti(posti)
    for p in posti[1:]:
        pull_ok(p, "after the lock theft in a clone")
    invarianti(posti)


def furto_dopo_il_commit(posti, r):
    """A holder's lock is taken from it after its hub COMMIT, before it moves its file into applied: the
    holder answers sync.hub_busy but must leave its file, so that the new holder's repair finishes the
    commit; the new holder, whose base is now behind, is refused."""
    dove.update(round=r, step="lock taken after the commit")
    titolare, altro = posti[0], posti[1]
    for p in (titolare, altro):
        pull_ok(p, "before the lock is taken past a commit")
    modifiche_insieme([titolare, altro], r)
    titolare.riavvia("hub_committed:sleep:8")
    altro.riavvia("lock_acquired:sleep:11")
    commessi = "SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NOT NULL"
    prima = leggi(os.path.join(hub, "hub.quorvel"), commessi)[0][0]
    titolare.invoke.manda("sync_push")
    limite = time.time() + 60
    dorme_al_punto(titolare, limite)
    invecchia(solo_blocco=True)
    altro.invoke.manda("sync_push")
    dorme_al_punto(altro, limite)
    controlla(titolare.invoke.processo.poll() is None and fermo_al_punto(titolare),
              "the holder woke before the other workstation took its lock")
    risposta = titolare.invoke.ricevi()
    registro.append(json.dumps(risposta))
    controlla(risposta is not None and risposta.get("err", {}).get("key") == "sync.hub_busy",
              f"the holder whose lock was taken after its commit answered {risposta}")
    risposta = altro.invoke.ricevi()
    registro.append(json.dumps(risposta))
    controlla(risposta is not None and risposta.get("err", {}).get("key") == "sync.push_rejected",
              f"the push that took the lock after another's commit answered {risposta}")
    dopo = leggi(os.path.join(hub, "hub.quorvel"), commessi)[0][0]
    controlla(dopo == prima + 1, f"{dopo - prima} commits where the holder's one was expected")
    titolare.riavvia()
    altro.riavvia()
    invarianti(posti)
    for p in posti:
        pull_ok(p, "after the lock was taken past a commit")
    invarianti(posti)


def blocchi_lasciati(posti, r):
    """Locks left by others: one aged 121 s is taken at once; one kept at 119 s gives sync.hub_busy after
    the attempts; one left at 119 s is taken once it passes the age limit."""
    p = posti[0]
    lock = os.path.join(hub, "hub.lock")
    for caso_n, (eta, tenuto, atteso) in enumerate(((121, False, "ok"), (119, True, "sync.hub_busy"), (119, False, "ok"))):
        dove.update(round=r, step=f"lock aged {eta} s" + (" and kept" if tenuto else ""))
        modifica(p, f"{r}.{caso_n}")
        with open(lock, "w") as f:
            f.write("altro\n")
        os.utime(lock, (time.time() - eta, time.time() - eta))
        fermo = threading.Event()

        def tieni():
            while not fermo.wait(0.05):
                try:
                    os.utime(lock, (time.time() - eta, time.time() - eta))
                except FileNotFoundError:
                    return

        filo = threading.Thread(target=tieni)
        if tenuto:
            filo.start()
        inizio = time.monotonic()
        risposta = p.chiama("sync_push")
        durata = time.monotonic() - inizio
        fermo.set()
        if tenuto:
            filo.join()
        scrivi(f"  lock aged {eta} s{' kept' if tenuto else ''}: {json.dumps(risposta)[:80]} after {durata:.1f} s")
        if atteso == "ok":
            controlla("ok" in risposta and risposta["ok"]["inviato"], f"push past the lock answered {risposta}")
            push_registra(p, risposta)
        else:
            controlla(risposta.get("err", {}).get("key") == atteso, f"push against a fresh lock answered {risposta}")
            # Fifty attempts, 100 ms apart: never sooner, however fast the machine.
            controlla(durata >= 4.5, f"sync.hub_busy after {durata:.1f} s")
            controlla(os.path.exists(lock), "a fresh lock was broken")
            os.remove(lock)
        invarianti(posti)
    for q in posti[1:]:
        pull_ok(q, "after the lock cases")
    invarianti(posti)


def converge(posti):
    """Every workstation saves, pulls and pushes until a whole pass changes nothing (bounded)."""
    for passo in range(12):
        dove["step"] = f"convergence pass {passo}"
        cambiato = False
        for p in posti:
            p.ok("versione_salva", messaggio="fine")
            risposta = pull(p, escludere=False)
            controlla("ok" in risposta, f"{p.nome} pull answered {risposta}")
            cambiato |= risposta["ok"]["pacchettiApplicati"] > 0
            risposta = p.chiama("sync_push")
            controlla("ok" in risposta or risposta["err"]["key"] in AMMESSI_PUSH, f"{p.nome} push answered {risposta}")
            push_registra(p, risposta)
            cambiato |= "err" in risposta or risposta["ok"]["inviato"]
            invarianti(posti)
        if not cambiato:
            return
    raise Guasto("no convergence in 12 passes")


def finale(posti, r):
    dove.update(round=r, step="final checks")
    atteso = dump(os.path.join(hub, "hub.quorvel"))
    for p in posti:
        diff = differenza(dump(p.file), atteso)
        controlla(diff is None, f"{p.nome} differs from the hub: {diff}")
        presenti = {x[0] for x in p.righe("SELECT name FROM hazard_category WHERE name LIKE 'marker %'")}
        controlla(marcatori <= presenti, f"{p.nome} lacks markers {sorted(marcatori - presenti)[:5]}")
    applied = set(applied_leggi())
    for p in posti:
        for voce in p.inviati:
            controlla(voce in applied, f"{p.nome}: the push answered revision {voce[0]} but applied lacks {voce}")
    massima = max((v for v, _ in applied), default=0)
    controlla(stato_hub() == massima, f"hub_state.json at {stato_hub()}, highest revision {massima}")
    # An idle hub holds no leftovers: every one a kill left was aged past the lock's limit, and the repair
    # that the later pushes ran removed it.
    residui = [os.path.relpath(p, hub) for p in temporanei()]
    residui += [os.path.join("incoming", n) for n in os.listdir(os.path.join(hub, "incoming"))]
    controlla(residui == [], f"leftovers in the idle hub: {sorted(residui)[:5]}")
    for p in posti:
        s = p.ok("sync_stato")
        controlla((s["versioniInAttesa"], s["commitInAttesa"], s["modificheNonSalvate"]) == (0, 0, 0),
                  f"{p.nome} has something pending: {s}")
        controlla(s["revisioneNota"] == s["revisioneHub"] == massima, f"{p.nome} known revision: {s}")
    controlla(avanzi_del_blocco() == [], f"lock leftovers at the end: {avanzi_del_blocco()}")


def principale():
    nomi = ["a", "b", "c"][:opzioni.workstations]
    posti = [Posto(n) for n in nomi]
    a = posti[0]
    a.avvia()
    a.invoke.ok("progetto_crea", percorso=a.file, dati={"name": "Hub", "projectCode": "H1"})
    a.invoke.ok("accedi", uid="admin", password=PASSWORD)
    a.ok("versione_salva", messaggio="inizio")
    a.ok("sync_pubblica", cartella=hub)
    for p in posti[1:]:
        p.avvia()
        controlla(p.invoke.chiama("sync_clona", cartella=hub, destinazione=p.file).get("ok", 0) is None,
                  f"{p.nome} clone failed")
        p.invoke.ok("accedi", uid="admin", password=PASSWORD)
    invarianti(posti)

    # Each push point gets a kill during the race; a point the victim does not reach (its push lost the
    # race) is armed again in the next round.
    da_uccidere = list(PUNTI_PUSH)
    speciali = {opzioni.rounds // 5: "pull", opzioni.rounds // 3: "clone", opzioni.rounds // 2: "theft",
                (3 * opzioni.rounds) // 5: "clone theft", (2 * opzioni.rounds) // 3: "locks",
                (4 * opzioni.rounds) // 5: "commit theft"}
    inizio = time.monotonic()
    for r in range(1, opzioni.rounds + 1):
        caso_speciale = speciali.get(r)
        if caso_speciale == "pull":
            uccidi_nel_pull(posti, r)
        elif caso_speciale == "clone":
            uccidi_nel_clone(posti)
            giro(posti, r)
        elif caso_speciale == "theft":
            furto_del_blocco(posti, r)
        elif caso_speciale == "clone theft":
            furto_nel_clone(posti, r)
        elif caso_speciale == "locks":
            blocchi_lasciati(posti, r)
        elif caso_speciale == "commit theft":
            furto_dopo_il_commit(posti, r)
        elif da_uccidere:
            vittima = caso.choice(posti)
            if giro(posti, r, da_uccidere[0] + ":kill", vittima):
                scrivi(f"round {r}: {vittima.nome} killed at {da_uccidere[0]}")
                da_uccidere.pop(0)
        else:
            giro(posti, r)
    controlla(da_uccidere == [], f"fault points never reached in the race: {da_uccidere}")
    converge(posti)
    finale(posti, opzioni.rounds)
    segreto = a.righe("SELECT sync_secret FROM project")[0][0]
    segreto = segreto.hex() if isinstance(segreto, bytes) else segreto
    for p in posti:
        p.invoke.chiudi()
        p.errori.close()
    testi = list(registro)
    for n in os.listdir(cartella):
        if n.startswith("stderr-"):
            with open(os.path.join(cartella, n), encoding="utf-8", errors="replace") as f:
                testi.append(f.read())
    controlla(segreto and not any(segreto in t for t in testi), "the sync secret appears in the output or the logs")
    scrivi(f"seed {opzioni.seed}: {opzioni.rounds} rounds, {len(applied_leggi())} revisions, "
           f"{time.monotonic() - inizio:.0f} s")


try:
    principale()
except (Guasto, AssertionError) as e:
    scrivi(f"FAIL seed {opzioni.seed} round {dove['round']} step {dove['step']}: {e}")
    scrivi(f"folders kept in {cartella}")
    sys.exit(1)
shutil.rmtree(cartella)
