#!/usr/bin/env python3
"""Reports from outside: a small project built through entita_crea, the standard prints "hazards" and
"ce" and every hazard-analysis and cause and effect section composed in English and Italian and saved
through report_salva, then each PDF checked with qpdf (structure), pdffonts (every used face embedded
whole, not subset) and pdftotext (section and hazard titles, Italian page footers, decimal commas).
Page images of the prints are kept beside the PDFs for people to look at.

Usage: report_pdf_test.py <qrv-invoke> <artefacts folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Invoke, pdf_controlla, pdf_testo  # noqa: E402

invoke = os.path.abspath(sys.argv[1])
artefatti = os.path.abspath(sys.argv[2])
shutil.rmtree(artefatti, ignore_errors=True)
os.makedirs(artefatti)
cartella = tempfile.mkdtemp(prefix="qrv-report-pdf-")
falliti = []


def controlla(condizione, messaggio):
    if not condizione:
        falliti.append(messaggio)
        print("FAIL:", messaggio)


a = Invoke(invoke, os.path.join(cartella, "config"))
progetto = os.path.join(cartella, "impianto.quorvel")
a.ok("progetto_crea", percorso=progetto, dati={"name": "Impianto Nord", "projectCode": "P-7"})
a.ok("accedi", uid="admin", password=PASSWORD)


def crea(tabella, **dati):
    return a.ok("entita_crea", tabella=tabella, dati=dati)["id"]


h1 = crea("hazard", hazard_id="HZ001", title="Loss of containment", severity=4, likelihood=3,
          description="Release of **flammable** liquid from the feed drum.")
crea("hazard", hazard_id="HZ002", title="Overpressure", severity=5, likelihood=2)
m1 = crea("ce_matrix", matrix_id="CE-1", hazard_id=h1, sil_target=2, cause_description="High pressure in V-101")
m2 = crea("ce_matrix", matrix_id="CE-2", sil_target=1)
crea("ce_io", matrix_id=m1, io_type="input", tag_number="PT_101_A", description="Drum pressure", units="bar",
     trip_condition="HH", trip_value=12.5)
crea("ce_io", matrix_id=m1, io_type="output", tag_number="PV-9", action_type="close")
crea("ce_io", matrix_id=m1, io_type="output", tag_number="PV-10", action_type="open")
crea("ce_io", matrix_id=m2, io_type="output", tag_number="PV-9", action_type="close")
sif = crea("sif", sif_id="SIF001", title="High pressure trip", sil_target=2, ce_matrix_id=m1)
dispositivo = crea("device", device_type="input", manufacturer="Acme", model="PT-9", sil_capable=2)
crea("sif_device", sif_id=sif, device_id=dispositivo, subsystem="input", trip_condition="LL", trip_value=2.5)
studio = crea("hazop_study", study_id="HS-1", title="Feed section")
nodo = crea("hazop_node", study_id=studio, node_number="N1", name="Feed drum")
crea("hazop_entry", node_id=nodo, parameter="pressure", guide_word="more", severity=4, likelihood=3,
     consequences="Vessel rupture", recommendation="Add SIF")
scenario = crea("lopa_scenario", scenario_id="LS-1", title="Overfill", severity=4, initiating_event_frequency=0.5,
                target_frequency=0.001)
crea("lopa_layer", scenario_id=scenario, layer_type="bpcs", pfd=0.1, description="Level control loop")

SEZIONI = ["project.summary", "hazards.summary", "hazards.detail", "risk_matrix", "hazop.worksheet",
           "lopa.scenarios", "ce.grid", "ce.matrices", "signatures"]


def salva(nome, selezione):
    percorso = os.path.join(artefatti, nome + ".pdf")
    risposta = a.chiama("report_salva", selezione=selezione, percorso=percorso)
    controlla(risposta == {"ok": None}, f"{nome}: {risposta}")
    return percorso


salvati = {}
for lingua in ("en", "it"):
    stampe = {s["id"]: s for s in a.ok("report_stampe_standard", lingua=lingua)}
    for stampa in ("hazards", "ce"):
        salvati[f"{stampa}.{lingua}"] = salva(f"print-{stampa}-{lingua}", stampe[stampa]["selezione"])
    for sezione in SEZIONI:
        selezione = {"sezioni": [{"id": sezione}], "opzioni": {"lingua": lingua}}
        salvati[f"{sezione}.{lingua}"] = salva(f"section-{sezione}-{lingua}", selezione)
a.chiudi()


def testo_di(percorso):
    return pdf_testo(percorso, controlla)


for nome, percorso in salvati.items():
    if not os.path.isfile(percorso):
        continue
    pdf_controlla(nome, percorso, controlla)
    testo = testo_di(percorso)
    if nome.endswith(".it"):
        controlla("Pagina 1 di" in testo, f"{nome}: no Italian page footer")
    else:
        controlla("Page 1 of" in testo, f"{nome}: no English page footer")

attesi = {
    # Sections holding highlight boxes (one per hazard) have no heading line: their titles show in the
    # contents list.
    "hazards.en": ["HAZARD REGISTER", "HZ001 — Loss of containment", "HZ002 — Overpressure", "Impianto Nord"],
    "hazards.it": ["REGISTRO PERICOLI", "HZ001 — Loss of containment", "Totale pericoli", "Indice"],
    "ce.en": ["CAUSE & EFFECT GRID", "PT_101_A", "PV-10", "SIL 2", "HH", "12.5"],
    "ce.it": ["GRIGLIA CAUSA-EFFETTO", "PT_101_A", "Valore di intervento", "12,5"],
    "risk_matrix.en": ["RISK MATRIX", "Catastrophic", "(1)"],
    "lopa.scenarios.en": ["LS-1", "5.00E-02", "2.00E-02", "SIL 1"],
    "lopa.scenarios.it": ["5,00E-02", "2,00E-02", "10,0", "SIL 1", "No"],
    "hazop.worksheet.it": ["HS-1", "Nodo N1", "Vessel rupture"],
    "signatures.it": ["FIRME", "Redatto da", "Approvato da"],
    "hazards.detail.en": ["HZ001 — Loss of containment", "Related C&E matrices", "flammable"],
}
for nome, parole in attesi.items():
    testo = testo_di(salvati[nome]) if os.path.isfile(salvati[nome]) else ""
    for parola in parole:
        controlla(parola in testo, f"{nome}: '{parola}' not in the text")
    # Stored values print as written: no emphasis marker eats the underscore of a tag.
    controlla("PT101A" not in testo, f"{nome}: a tag lost its underscores")

for stampa in ("hazards", "ce"):
    for lingua in ("en", "it"):
        percorso = salvati[f"{stampa}.{lingua}"]
        r = subprocess.run(["pdftoppm", "-r", "60", "-png", percorso,
                            os.path.join(artefatti, f"print-{stampa}-{lingua}")], capture_output=True, text=True)
        controlla(r.returncode == 0, f"pdftoppm {stampa} {lingua}: {r.stderr}")

shutil.rmtree(cartella, ignore_errors=True)
print(f"{len(salvati)} reports in {artefatti}")
sys.exit(1 if falliti else 0)
