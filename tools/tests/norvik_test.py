#!/usr/bin/env python3
"""The Norvik import and its preview driven from outside through qrv-invoke.

Every export is written here with Python's zipfile. Exports that cannot be read answer with their key
and leave the destination folder and the session as they were. A readable export gives the same counts
and warnings in the preview and in the import; the new file then is the open project with nobody signed
in, and the sqlite3 program finds in it one saved version by the administrator, the users of the export
without a password, and the administrator able to sign in.

Usage: norvik_test.py <qrv-invoke>
"""
import json
import os
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Controlli, Invoke, PASSWORD, sqlite3_cli  # noqa: E402

invoke_programma = os.path.abspath(sys.argv[1])
radice = tempfile.mkdtemp(prefix="qrv-norvik-")
config = os.path.join(radice, "config")
export = os.path.join(radice, "export")
destinazioni = os.path.join(radice, "progetti")
for d in (config, export, destinazioni):
    os.makedirs(d)
controlla = Controlli()


def zip_scrivi(nome, membri):
    percorso = os.path.join(export, nome)
    with zipfile.ZipFile(percorso, "w", zipfile.ZIP_DEFLATED) as z:
        for membro, dati in membri:
            z.writestr(membro, dati)
    return percorso


def zip_zeri(nome, byte):
    """project_data.json of `byte` zero bytes, written in pieces so the test never holds it whole."""
    percorso = os.path.join(export, nome)
    pezzo = b"\0" * (1 << 20)
    with zipfile.ZipFile(percorso, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("project_data.json", "w", force_zip64=True) as f:
            resto = byte
            while resto > 0:
                n = min(resto, len(pezzo))
                f.write(pezzo[:n])
                resto -= n
    return percorso


sql = sqlite3_cli


def errore(risposta):
    return risposta.get("err", {}).get("key")


testo = os.path.join(export, "testo.zip")
with open(testo, "w") as f:
    f.write("this is not a zip archive\n")

casi = [
    ("a folder", export, "norvik.file_not_found"),
    ("a missing path", os.path.join(export, "manca.zip"), "norvik.file_not_found"),
    ("a text file", testo, "norvik.zip_invalid"),
    ("no project_data.json", zip_scrivi("vuoto.zip", [("altro.txt", "x")]), "norvik.not_an_export"),
    ("project_data.json in a folder", zip_scrivi("cartella.zip", [("dati/project_data.json", '{"project":{}}')]),
     "norvik.not_an_export"),
    ("an empty array", zip_scrivi("array.zip", [("project_data.json", "[]")]), "norvik.not_an_export"),
    ("project as text", zip_scrivi("testo-progetto.zip", [("project_data.json", '{"project":"P"}')]),
     "norvik.not_an_export"),
    ("a syntax error", zip_scrivi("sintassi.zip", [("project_data.json", '{"project":{},\n"x":[1,}')]),
     "norvik.json_invalid"),
    ("nesting 300 deep", zip_scrivi("profondo.zip", [("project_data.json", "[" * 300 + "]" * 300)]),
     "norvik.json_invalid"),
    ("a duplicate key", zip_scrivi("doppio.zip", [("project_data.json", '{"project":{},"project":{}}')]),
     "norvik.json_invalid"),
    ("268,435,457 bytes of zeros", zip_zeri("grande.zip", 268435457), "file.too_large"),
]

s = Invoke(invoke_programma, config)
sessione_prima = s.ok("sessione")
for descrizione, percorso, chiave in casi:
    dest = os.path.join(destinazioni, "nuovo.quorvel")
    anteprima = s.chiama("norvik_anteprima", percorso=percorso)
    importa = s.chiama("norvik_importa", percorso=percorso, destinazione=dest)
    for nome, r in (("preview", anteprima), ("import", importa)):
        controlla(errore(r) == chiave, f"{descrizione}: {nome} answered {r}, not {chiave}")
        dettaglio = r.get("err", {}).get("params", {}).get("detail", "")
        if chiave == "norvik.json_invalid":
            controlla(" at line " in dettaglio and " column " in dettaglio, f"{descrizione}: detail {dettaglio!r}")
        if chiave == "norvik.file_not_found":
            controlla(r["err"]["params"] == {"path": percorso}, f"{descrizione}: params {r}")
        if chiave == "file.too_large":
            controlla(r["err"]["params"] == {"max": 268435456}, f"{descrizione}: params {r}")
    controlla(os.listdir(destinazioni) == [], f"{descrizione}: the destination folder holds {os.listdir(destinazioni)}")
    controlla(s.ok("sessione") == sessione_prima, f"{descrizione}: the session changed")
os.remove(os.path.join(export, "grande.zip"))

# A readable export: users, the project row, hazards (one renumbered, one skipped) and matrices.
dati = {
    "format_version": 3,
    "project": {"name": "Unit 100", "project_code": " U-100 ", "client_code": "ACME", "status": "on_hold",
                "project_manager": "Anna", "safety_engineer": "Bruno"},
    "hazards": [
        {"hazard_id": "HZ001", "title": "Overpressure", "severity": 4, "likelihood": 2, "category": "fire & explosion",
         "created_by": "Carla"},
        {"hazard_id": "HZ001", "title": "Second", "severity": 9, "likelihood": 1, "status": "open"},
        {"hazard_id": "HZ002", "title": None, "severity": 1, "likelihood": 1},
    ],
    "cne_matrices": [
        {"matrix_id": "CE-1", "hazard_id": "HZ001", "input_voting_required": "2oo3", "logic_voting_required": "two",
         "io_points": [{"io_type": "input", "tag_number": "PT-101"}, {"io_type": "output", "tag_number": "XV-1"}]},
        {"matrix_id": "CE-1", "hazard_id": "HZ404"},
    ],
    "hazop_studies": [],
    "sifs": [],
}
buono = zip_scrivi("unit100.zip", [("project_data.json", json.dumps(dati)), ("docs/manual.pdf", "%PDF-1.4")])

anteprima = s.ok("norvik_anteprima", percorso=buono)
controlla(list(anteprima) == ["nomeProgetto", "codiceProgetto", "descrizione", "cliente", "sito", "versioneFormato",
                              "conteggi", "utenti", "problemi"], f"preview keys {list(anteprima)}")
controlla(anteprima["nomeProgetto"] == "Unit 100" and anteprima["codiceProgetto"] == "U-100"
          and anteprima["cliente"] == "ACME" and anteprima["versioneFormato"] == "3", f"preview identity {anteprima}")
controlla(anteprima["utenti"] == ["Anna", "Bruno", "Carla"], f"preview users {anteprima['utenti']}")
controlla(os.listdir(destinazioni) == [] and s.ok("sessione") == sessione_prima, "the preview left something behind")
controlla(s.ok("norvik_anteprima", percorso=buono) == anteprima, "a second preview answered differently")

dest = os.path.join(destinazioni, "unit100.db")
esito = s.ok("norvik_importa", percorso=buono, destinazione=dest)
file_nuovo = os.path.join(destinazioni, "unit100.quorvel")
controlla(list(esito) == ["nomeProgetto", "codiceProgetto", "conteggi", "avvisi", "utentiSenzaPassword", "versionUid"],
          f"import keys {list(esito)}")
controlla(esito["conteggi"] == anteprima["conteggi"], f"counts differ: {esito['conteggi']} / {anteprima['conteggi']}")
controlla(esito["avvisi"] == anteprima["problemi"], f"warnings differ: {esito['avvisi']} / {anteprima['problemi']}")
controlla(esito["conteggi"] == {"ce_io": 2, "ce_matrix": 2, "hazard": 2, "user_profile": 3}, f"counts {esito['conteggi']}")
chiavi = [a["chiave"] for a in esito["avvisi"]]
controlla(chiavi == ["norvik.warning." + c for c in ("code_changed", "invalid_value", "invalid_value", "skipped",
                                                     "invalid_voting", "code_changed", "missing_reference")],
          f"warnings {chiavi}")
controlla(esito["utentiSenzaPassword"] == ["Anna", "Bruno", "Carla"], f"users {esito['utentiSenzaPassword']}")
controlla(os.listdir(destinazioni) == ["unit100.quorvel"], f"the folder holds {os.listdir(destinazioni)}")

sessione = s.ok("sessione")
controlla(sessione["percorso"] == file_nuovo and sessione["attore"] is None, f"session {sessione}")
righe = sql(file_nuovo, "SELECT version_uid || '|' || message || '|' || author FROM version").splitlines()
admin = sql(file_nuovo, "SELECT display_name FROM user_profile WHERE user_uid = 'admin'")
controlla(righe == [f"{esito['versionUid']}|Import from Norvik|{admin}"], f"versions {righe}")
senza = sql(file_nuovo, "SELECT group_concat(user_uid, ',') FROM (SELECT user_uid FROM user_profile"
                        " WHERE password_hash IS NULL ORDER BY user_uid)")
controlla(senza == "Anna,Bruno,Carla", f"users without password {senza}")
controlla(sql(file_nuovo, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NOT NULL") == "1",
          "only the administrator has a password")
controlla(sql(file_nuovo, "SELECT name || '|' || project_code || '|' || status FROM project") == "Unit 100|U-100|on_hold",
          "the project row")
controlla(sql(file_nuovo, "SELECT COUNT(*) FROM dirty_entity") == "0", "the version took every change mark")
accesso = s.chiama("accedi", uid="admin", password=PASSWORD)
controlla("ok" in accesso, f"signing in as the administrator: {accesso}")

# The destination now exists: a second import refuses it and leaves it byte for byte.
with open(file_nuovo, "rb") as f:
    prima = f.read()
s.ok("progetto_chiudi")
r = s.chiama("norvik_importa", percorso=buono, destinazione=file_nuovo)
controlla(errore(r) == "project.file_exists", f"existing destination: {r}")
with open(file_nuovo, "rb") as f:
    controlla(f.read() == prima, "the existing destination changed")

s.chiudi()

shutil.rmtree(radice, ignore_errors=True)
controlla.fine("ok")
