"""The register workflows driven from outside by two signed-in users: a modification request from
"requested" to "verified", an application program to "released" (and a new version of it), a bypass
and a failure closed, then the statistics and the register summary read; the sqlite3 program then finds
the rows changed and marked for the next saved version.

    registri_test.py QRV-INVOKE"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, PASSWORD, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")

    def sqlite(sql):
        return sqlite3_cli(p, sql)

    capo = Invoke(programma, os.path.join(cartella, "capo"))
    capo.ok("progetto_crea", percorso=p, dati={"name": "P", "projectCode": "P1"})
    capo.ok("accedi", uid="admin", password=PASSWORD)
    capo.ok("utente_crea", dati={"uid": "eng", "nome": "Engineer", "attivo": True, "ruoli": ["safety_engineer"]},
            password="segreta")
    ing = Invoke(programma, os.path.join(cartella, "ing"))
    ing.ok("progetto_apri", percorso=p)
    ing.ok("accedi", uid="eng", password="segreta")

    sif = capo.ok("entita_crea", tabella="sif", dati={"sif_id": "SIF001", "title": "Level", "sil_target": 1,
                                                       "status": "operational"})["id"]
    # The next saved version starts from here.
    capo.ok("versione_salva", messaggio="start")
    assert sqlite("SELECT COUNT(*) FROM dirty_entity") == "0"

    # Modification request: numbered, analysed, approved, implemented and verified by two people.
    assert ing.ok("moc_prossimo_numero") == "MOC-001"
    moc = capo.ok("entita_crea", tabella="modification_request",
                  dati={"title": "Raise trip", "impact_analysis": "SIF001 only"})
    assert moc["request_number"] == "MOC-001" and moc["status"] == "requested"
    assert ing.ok("moc_prossimo_numero") == "MOC-002"
    assert ing.chiama("moc_transizione", id=moc["id"], azione="approve")["err"]["key"] == "auth.forbidden"
    assert ing.ok("moc_transizione", id=moc["id"], azione="start_analysis")["status"] == "analysis"
    assert capo.ok("moc_transizione", id=moc["id"], azione="approve")["approved_by"] == 1
    riga = ing.ok("moc_transizione", id=moc["id"], azione="implement", data="2099-01-02T08:00")
    assert riga["implementation_date"] == "2099-01-02", riga
    riga = ing.ok("moc_transizione", id=moc["id"], azione="verify", note=" Loop test witnessed ")
    assert riga["status"] == "verified" and riga["verification_notes"] == "Loop test witnessed", riga

    # Application program: verified and tested by the engineer, released by the administrator; the
    # earlier release of the same program is superseded.
    def programma_crea(versione):
        return capo.ok("entita_crea", tabella="application_program",
                       dati={"code": "BMS", "name": "Burner logic", "version": versione})["id"]
    vecchia = programma_crea("1.0")
    nuova = programma_crea("1.1")
    capo.ok("entita_crea", tabella="application_program_sif", dati={"application_program_id": nuova, "sif_id": sif})
    for versione in (vecchia, nuova):
        ing.ok("programma_transizione", id=versione, azione="verify", dati={"note": "Code review"})
        ing.ok("programma_transizione", id=versione, azione="test", dati={"esito": "passed", "note": "FAT"})
    capo.ok("programma_transizione", id=vecchia, azione="release", dati={})
    assert ing.chiama("programma_transizione", id=nuova, azione="release", dati={})["err"]["key"] == "auth.forbidden"
    rilasciata = capo.ok("programma_transizione", id=nuova, azione="release", dati={})
    assert rilasciata["status"] == "released" and rilasciata["released_by"] == 1
    copia = ing.ok("programma_nuova_versione", id=nuova)
    assert copia["status"] == "development" and copia["version"] == ""

    # Operation record: a bypass closed five days late, a failure closed.
    bypass = capo.ok("entita_crea", tabella="sif_bypass",
                     dati={"sif_id": sif, "start_date": "2024-03-01", "planned_end_date": "2024-03-10"})["id"]
    chiusura = ing.ok("bypass_chiudi", id=bypass, data="2024-03-15")
    assert chiusura["riga"]["status"] == "closed" and chiusura["giorniRitardo"] == 5 and chiusura["oltreScadenza"]
    guasto = capo.ok("entita_crea", tabella="sif_failure",
                     dati={"sif_id": sif, "detected_date": "2024-03-02", "failure_mode": "dangerous_undetected",
                           "detected_by": "proof_test"})["id"]
    assert ing.ok("guasto_chiudi", id=guasto, data="2024-03-04")["closed_date"] == "2024-03-04"
    assert ing.chiama("guasto_chiudi", id=guasto, data="2024-03-05")["err"]["key"] == "failure.already_closed"

    # Reading: statistics from the first record on, and the summary (the SIF now has a released program).
    [statistiche] = ing.ok("esercizio_statistiche", filtro={"sifId": sif, "dal": None, "al": "2024-12-31"})
    assert statistiche["dal"] == "2024-03-01" and statistiche["bypass"] == 1, statistiche
    assert statistiche["guasti"][0]["dangerousUndetected"] == 1 and statistiche["guasti"][0]["aperti"] == 0
    riepilogo = ing.ok("registri2_riepilogo")
    assert list(riepilogo) == ["cyber", "sifSenzaProgramma", "indipendenza", "audit"], riepilogo
    assert riepilogo["sifSenzaProgramma"] == []
    capo.chiudi()
    ing.chiudi()

    # What the file holds, as another program reads it.
    assert sqlite(f"SELECT status, approved_by, verification_notes FROM modification_request WHERE id = {moc['id']}") \
        == "verified|1|Loop test witnessed"
    assert sqlite("SELECT group_concat(version || ':' || status, ',') FROM "
                  "(SELECT version, status FROM application_program ORDER BY id)") \
        == "1.0:superseded,1.1:released,:development"
    assert sqlite(f"SELECT end_date, status FROM sif_bypass WHERE id = {bypass}") == "2024-03-15|closed"
    assert sqlite(f"SELECT closed_date FROM sif_failure WHERE id = {guasto}") == "2024-03-04"
    marcate = sqlite("SELECT entity || ':' || entity_id FROM dirty_entity ORDER BY entity, entity_id").split("\n")
    for attesa in (f"modification_request:{moc['id']}", f"application_program:{vecchia}",
                   f"application_program:{nuova}", f"application_program:{copia['id']}",
                   f"sif_bypass:{bypass}", f"sif_failure:{guasto}"):
        assert attesa in marcate, (attesa, marcate)
print("ok")
