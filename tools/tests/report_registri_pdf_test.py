#!/usr/bin/env python3
"""The register prints from outside: a project with rows in every table the operation, assessment,
competence, modification, cybersecurity, application program and audit registers read; the standard prints
"cybersecurity", "application_programs", "audits" and "project" and the operation register alone, saved in
English and Italian and checked with qpdf, pdffonts, pdfinfo (page size) and pdftotext (every section's
title in the whole dossier, the Italian register headers). Page images are kept beside the PDFs.

Usage: report_registri_pdf_test.py <qrv-invoke> <artefacts folder>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Controlli, Invoke, pdf_controlla, pdf_testo  # noqa: E402

invoke = os.path.abspath(sys.argv[1])
artefatti = os.path.abspath(sys.argv[2])
shutil.rmtree(artefatti, ignore_errors=True)
os.makedirs(artefatti)
cartella = tempfile.mkdtemp(prefix="qrv-report-registri-")
controlla = Controlli()

a = Invoke(invoke, os.path.join(cartella, "config"))
progetto = os.path.join(cartella, "impianto.quorvel")
a.ok("progetto_crea", percorso=progetto, dati={"name": "Impianto Est", "projectCode": "P-11"})
a.ok("accedi", uid="admin", password=PASSWORD)
crea = a.crea

pt = crea("device", device_type="input", manufacturer="Acme", model="PT-100", sil_capable=2, lambda_du=300.0)
s1 = crea("sif", sif_id="SIF001", title="High pressure trip", sil_target=2)
s2 = crea("sif", sif_id="SIF002", title="Low level trip", sil_target=1, status="operational")
crea("sif_device", sif_id=s1, device_id=pt, subsystem="input", quantity=2, tag_numbers="PT-101")
for data, esito in (("2024-03-01", "failure"), ("2025-01-10", "success"), ("2025-11-20", "partial")):
    crea("sif_demand", sif_id=s1, event_date=data, event_type="real_demand", outcome=esito,
         description="High pressure in V-101", root_cause="Control valve stuck")
crea("sif_demand", sif_id=s2, event_date="2025-06-01", event_type="spurious_trip", outcome="success")
crea("sif_bypass", sif_id=s1, bypassed_items="PT-101", reason="Calibration", compensating_measures="Operator watch",
     start_date="2025-12-01", planned_end_date="2025-12-02")
crea("sif_bypass", sif_id=s2, bypassed_items="LT-7", reason="Repair", start_date="2025-05-01",
     planned_end_date="2025-05-02", end_date="2025-05-05", status="closed")
crea("sif_failure", sif_id=s1, device_id=pt, tag_number="PT-101", detected_date="2025-09-01",
     failure_mode="dangerous_undetected", detected_by="proof_test", description="Impulse line plugged")
crea("sif_failure", sif_id=s2, tag_number="LT-7", detected_date="2025-04-01", failure_mode="safe_detected",
     detected_by="diagnostics", closed_date="2025-04-02")

crea("fs_assessment", stage=1, title="Hazard and risk assessment", planned_date="2024-01-10", lead_assessor="R. Neri",
     findings="Two scenarios **without** a SIL target.", recommendations="Review LOPA-3.")
crea("fs_assessment", stage=3, title="Design review", planned_date="2099-01-10", status="in_progress")
crea("competence_record", person_name="Anna Blu", lifecycle_role="Safety engineer", qualifications="TÜV FS Eng.",
     next_review_date="2025-01-01")
crea("modification_request", request_number="MOC-004", title="Replace level transmitter", sif_id=s2,
     reason="Obsolete model.", request_date="2025-02-01")

z1 = crea("cyber_zone", code="Z1", name="SIS network", security_level_target=3, security_level_achieved=2,
          assets="Safety PLC", connections="C1")
crea("cyber_zone", code="C1", name="SIS to DCS link", kind="conduit", security_level_target=2, includes_sis=0)
crea("cyber_risk", risk_number="CR-01", zone_id=z1, threat="Remote access by a supplier", threat_source="supplier",
     likelihood=4, severity=4, residual_likelihood=2, residual_severity=4, review_date="2025-03-07",
     consequence="Trip logic changed without MOC.", affected_sifs="SIF001")
crea("cyber_risk", risk_number="CR-02", threat="Infected USB key", likelihood=2, severity=3,
     countermeasures="USB ports locked", status="closed")

ap = crea("application_program", code="AP-01", name="Burner management logic", version="2.1",
          logic_solver="Safety PLC", checksum="0xBEEF", description="Trips and permissives.")
crea("application_program_sif", application_program_id=ap, sif_id=s2)
crea("application_program_sif", application_program_id=ap, sif_id=s1)

crea("fs_audit", audit_number="AU-01", title="Yearly FSM audit", planned_date="2025-10-01", auditor="L. Verdi")
crea("fs_audit", audit_number="AU-02", title="Design audit", planned_date="2025-01-01", audit_date="2025-01-10",
     status="completed",
     outcome="major_findings", follow_up_date="2025-02-01", findings="Competence records out of date.")

SINGOLE = {"operations": {"sezioni": [{"id": "operations.register"}], "opzioni": {"titolo": "Operations"}}}
ORIZZONTALI = {"cybersecurity", "application_programs", "operations"}
salvati = {}
titoli = {}
for lingua in ("en", "it"):
    stampe = {s["id"]: s["selezione"] for s in a.ok("report_stampe_standard", lingua=lingua)}
    titoli[lingua] = [(s["id"], s["titolo"]) for s in a.ok("report_sezioni", lingua=lingua)]
    for stampa in ("cybersecurity", "application_programs", "audits", "project", "operations"):
        selezione = dict(SINGOLE[stampa]) if stampa in SINGOLE else stampe[stampa]
        selezione.setdefault("opzioni", {})["lingua"] = lingua
        percorso = os.path.join(artefatti, f"print-{stampa}-{lingua}.pdf")
        risposta = a.chiama("report_salva", selezione=selezione, percorso=percorso)
        controlla(risposta == {"ok": None}, f"{stampa} {lingua}: {risposta}")
        salvati[(stampa, lingua)] = percorso
a.chiudi()

testi = {}
for (stampa, lingua), percorso in salvati.items():
    nome = f"{stampa}-{lingua}"
    if not os.path.isfile(percorso):
        controlla(False, f"{nome}: not saved")
        continue
    pdf_controlla(nome, percorso, controlla)
    info = subprocess.run(["pdfinfo", percorso], capture_output=True, text=True).stdout
    misura = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    attesa = ("841.89", "595.276") if stampa in ORIZZONTALI else ("595.276", "841.89")
    controlla(misura and misura.groups() == attesa, f"{nome}: page size {misura and misura.groups()}")
    r = subprocess.run(["pdftoppm", "-r", "50", "-png", percorso, os.path.join(artefatti, nome)],
                       capture_output=True, text=True)
    controlla(r.returncode == 0, f"pdftoppm {nome}: {r.stderr}")
    # Words joined by single spaces, so that a title broken over two lines still reads as one.
    testi[(stampa, lingua)] = " ".join(pdf_testo(percorso, controlla).split())


def contiene(chiave, parola):
    testo = testi.get(chiave, "")
    controlla(parola.casefold() in testo.casefold(), f"{chiave}: '{parola}' not in the text")


# Sections made of chapters print their chapters' titles in place of their own.
CAPITOLI = {
    "en": {"sif.report": "SIF001 — High pressure trip", "doc.fsmp": "Purpose and scope",
           "doc.srs_overall": "Process and SIS description", "tool.validation": "Scope and limits"},
    "it": {"sif.report": "SIF002 — Low level trip", "doc.fsmp": "Safety policy and strategy",
           "doc.srs_overall": "General requirements for all SIF", "tool.validation": "Scopo e limiti"},
}
for lingua in ("en", "it"):
    for id_, titolo in titoli[lingua]:
        contiene(("project", lingua), CAPITOLI[lingua].get(id_, titolo))

attesi = {
    ("operations", "en"): ["Demands and trips", "Bypasses", "Detected failures", "Failures by device", "Real demand",
                           "SIF001: more than one real demand per year", "1/1", "Acme PT-100", "Impulse line plugged"],
    ("operations", "it"): ["Domanda reale", "01/03/2024"],
    ("cybersecurity", "en"): ["Zones and conduits", "Points to follow up", "Medium (2×4)", "achieved security level 2, target SL 3",
                              "CR-01 (Remote access by a supplier): review was due on 2025-03-07.",
                              "Trip logic changed without MOC."],
    ("cybersecurity", "it"): ["07/03/2025"],
    ("application_programs", "en"): ["AP-01 2.1 — Burner management logic", "SIF001,", "SIF002", "Linked",
                                     "has no released application program linked to it", "0xBEEF"],
    ("application_programs", "it"): ["collegate", "Sviluppo"],
    ("audits", "en"): ["AU-01 — Yearly FSM audit: the planned date 2025-10-01 has passed",
                       "follow-up was due on 2025-02-01", "Competence records out of date."],
    ("audits", "it"): ["Titolo", "Esito", "Completato", "01/10/2025"],
    ("project", "en"): ["Stages without a recorded assessment (IEC 61511-1 §5.2.6.1): 2, 4, 5.", "Stage 1 — Hazard",
                        "MOC-004 — Replace level transmitter", "Anna Blu"],
    ("project", "it"): [],
}
for chiave, parole in attesi.items():
    for parola in parole:
        contiene(chiave, parola)
# The Italian registers print Italian headers.
for chiave in (("operations", "it"), ("cybersecurity", "it"), ("application_programs", "it"), ("audits", "it")):
    contiene(chiave, "Stato" if chiave[0] != "operations" else "Data dell'evento")

shutil.rmtree(cartella, ignore_errors=True)
controlla.fine(f"{len(salvati)} reports in {artefatti}")
