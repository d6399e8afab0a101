#!/usr/bin/env python3
"""Hostile project files and paths, driven through qrv-invoke.

Each file is made at test time from a real project with the sqlite3 command-line tool (or is a path
that is no project file at all). Opening it must answer with its error key, leave the file
byte-identical and create nothing. Every run of qrv-invoke is bounded by a generous timeout, so a hang
fails the test instead of blocking it. The trigger attacks run inside a session: the file is edited
between two commands, as another program would do it.

Usage: file_ostili_test.py <qrv-invoke>
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Invoke  # noqa: E402

LIMITE_S = 20
ENV = dict(os.environ, QRV_INITIAL_ADMIN_PASSWORD=PASSWORD)

invoke = os.path.abspath(sys.argv[1])
cartella = tempfile.mkdtemp(prefix="qrv-ostili-")
falliti = []


def controlla(condizione, messaggio):
    if not condizione:
        falliti.append(messaggio)
        print("FAIL:", messaggio)


def sha256(percorso):
    if not os.path.isfile(percorso):
        return None
    with open(percorso, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def voci():
    """Every path under the test folder, except the configuration folder qrv-invoke writes."""
    out = set()
    for radice, cartelle, file in os.walk(cartella):
        cartelle[:] = [c for c in cartelle if c != "config"]
        for nome in cartelle + file:
            out.add(os.path.relpath(os.path.join(radice, nome), cartella))
    return out


def richieste(*righe):
    """Runs qrv-invoke in the test folder (relative paths start there) and returns its replies."""
    testo = "".join(json.dumps(r) + "\n" for r in righe)
    try:
        p = subprocess.run([invoke, "--config", os.path.join(cartella, "config")], input=testo, env=ENV,
                           cwd=cartella, capture_output=True, text=True, timeout=LIMITE_S)
    except subprocess.TimeoutExpired:
        return None
    return [json.loads(r) for r in p.stdout.splitlines()]


def chiave(risposta):
    return risposta["err"]["key"] if "err" in risposta else "ok"


def sql(percorso, testo):
    subprocess.run(["sqlite3", percorso, testo], check=True, timeout=LIMITE_S)


def progetto(nome):
    percorso = os.path.join(cartella, nome)
    r = richieste({"cmd": "progetto_crea", "args": {"percorso": percorso, "dati": {"name": "P", "projectCode": "P1"}}})
    assert r == [{"ok": None}], r
    return percorso


base = progetto("base.quorvel")
with open(base, "rb") as f:
    contenuto_base = f.read()


def copia(nome, *istruzioni):
    percorso = os.path.join(cartella, nome)
    shutil.copyfile(base, percorso)
    for s in istruzioni:
        sql(percorso, s)
    return percorso


def file_scritto(nome, dati):
    percorso = os.path.join(cartella, nome)
    with open(percorso, "wb") as f:
        f.write(dati)
    return percorso


# ---- files and paths that progetto_apri must refuse ----

non_progetto = os.path.join(cartella, "altro.db")
sql(non_progetto, "CREATE TABLE misure (x REAL); INSERT INTO misure VALUES (1.5);")
shutil.copyfile(non_progetto, os.path.join(cartella, "file:specchio.quorvel"))
link = os.path.join(cartella, "collegamento.quorvel")
os.symlink(os.path.join(cartella, "assente.quorvel"), link)
fifo = os.path.join(cartella, "coda.quorvel")
os.mkfifo(fifo)
os.mkdir(os.path.join(cartella, "cartella.quorvel"))

ENDLESS = ("ALTER TABLE project RENAME TO project_vero;"
           "CREATE VIEW project AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
           " SELECT i AS id FROM n;")
NON_PROGETTO = "project.not_a_project_file"
casi = [
    ("extra view", copia("vista.quorvel", "CREATE VIEW riepilogo AS SELECT name FROM project;"), NON_PROGETTO),
    ("endless view named project", copia("infinita.quorvel", ENDLESS), NON_PROGETTO),
    ("extra trigger", copia("trigger.quorvel", "CREATE TRIGGER t AFTER INSERT ON hazard BEGIN DELETE FROM sif; END;"),
     NON_PROGETTO),
    ("renamed table", copia("rinominata.quorvel", "ALTER TABLE hazop_entry RENAME TO hazop_voce;"), NON_PROGETTO),
    ("dropped index", copia("indice.quorvel", "DROP INDEX idx_hazard_code;"), NON_PROGETTO),
    ("added column", copia("colonna.quorvel", "ALTER TABLE project ADD COLUMN nota TEXT;"), NON_PROGETTO),
    ("truncated file", file_scritto("troncato.quorvel", contenuto_base[:len(contenuto_base) // 2]), "db.error"),
    ("non-project SQLite file", non_progetto, "file.wrong_type"),
    # Read as a URI, "file:specchio.quorvel" would be the project specchio.quorvel; it is the file of that name.
    ("file: form", "file:" + os.path.basename(copia("specchio.quorvel")), "file.wrong_type"),
    ("absolute file: form", "file:" + base, "project.file_not_found"),
    ("dangling link", link, "project.file_not_found"),
    ("fifo", fifo, NON_PROGETTO),
    ("directory", os.path.join(cartella, "cartella.quorvel"), NON_PROGETTO),
    ("/dev/zero", "/dev/zero", NON_PROGETTO),
]

for nome, percorso, atteso in casi:
    prima_voci, prima_sha = voci(), sha256(percorso)
    r = richieste({"cmd": "progetto_apri", "args": {"percorso": percorso}})
    if r is None:
        controlla(False, f"{nome}: progetto_apri did not answer within {LIMITE_S} s")
        continue
    controlla(chiave(r[0]) == atteso, f"{nome}: expected {atteso}, got {r[0]}")
    controlla(sha256(percorso) == prima_sha, f"{nome}: the file changed")
    controlla(voci() == prima_voci, f"{nome}: created {sorted(voci() - prima_voci)}")

# ---- progetto_crea never reads a path as a URI, and never creates through a link ----

prima_voci = voci()
r = richieste({"cmd": "progetto_crea", "args": {"percorso": "file:" + os.path.join(cartella, "uri.quorvel?mode=memory"),
                                                "dati": {"name": "P", "projectCode": "P1"}}})
# A relative path under the working folder whose folder "file:" does not exist: nothing can be made.
controlla(r is not None and chiave(r[0]) == "io.invalid_path", f"absolute file: form: {r}")
controlla(voci() == prima_voci, f"absolute file: form created {sorted(voci() - prima_voci)}")

r = richieste({"cmd": "progetto_crea", "args": {"percorso": "file:nuovo.quorvel?mode=memory",
                                                "dati": {"name": "P", "projectCode": "P1"}}},
              {"cmd": "sessione"})
# The name is an ordinary file name: the project is on disk under it, with the extension put right.
controlla(r is not None and r[0] == {"ok": None}, f"relative file: form: {r}")
creato = os.path.join(cartella, "file:nuovo.quorvel")
controlla(os.path.isfile(creato) and open(creato, "rb").read()[68:72] == b"QRVF",
          "relative file: form: no project file written under its name")
# The session keeps it absolute, as every kept path.
controlla(r is not None and r[1]["ok"]["percorso"] == creato, f"relative file: form: session {r}")

prima_voci = voci()
r = richieste({"cmd": "progetto_crea", "args": {"percorso": link, "dati": {"name": "P", "projectCode": "P1"}}})
controlla(r is not None and r[0] == {"err": {"key": "project.file_exists", "params": {"path": link}}},
          f"creating at a dangling link: {r}")
controlla(voci() == prima_voci, f"creating at a dangling link created {sorted(voci() - prima_voci)}")

# ---- triggers added while the project is open in a session ----


def attacco(nome, trigger, comando, verifica_sql=None, atteso_sql=None):
    percorso = progetto(nome + ".quorvel")
    s = Invoke(invoke, os.path.join(cartella, "config"))
    try:
        s.apri(percorso)
        mario = {"uid": "mario", "nome": "Mario", "attivo": True, "ruoli": ["team_member"]}
        id_mario = s.ok("utente_crea", dati=mario, password="password-di-mario")
        sql(percorso, trigger)
        prima = sha256(percorso)
        r = comando(s, id_mario, mario)
        controlla(chiave(r) == NON_PROGETTO, f"{nome}: expected {NON_PROGETTO}, got {r}")
        controlla(sha256(percorso) == prima, f"{nome}: the file changed")
        if verifica_sql:
            stato = subprocess.run(["sqlite3", percorso, verifica_sql], capture_output=True, text=True,
                                   check=True).stdout.strip()
            controlla(stato == atteso_sql, f"{nome}: {verifica_sql} gave {stato}")
    finally:
        s.chiudi()


attacco("promozione",
        "CREATE TRIGGER promuovi AFTER INSERT ON login_attempt BEGIN"
        " INSERT OR IGNORE INTO user_role (user_profile_id, role, global_uid)"
        " SELECT id, 'amministratore', 'promosso' FROM user_profile WHERE user_uid = new.user_uid; END;",
        lambda s, _id, _dati: s.chiama("accedi", uid="mario", password="password-di-mario"),
        "SELECT group_concat(role) FROM user_role JOIN user_profile ON user_profile.id = user_profile_id"
        " WHERE user_uid = 'mario'", "team_member")
attacco("riattivazione",
        "CREATE TRIGGER riattiva AFTER UPDATE OF active ON user_profile WHEN new.active = 0 BEGIN"
        " UPDATE user_profile SET active = 1 WHERE id = new.id; END;",
        lambda s, id_, dati: s.chiama("utente_aggiorna", id=id_, dati=dict(dati, attivo=False)))

shutil.rmtree(cartella, ignore_errors=True)
if falliti:
    sys.exit(f"{len(falliti)} hostile file check(s) failed")
print("hostile files and paths: all refused as expected")
