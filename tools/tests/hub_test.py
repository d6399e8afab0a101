"""Two workstations (two configuration folders) and one hub folder, through qrv-invoke: A publishes, B
clones, A pushes a saved version, B's push is refused until it knows the new revision; the hub copy holds
no sign-in attempts, document accesses or change marks, no temporary file is left, and connecting leaves
hub.quorvel as it was. B then previews and pulls, pushes its own version, and A pulls it; damaged or foreign
package files and a damaged attachment stop a pull with their key and leave the project as it was; a user
id created on both workstations collides until one side deletes its row; a republished hub, connected
again, gives every revision.

    hub_test.py QRV-INVOKE"""
import hashlib
import hmac
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, PASSWORD, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    hub = os.path.join(cartella, "hub")
    pa = os.path.join(cartella, "a.quorvel")
    pb = os.path.join(cartella, "b")

    def sqlite(file, sql):
        return sqlite3_cli(file, sql)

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

    def pull(invoke, risoluzioni=(), escludi=()):
        return invoke.chiama("sync_applica_pull", risoluzioni=list(risoluzioni), escludi=list(escludi))

    # B previews A's revision, pulls it, and then its own push goes through; A pulls B's.
    anteprima = b.ok("sync_anteprima_pull")
    assert (anteprima["pacchetti"], anteprima["revisioneHub"], anteprima["conflitti"]) == (1, 1, []), anteprima
    nuove = [r for r in anteprima["righe"] if r["entity"] == "hazard_category" and r["eNuova"]]
    assert [r["etichetta"] for r in nuove] == ["Da A"], anteprima
    assert {"campo": "name", "valorePrima": None, "valoreDopo": "Da A"} in nuove[0]["campi"], nuove
    esito = pull(b)["ok"]
    assert (esito["pacchettiApplicati"], esito["nuovaRevisione"], esito["conflitti"]) == (1, 1, []), esito
    assert sqlite(pb + ".quorvel", "SELECT COUNT(*) FROM hazard_category WHERE name = 'Da A'") == "1"
    assert b.ok("sync_push")["nuovaRevisione"] == 2
    assert pull(a)["ok"]["nuovaRevisione"] == 2
    assert sqlite(pa, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Da B'") == "1"
    # Nothing new: no revision, and the pull time stays.
    ultimo = sqlite(pa, "SELECT last_pull_at FROM hub_sync_state")
    assert pull(a)["ok"] == {"pacchettiApplicati": 0, "nuovaRevisione": None, "righeApplicate": 0,
                             "versioniRisoluzione": 0, "verificheNormalizzate": 0, "allegatiCopiati": 0, "righeTenute": 0,
                             "conflitti": []}
    assert sqlite(pa, "SELECT last_pull_at FROM hub_sync_state") == ultimo
    b.ok("entita_crea", tabella="hazard_category", dati={"name": "Non salvata"})
    assert pull(b)["err"] == {"key": "sync.unsaved_changes", "params": {"count": 1}}
    b.ok("versione_salva", messaggio="salvata")

    # A's next revision carries a document with an attachment; every damage to its package file, or to the
    # attachment, stops B's pull with its key and leaves B's file as it was.
    with open(os.path.join(cartella, "Procedura.pdf"), "wb") as f:
        f.write(b"%PDF-1.4 prova\n")
    a.ok("documento_crea", dati={"documento": {"title": "Prova", "document_type": "procedure"},
                                 "sottotipo": {"procedure_type": "testing"}},
         percorsoFile=os.path.join(cartella, "Procedura.pdf"))
    a.ok("versione_salva", messaggio="documento")
    assert a.ok("sync_push")["nuovaRevisione"] == 3
    applicato = os.path.join(hub, "applied", [n for n in os.listdir(os.path.join(hub, "applied")) if n.startswith("0000000003_")][0])
    with open(applicato, "rb") as f:
        originale = f.read()
    digest = sqlite(pa, "SELECT file_sha256 FROM document WHERE title = 'Prova'")
    blob = os.path.join(hub, "blobs", digest)
    segreto = sqlite(pa, "SELECT sync_secret FROM project").encode()

    def firmato(testo):
        """The file text with its package re-signed, as a workstation holding the secret would write it."""
        pacchetto = testo[len('{"package":'):testo.rindex(',"contentHash":')]
        return ('{"package":' + pacchetto + ',"contentHash":"' + hashlib.sha256(pacchetto.encode()).hexdigest() +
                '","signature":"' + hmac.new(segreto, pacchetto.encode(), hashlib.sha256).hexdigest() + '"}')

    # Another project's package: publish a second project and push once.
    altro = Invoke(programma, os.path.join(cartella, "config-c"))
    altro.ok("progetto_crea", percorso=os.path.join(cartella, "c.quorvel"), dati={"name": "C", "projectCode": "C1"})
    altro.ok("accedi", uid="admin", password=PASSWORD)
    altro.ok("versione_salva", messaggio="inizio")
    altro.ok("sync_pubblica", cartella=os.path.join(cartella, "hub-c"))
    altro.ok("entita_crea", tabella="hazard_category", dati={"name": "Da C"})
    altro.ok("versione_salva", messaggio="c")
    altro.ok("sync_push")
    altro.chiudi()
    applied_c = os.path.join(cartella, "hub-c", "applied")
    with open(os.path.join(applied_c, os.listdir(applied_c)[0]), "rb") as f:
        straniero = f.read()

    testo = originale.decode()
    casi = [
        ("a flipped byte", originale.replace(b'"title":"Prova"', b'"title":"Prxva"'), None, "sync.corrupted_package"),
        ("an edited signature", originale[:-3] + (b"0" if originale[-3:-2] != b"0" else b"1") + originale[-2:], None,
         "sync.bad_signature"),
        ("a truncated file", originale[:len(originale) // 2], None, "sync.malformed_package"),
        ("another project's package", straniero, None, "sync.wrong_project"),
        ("a tampered attachment", originale, b"altro contenuto", "file.hash_mismatch"),
        ("a path as digest", firmato(testo.replace(digest, "../../etc/passwd")).encode(), None, "file.hash_mismatch"),
    ]
    file_b = pb + ".quorvel"
    with open(blob, "rb") as f:
        contenuto_blob = f.read()
    for nome, pacchetto, allegato, chiave in casi:
        prima = impronta(file_b)
        with open(applicato, "wb") as f:
            f.write(pacchetto)
        with open(blob, "wb") as f:
            f.write(allegato or contenuto_blob)
        for risposta in (b.chiama("sync_anteprima_pull"), pull(b)):
            if chiave == "file.hash_mismatch" and "ok" in risposta:
                continue  # the preview reads no attachment and no digest
            assert risposta.get("err", {}).get("key") == chiave, (nome, risposta)
        assert impronta(file_b) == prima, nome
        assert sqlite(file_b, "SELECT last_known_hub_revision FROM hub_sync_state") == "2", nome
    with open(applicato, "wb") as f:
        f.write(originale)
    with open(blob, "wb") as f:
        f.write(contenuto_blob)
    esito = pull(b)["ok"]
    assert (esito["nuovaRevisione"], esito["allegatiCopiati"]) == (3, 1), esito
    assert sqlite(file_b, f"SELECT COUNT(*) FROM blob WHERE sha256 = '{digest}'") == "1"

    # One user id created on both sides: the pull refuses it until B gives up its own id (user rows are
    # never deleted, so B renames its user) and saves.
    assert b.ok("sync_push")["nuovaRevisione"] == 4
    assert pull(a)["ok"]["nuovaRevisione"] == 4
    for invoke in (a, b):
        invoke.ok("utente_crea", dati={"nome": "Tecnico", "email": "t@example.com", "uid": "tecnico1",
                                       "ruoli": ["team_member"]}, password="password-lunga-1")
        invoke.ok("versione_salva", messaggio="utente")
    assert a.ok("sync_push")["nuovaRevisione"] == 5
    prima = impronta(file_b)
    collisione = pull(b)["err"]
    assert collisione["key"] == "sync.unique_collision", collisione
    assert collisione["params"]["table"] == "user_profile" and collisione["params"]["column"] == "user_uid", collisione
    assert impronta(file_b) == prima
    mio = int(sqlite(file_b, "SELECT id FROM user_profile WHERE user_uid = 'tecnico1'"))
    b.ok("utente_aggiorna", id=mio, dati={"nome": "Tecnico B", "email": "t@example.com", "uid": "tecnico1b",
                                          "ruoli": ["team_member"]})
    b.ok("versione_salva", messaggio="rinominato")
    assert pull(b)["ok"]["nuovaRevisione"] == 5
    assert b.ok("sync_push")["nuovaRevisione"] == 6
    assert pull(a)["ok"]["nuovaRevisione"] == 6
    for file in (pa, file_b, copia):
        assert sqlite(file, "SELECT user_uid FROM user_profile WHERE user_uid LIKE 'tecnico1%' ORDER BY 1") == "tecnico1\ntecnico1b", file

    # A republished hub: B connects to it and gets every revision from 1 on.
    shutil.move(copia, copia + ".vecchia")
    a.ok("sync_pubblica", cartella=os.path.join(cartella, "hub2"))
    a.ok("entita_crea", tabella="hazard_category", dati={"name": "Dopo ripubblicazione"})
    a.ok("versione_salva", messaggio="r")
    assert a.ok("sync_push")["nuovaRevisione"] == 1
    stato = b.ok("sync_collega", cartella=os.path.join(cartella, "hub2"))
    assert (stato["revisioneNota"], stato["revisioneHub"]) == (0, 1), stato
    assert pull(b)["ok"]["nuovaRevisione"] == 1
    assert sqlite(file_b, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Dopo ripubblicazione'") == "1"
    assert nascosti() == [], nascosti()
    for file in (copia + ".vecchia", os.path.join(cartella, "hub2", "hub.quorvel")):
        for tabella in ("login_attempt", "document_access", "dirty_entity"):
            assert sqlite(file, f"SELECT COUNT(*) FROM {tabella}") == "0", (file, tabella)
    a.chiudi()
    b.chiudi()
