#!/usr/bin/env python3
"""Workbooks from outside: a small project built through entita_crea, every export kind written by
excel_esporta in English and Italian, then each workbook opened by two real clients: LibreOffice headless
converts every sheet to CSV, compared with the golden CSVs beside this script, and openpyxl checks the
sheet names and order, merged ranges, frozen panes, filters, widths, row heights, the five formats and
the grid's SIL number cells.

Usage: excel_test.py <qrv-invoke> <golden folder> [--rigenera]
"""
import atexit
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Controlli, Invoke  # noqa: E402

invoke = os.path.abspath(sys.argv[1])
attesi = os.path.abspath(sys.argv[2])
rigenera = "--rigenera" in sys.argv
cartella = tempfile.mkdtemp(prefix="qrv-excel-")
atexit.register(shutil.rmtree, cartella, ignore_errors=True)
controlla = Controlli()
a = Invoke(invoke, os.path.join(cartella, "config"))
progetto = os.path.join(cartella, "impianto.quorvel")
a.ok("progetto_crea", percorso=progetto, dati={"name": "Impianto Nord", "projectCode": "P-7"})
a.ok("accedi", uid="admin", password=PASSWORD)


crea = a.crea
h1 = crea("hazard", hazard_id="HZ001", title="Loss of containment", severity=3, likelihood=2, risk_level="high")
crea("hazard", hazard_id="HZ002", title="No matrix", severity=1, likelihood=1)
m1 = crea("ce_matrix", matrix_id="CE-1", hazard_id=h1, sil_target=2, cause_description="High pressure",
          maintenance_requirements="")
crea("ce_matrix", matrix_id="c&e grid", sil_target=1)
crea("ce_io", matrix_id=m1, io_type="input", tag_number="PT-101", description="Drum pressure", units="bar",
     trip_condition="HH")
crea("ce_io", matrix_id=m1, io_type="output", tag_number="PV-9", action_type="close")
s1 = crea("sif", sif_id="SIF001", title="High pressure trip", sil_target=2, demand_mode="high", ce_matrix_id=m1)
s2 = crea("sif", sif_id="SIF002", title="Low level trip", sil_target=1, demand_mode="low", pfd_model="extended")
crea("srs", document_number="SRS-1", title="Trip SRS", sif_id=s1, revision="A", sil_requirement=2, pfd_target=0.005,
     response_time_requirement=2.5, proof_test_interval=12)
crea("document", document_number="D-1", document_type="calculation", title="Plan", is_controlled=1, expiry_date="2027-01-31")
crea("document", document_number="D-2", document_type="certificate", title="Procedure", is_controlled=0)
crea("fs_audit", audit_number="AUD-001", title="Stage 3 audit", planned_date="2026-05-04")
crea("proof_test", sif_id=s1, test_date="2026-02-01", test_result=1)
crea("proof_test", sif_id=s2, test_date="2026-01-15", test_result=0)
z = crea("cyber_zone", code="Z1", name="Control network", kind="zone", includes_sis=1)
crea("cyber_risk", risk_number="CR-001", zone_id=z, threat="Malware", likelihood=4, severity=2, risk_level="high")
crea("cyber_risk", risk_number="CR-002", threat="Insider")
p = crea("application_program", code="AP-1", name="Trip logic", version="")
crea("application_program_sif", application_program_id=p, sif_id=s1)
crea("application_program_sif", application_program_id=p, sif_id=s2)
crea("sif_demand", sif_id=s1, event_date="2026-03-01", event_type="real_demand", outcome="success")

TIPI = ["ce", "sif", "srs", "audits", "hazards", "documents", "operations", "proof_tests", "cybersecurity",
        "application_programs"]

cartelle = {}
for lingua in ("en", "it"):
    for tipo in TIPI:
        percorso = os.path.join(cartella, f"{tipo}-{lingua}.xlsx")
        risposta = a.chiama("excel_esporta", tipo=tipo, lingua=lingua, percorso=percorso, params=None)
        controlla(risposta == {"ok": None}, f"{tipo} {lingua}: {risposta}")
        if os.path.exists(percorso):
            cartelle[(tipo, lingua)] = percorso
a.chiudi()

# LibreOffice: every sheet of every workbook to CSV (UTF-8, comma, quoted text), one file per sheet.
uscita_csv = os.path.join(cartella, "csv")
os.makedirs(uscita_csv)
profilo = "file://" + os.path.join(cartella, "lo-profilo")
# One LibreOffice start for all workbooks: each start costs seconds.
r = subprocess.run(["soffice", f"-env:UserInstallation={profilo}", "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                    "--outdir", uscita_csv] + [cartelle[k] for k in sorted(cartelle)],
                   capture_output=True, text=True, timeout=600)
controlla(r.returncode == 0, f"soffice: {r.stderr}")

prodotti = sorted(os.path.basename(f) for f in glob.glob(os.path.join(uscita_csv, "*.csv")))
if rigenera:
    shutil.rmtree(attesi, ignore_errors=True)
    shutil.copytree(uscita_csv, attesi)
attesi_nomi = sorted(os.path.basename(f) for f in glob.glob(os.path.join(attesi, "*.csv")))
controlla(prodotti == attesi_nomi, f"CSV files differ: {sorted(set(prodotti) ^ set(attesi_nomi))}")


def leggi_csv(percorso):
    """The rows of a CSV; on the statistics sheets the cells that depend on today's date (the period ends
    today when no range is given: period, years, the two rates) are checked by pattern and then masked."""
    with open(percorso, encoding="utf-8") as f:
        righe = list(csv.reader(f))
    nome = os.path.basename(percorso)
    if nome.startswith("operations-") and nome[len("operations-en-"):].startswith("Stati"):
        for riga in righe[2:]:
            data = r"\d{4}-\d{2}-\d{2}" if nome.startswith("operations-en-") else r"\d{2}/\d{2}/\d{4}"
            controlla(re.fullmatch(f"{data} \u2192 {data}", riga[3]), f"statistics period {riga[3]}")
            for i in (3, 4, 8, 11):
                riga[i] = "*"
    return righe


for nome in sorted(set(prodotti) & set(attesi_nomi)):
    ottenuto = leggi_csv(os.path.join(uscita_csv, nome))
    atteso = leggi_csv(os.path.join(attesi, nome))
    controlla(ottenuto == atteso, f"{nome}: content differs from the golden CSV")


# openpyxl: structure and formats.
def carica(tipo, lingua):
    return openpyxl.load_workbook(cartelle[(tipo, lingua)])


def colore(c):
    return (c.rgb or "")[-6:].upper() if c is not None and c.type == "rgb" else None


def larghezza(foglio, colonna, attesa):
    """A column width as set in characters: the file holds it with the writer's padding of 5 pixels."""
    return abs(foglio.column_dimensions[colonna].width - (attesa + 5 / 7)) < 0.01


def formato(cella, grassetto, colore_testo, riempimento):
    f = cella.font
    ok = f.name == "Calibri" and f.sz == 11 and bool(f.b) == grassetto
    ok = ok and (colore_testo is None or colore(f.color) == colore_testo)
    if riempimento is None:
        ok = ok and cella.fill.fill_type is None
    else:
        ok = ok and cella.fill.fill_type == "solid" and colore(cella.fill.fgColor) == riempimento
    b = cella.border
    for lato in (b.left, b.right, b.top, b.bottom):
        ok = ok and lato.style == "thin" and colore(lato.color) == "B0BEC5"
    return ok


if all((t, l) in cartelle for t in TIPI for l in ("en", "it")):
    ce = carica("ce", "en")
    controlla(ce.sheetnames == ["C&E Grid", "CE-1", "c&e grid(2)"], f"ce sheets {ce.sheetnames}")
    g = ce["C&E Grid"]
    controlla(g.freeze_panes == "K5", f"grid panes {g.freeze_panes}")
    unite = {str(r) for r in g.merged_cells.ranges}
    controlla({"A2:A4", "E2:E4", "J2:J4"} <= unite, f"grid merges {unite}")
    controlla(larghezza(g, "E", 30) and larghezza(g, "A", 14) and larghezza(g, "K", 14), "grid widths")
    controlla(formato(g["A2"], True, "FFFFFF", "1A3A5C"), "intestazione format")
    controlla(formato(g["K3"], False, "FFFFFF", "2E5F8A"), "sottotitolo format")
    numeri = [c for riga in g.iter_rows(min_row=5) for c in riga if c.data_type == "n" and c.value is not None]
    controlla(numeri and all(c.value == 2 for c in numeri), f"grid SIL numbers {[c.value for c in numeri]}")
    controlla(all(formato(c, True, "7D4E00", "FFF3CD") for c in numeri), "evidenza format")
    m = ce["CE-1"]
    unite = {str(r) for r in m.merged_cells.ranges}
    controlla("A2:H2" in unite and "B4:H4" in unite, f"matrix merges {unite}")
    controlla(m.row_dimensions[2].height == 32, "title row height")
    controlla(larghezza(m, "A", 32) and larghezza(m, "H", 18), "titled widths")
    controlla(m.freeze_panes is None and m.auto_filter.ref is None, "titled sheet has no panes or filter")
    controlla(formato(m["A4"], True, None, "F5F7FA") and m["A4"].alignment.horizontal == "right", "etichetta")
    controlla(formato(m["B4"], False, None, None) and m["B4"].alignment.wrap_text, "cella format")

    d = carica("documents", "en")["Documents"]
    controlla(d.freeze_panes == "A3" and d.auto_filter.ref == "A2:J4", f"documents {d.freeze_panes} {d.auto_filter.ref}")
    controlla(d.row_dimensions[2].height == 40 and larghezza(d, "B", 40), "documents sizes")
    controlla(d["E3"].value == "Yes", f"is_controlled {d['E3'].value}")
    controlla(carica("documents", "it")["Documents"]["E3"].value == "Sì", "Italian yes")

    controlla(carica("sif", "en").sheetnames == ["SIF List", "SIF001", "SIF002"], "sif sheet names")
    controlla(carica("hazards", "en").sheetnames == ["Hazard List", "HZ001", "HZ002"], "hazard sheet names")
    audit = carica("audits", "en")
    controlla(len(audit.sheetnames) == 1 and len(audit.sheetnames[0]) <= 31, f"audit sheet {audit.sheetnames}")
    esercizio = carica("operations", "en")
    controlla(len(esercizio.sheetnames) == 5, f"operations sheets {esercizio.sheetnames}")
    for f in esercizio.worksheets:
        controlla(f.freeze_panes == "A3" and (f.auto_filter.ref or "").startswith("A2:"), f"operations {f.title}")

controlla.fine("all workbook checks passed")
