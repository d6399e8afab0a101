"""SRS records driven from outside: an SRS is created in Italian from the proposal of a SIF whose every
source is filled (the rows written with the sqlite3 module, as the proposal's golden fixture has them), then
an SRS is edited with its revision rule, taken through review, approval and implementation, given
attachments that are exported and opened, and shown with its SIF data; sqlite3 and byte comparisons check
the stored rows, the shared blob and the exported bytes.

    srs_test.py QRV-INVOKE"""
import filecmp
import hashlib
import json
import os
import sqlite3
import sys
import tempfile
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Controlli, Invoke, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
DATI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qrv-db", "tests", "data")


def sif_ricca(percorso):
    """The SIF of the proposal's golden rows, every source filled; rows written as stored, past the
    entity layer. Its id."""
    db = sqlite3.connect(percorso)
    db.execute("PRAGMA foreign_keys = ON")

    def grezza(tabella, **riga):
        colonne = [r[1] for r in db.execute(f'PRAGMA table_info("{tabella}")')]
        if "global_uid" in colonne:
            riga.setdefault("global_uid", str(uuid.uuid4()))
        for c in ("created_at", "updated_at", "revision_date"):
            if c in colonne:
                riga.setdefault(c, "2026-01-01")
        nomi = ", ".join(f'"{k}"' for k in riga)
        cur = db.execute(f'INSERT INTO "{tabella}" ({nomi}) VALUES ({", ".join("?" * len(riga))})',
                         list(riga.values()))
        return cur.lastrowid

    def disp(tipo, **extra):
        return grezza("device", **{"device_type": tipo, "manufacturer": "Acme", "model": "M", "sil_capable": 3,
                                   **extra})

    h = grezza("hazard", hazard_id="HAZ-01", title="Overpressure of V-101", description="Gas blow-by into V-101",
               location="Unit 100", operating_conditions="30 bar, 80 °C", environmental_conditions="Outdoor",
               severity=4, likelihood=3, risk_level="very_high", sil_target=2,
               existing_safeguards="PSV-101 relief valve")
    studio = grezza("hazop_study", study_id="HS-1", title="Study")
    n1 = grezza("hazop_node", study_id=studio, node_number="N1", name="Separator", description="Inlet separator",
                design_intent="Separate gas at 30 bar", sort_order=1)
    grezza("hazop_node", study_id=studio, node_number="N2", name="Outlet")
    grezza("hazop_entry", node_id=n1, parameter="pressure", guide_word="more", deviation=" ",
           possible_causes="PCV-100 fails open.", consequences="Vessel rupture", hazard_record_id=h)
    m = grezza("ce_matrix", hazard_id=h, matrix_id="CE-01", cause_description="High pressure in V-101",
               cause_type="process", input_description="Pressure transmitters on V-101",
               input_logic_description="Trip on either transmitter",
               effect_description="Close the inlet valve XV-101", consequence_if_no_action="Rupture of V-101",
               output_description="Inlet shutdown valve", safe_state_description="Inlet valve closed",
               response_time_required=2.5, process_safety_time=20, proof_test_interval=24,
               maintenance_requirements="Stroke test XV-101 yearly", related_drawings="P&ID 100-01",
               related_procedures=" OP-100 start-up ")
    grezza("ce_io", matrix_id=m, io_type="input", tag_number="PT-101A", description="Pressure transmitter",
           manufacturer="Rosemount", model="3051S", signal_type="4-20 mA", trip_condition=">=", trip_value=35.5,
           units="bar", input_range="0-50 bar", accuracy="±0.1 %")
    grezza("ce_io", matrix_id=m, io_type="input", tag_number="pt-101b", description="Pressure transmitter",
           signal_type="HART", units="bar")
    grezza("ce_io", matrix_id=m, io_type="input", tag_number="LT-102", description="Pressure transmitters on V-101",
           manufacturer="Vega", model="Vegabar", signal_type="4-20 mA", trip_condition="<=", trip_value=3.5,
           units="bar", input_range="0-10 bar")
    grezza("ce_io", matrix_id=m, io_type="output", tag_number="XV-101", description="Inlet valve",
           signal_type="24 V DC", normal_position="open", fail_safe_position="Closed",
           action_description="close the inlet valve xv-101", action_type="close")
    grezza("ce_io", matrix_id=m, io_type="output", tag_number="SDV-102", description="Blowdown valve",
           normal_position="closed", fail_safe_position="open", action_description="Open to flare",
           action_type="open")
    s = grezza("sif", sif_id="SIF-101", title="High pressure trip V-101",
               description="Close the inlet on high pressure in V-101", sil_target=2, demand_mode="low",
               ce_matrix_id=m, input_voting="1oo2", logic_voting="1oo1", output_voting="1oo1",
               input_beta_factor=0.05, input_beta_d=0.125, pfd_formula="iec61508_b4", pfd_model="extended",
               mission_time_years=20, mttr_hours=8, detected_failures_trip=0, input_sc_independence=1,
               output_sc_independence=1, sc_justification="Diverse transmitter models")
    pt = disp("input", manufacturer="Rosemount", model="3051S", description="Pressure transmitter, 4-20 mA",
              lambda_sd=100, lambda_su=50, lambda_dd=300, lambda_du=50, systematic_capability=2,
              proof_test_coverage=95, diagnostic_test_interval_hours_hdm=24)
    plc = disp("logic", manufacturer="Hima", model="HIMax", lambda_sd=0, lambda_su=0, lambda_dd=0, lambda_du=0,
               sff_hft0=0.99, hft=1)
    xv = disp("output", model="XV-Assembly", description="Shutdown valve assembly", is_composite=1, lambda_sd=0,
              lambda_su=0, lambda_dd=0, lambda_du=0, proof_test_coverage=80)
    m1 = disp("output", model="A-1", description="Actuator with partial stroke test", systematic_capability=3)
    m2 = disp("output", model="V-2", description="Ball valve, de-energise to trip", systematic_capability=2)
    for membro in (m1, m2):
        grezza("device_component", parent_id=xv, device_id=membro)
    grezza("sif_device", sif_id=s, device_id=xv, subsystem="output", tag_numbers="XV-101", safe_state="closed")
    grezza("sif_device", sif_id=s, device_id=plc, subsystem="logic", tag_numbers="PLC-1",
           logic_description="Trip if either PT above setpoint")
    grezza("sif_device", sif_id=s, device_id=pt, subsystem="input", tag_numbers=" PT-101B , ", trip_condition=">=",
           trip_value=36, sort_order=1)
    grezza("sif_device", sif_id=s, device_id=pt, subsystem="input", tag_numbers="PT-101A")
    l2 = grezza("lopa_scenario", scenario_id="LOPA-02", title="Overpressure from PCV failure", severity=3,
                target_frequency=0.0001, initiating_cause="PCV-100 fails open", initiating_event_frequency=0.1,
                consequence_description="Rupture.")
    grezza("lopa_layer", scenario_id=l2, layer_type="sis", pfd=0.01, linked_sif_id=s)
    grezza("lopa_scenario", scenario_id="LOPA-01", title="Blocked outlet", severity=3, target_frequency=0.0001,
           hazard_id=h, initiating_event_frequency=0.05, consequence_description="Release to flare")
    p1 = grezza("application_program", code="AP-01", name="SIS logic", version="2.1", logic_solver="Hima HIMax",
                status="released")
    p0 = grezza("application_program", code="AP-00", name="Old logic", version="1.0", status="superseded")
    for programma_id in (p1, p0):
        grezza("application_program_sif", application_program_id=programma_id, sif_id=s)
    for numero, titolo, tipo, stato in (("DOC-003", "Proof test procedure", "procedure", "active"),
                                        ("DOC-001", "P&ID V-101", "p_id", "approved"),
                                        ("DOC-002", "Photo of V-101", "photo", "active"),
                                        ("DOC-000", "Old P&ID", "drawing", "obsolete"),
                                        ("DOC-003", "Proof test procedure", "procedure", "draft")):
        d = grezza("document", document_number=numero, title=titolo, document_type=tipo, status=stato)
        grezza("document_sif", document_id=d, sif_id=s)
    db.commit()
    db.close()
    return s

controlla = Controlli()
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")
    run = os.path.join(cartella, "run")
    os.mkdir(run, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = run

    def sqlite(sql):
        return sqlite3_cli(p, sql)

    q = Invoke(programma, os.path.join(cartella, "config"))
    q.ok("progetto_crea", percorso=p, dati={"name": "Plant", "projectCode": "P7"})
    q.ok("accedi", uid="admin", password="iniziale-di-prova")
    q.ok("utente_crea", dati={"uid": "guest", "nome": "Guest", "attivo": True, "ruoli": ["team_member"]},
         password="segreta")

    ricca = sif_ricca(p)
    controlla([r["sif_id"] for r in q.ok("srs_sif_disponibili")] == ["SIF-101"], "the rich SIF is available")
    nuova = q.ok("srs_crea_da_sif", sifId=ricca, lingua="it",
                 dati={"functional_requirement": "Chiudere XV-101 entro 2 s", "title": " ", "status": "approved",
                       "colour": "red"})
    golden = json.load(open(os.path.join(DATI, "proposta_srs_ricca_it.json"), encoding="utf-8"))
    for chiave, valore in golden.items():
        atteso = "Chiudere XV-101 entro 2 s" if chiave == "functional_requirement" else valore
        controlla(nuova.get(chiave) == atteso, f"created {chiave}: {nuova.get(chiave)!r} != {atteso!r}")
    controlla(nuova["status"] == "draft" and "colour" not in nuova, f"a new SRS is a draft: {nuova['status']}")
    controlla(q.ok("srs_sif_disponibili") == [], "a SIF with an SRS is no longer available")
    err = q.chiama("srs_crea_da_sif", sifId=ricca, lingua="it")["err"]
    controlla(err == {"key": "srs.already_exists", "params": {"id": nuova["id"]}}, f"second creation: {err}")
    q.ok("entita_elimina", tabella="srs", id=nuova["id"])
    controlla([r["sif_id"] for r in q.ok("srs_sif_disponibili")] == ["SIF-101"], "the SIF is back in the list")

    sif = q.crea("sif", sif_id="SIF001", title="High pressure", sil_target=2, demand_mode="high")
    srs = q.crea("srs", sif_id=sif, document_number="SRS-001", title="High pressure trip",
                 safety_function_description="Close XV-1", sil_requirement=2, pfd_target=0.001,
                 response_time_requirement=2, proof_test_interval=8760)
    controlla([r["sif_id"] for r in q.ok("srs_sif_disponibili")] == ["SIF-101"], "SIF001 has its SRS")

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
