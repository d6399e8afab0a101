#!/usr/bin/env python3
"""SIF, SRS, safety document and validation prints from outside: a project with low- and high-demand SIFs
(one under the extended model, one whose calculation fails), an SRS with revisions and cross references,
verifications, validations, proof tests, documents and both safety documents with chapters; the standard
prints "sif", "srs", "fsmp", "srs_document" and "tool_validation" saved in English and Italian and checked
with qpdf, pdffonts and pdftotext. Page images are kept beside the PDFs for people to look at.

Usage: report_sif_pdf_test.py <qrv-invoke> <artefacts folder>
"""
import os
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
cartella = tempfile.mkdtemp(prefix="qrv-report-sif-")
controlla = Controlli()

a = Invoke(invoke, os.path.join(cartella, "config"))
progetto = os.path.join(cartella, "impianto.quorvel")
a.ok("progetto_crea", percorso=progetto, dati={"name": "Impianto Sud", "projectCode": "P-9"})
a.ok("accedi", uid="admin", password=PASSWORD)
crea = a.crea


def dispositivo(tipo, modello, lambda_du):
    return crea("device", device_type=tipo, manufacturer="Acme", model=modello, sil_capable=3, lambda_du=lambda_du,
                lambda_dd=100.0, lambda_sd=50.0, lambda_su=50.0, test_interval=12, systematic_capability=3,
                diagnostic_test_interval_hours_hdm=8)


pt = dispositivo("input", "PT-100", 300.0)
plc = dispositivo("logic", "PLC-9", 20.0)
xv = dispositivo("output", "XV-3", 500.0)
vuoto = crea("device", device_type="input", manufacturer="Acme", model="LS-0", sil_capable=2)

h = crea("hazard", hazard_id="HZ001", title="Overpressure", severity=4, likelihood=3)
m = crea("ce_matrix", matrix_id="CE-1", hazard_id=h, sil_target=2, cause_description="High pressure in V-101")


def sif(codice, titolo, **extra):
    s = crea("sif", sif_id=codice, title=titolo, sil_target=2, **extra)
    crea("sif_device", sif_id=s, device_id=pt, subsystem="input", tag_numbers=codice + "-PT", trip_condition="HH",
         trip_value=2.5)
    crea("sif_device", sif_id=s, device_id=plc, subsystem="logic", tag_numbers=codice + "-PLC")
    crea("sif_device", sif_id=s, device_id=xv, subsystem="output", tag_numbers=codice + "-XV")
    return s


bassa = sif("SIF001", "High pressure trip", ce_matrix_id=m, input_voting="1oo2", description="Closes **XV-101**.")
alta = sif("SIF002", "Burner flame-out trip", demand_mode="high")
esteso = sif("SIF003", "Level trip extended", pfd_model="extended", mission_time_years=10, mttr_hours=8)
guasto = crea("sif", sif_id="SIF004", title="Trip without failure data", sil_target=1)
crea("sif_device", sif_id=guasto, device_id=vuoto, subsystem="input", tag_numbers="LS-1")

a.ok("sif_calcola_verifica", sifId=bassa)
a.ok("sif_calcola_verifica", sifId=alta)
crea("sil_validation", sif_id=bassa, status="in_progress", validation_date="2026-02-01", design_review=1)
crea("proof_test", sif_id=bassa, test_date="2026-01-10", next_test_date="2027-01-10", sensor_trigger_test_ok=1,
     final_element_trigger_test_ok=1, loop_sicurezza_test_ok=1)
crea("proof_test", sif_id=alta, test_date="2025-01-10", next_test_date="2025-06-10")
crea("document", document_number="DOC-1", title="Cause and effect diagram", document_type="drawing",
     revision_date="2026-01-01", status="active")

srs = crea("srs", sif_id=bassa, document_number="SRS-001", title="High pressure trip",
           safety_function_description="Close **XV-101** on high pressure.", sil_requirement=2, pfd_target=0.001,
           response_time_requirement=2, proof_test_interval=12)
a.ok("srs_aggiorna", id=srs, dati={"sil_requirement": 3, "functional_requirement": "Trip at 12 bar"})
crea("srs_cross_reference", srs_id=srs, reference_type="pid", reference_number="P&ID-100",
     reference_title="Feed drum", relationship="Shows the trip loop")

CAPITOLI = "Plan of {{ project.name }}.\r\n\r\n# 1. Scope\r\nAll SIFs.\r\n## 1.1 Detail\r\n# 12 Roles\r\nTeam.\r\n"
for kind, numero in (("fsmp", "FSMP-001"), ("srs_overall", "SRSD-001")):
    a.ok("docmd_salva", tipo=kind, dati={"contenuto": CAPITOLI, "numero": numero})

salvati = {}
for lingua in ("en", "it"):
    stampe = {s["id"]: s for s in a.ok("report_stampe_standard", lingua=lingua)}
    for stampa in ("sif", "srs", "fsmp", "srs_document", "tool_validation"):
        percorso = os.path.join(artefatti, f"print-{stampa}-{lingua}.pdf")
        risposta = a.chiama("report_salva", selezione=stampe[stampa]["selezione"], percorso=percorso)
        controlla(risposta == {"ok": None}, f"{stampa} {lingua}: {risposta}")
        salvati[f"{stampa}.{lingua}"] = percorso
a.chiudi()


def testo_di(percorso):
    return pdf_testo(percorso, controlla)


for nome, percorso in salvati.items():
    if not os.path.isfile(percorso):
        continue
    pdf_controlla(nome, percorso, controlla)
    r = subprocess.run(["pdftoppm", "-r", "50", "-png", percorso, os.path.join(artefatti, nome.replace(".", "-"))],
                       capture_output=True, text=True)
    controlla(r.returncode == 0, f"pdftoppm {nome}: {r.stderr}")

attesi = {
    "sif.en": ["SIF001 — High pressure trip", "SIF002 — Burner flame-out trip", "SIF003 — Level trip extended",
               "SIF004 — Trip without failure data", "sif.missing_failure_data", "PFD = ",
               "PFH = ", "Mission time", "87,600 h", "Extended", "Page 1 of"],
    "sif.it": ["SIF001 — High pressure trip", "Pagina 1 di"],
    "srs.en": ["SRS-001 — High pressure trip", "Cross references", "P&ID-100", "2.500", "Inputs (SIF001)"],
    "srs.it": ["SRS-001 — High pressure trip", "2,500"],
    "fsmp.en": ["SCOPE", "ROLES", "Plan of Impianto Sud.", "FSMP-001"],
    "fsmp.it": ["SCOPE", "ROLES", "FSMP-001"],
    "srs_document.en": ["SCOPE", "ROLES", "SRSD-001"],
    "tool_validation.en": ["1E-09", "129 / 129", "All 129 test cases passed"],
    "tool_validation.it": ["1E-09", "129 / 129"],
}
for nome, parole in attesi.items():
    testo = testo_di(salvati[nome]) if os.path.isfile(salvati[nome]) else ""
    for parola in parole:
        controlla(parola in testo, f"{nome}: '{parola}' not in the text")

shutil.rmtree(cartella, ignore_errors=True)
controlla.fine(f"{len(salvati)} reports in {artefatti}")
