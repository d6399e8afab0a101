#!/usr/bin/env python3
"""The edge cases of each workbook kind, one table per family of builders: every case makes a fresh
project with a few rows through qrv-invoke (the odd row a user cannot make, such as a record naming a
user or a SIF that no longer exists, or a code twice, is written with sqlite3), exports one kind with excel_esporta and
reads the workbook back with openpyxl.

Usage: excel_casi_test.py <qrv-invoke>
"""
import atexit
import os
import re
import shutil
import sqlite3
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Controlli, Invoke  # noqa: E402

cartella = tempfile.mkdtemp(prefix="qrv-excel-casi-")
atexit.register(shutil.rmtree, cartella, ignore_errors=True)
controlla = Controlli()
a = Invoke(os.path.abspath(sys.argv[1]), os.path.join(cartella, "config"))
numero_progetto = 0
percorso_progetto = None


def nuovo_progetto():
    global numero_progetto, percorso_progetto
    numero_progetto += 1
    percorso_progetto = os.path.join(cartella, f"p{numero_progetto}.quorvel")
    a.ok("progetto_crea", percorso=percorso_progetto, dati={"name": "Plant", "projectCode": "P1"})
    a.ok("accedi", uid="admin", password=PASSWORD)


def sql(testo, *valori):
    """A write the commands refuse (a reference to a row that is gone), made behind the program's back."""
    db = sqlite3.connect(percorso_progetto)
    db.execute(testo, valori)
    db.commit()
    db.close()


crea = a.crea


def codice_ripeti(tabella, colonna, id_, valore):
    """A code the entity layer refuses as a duplicate, as an older file or a merge can hold it."""
    sql(f'UPDATE {tabella} SET "{colonna}" = ? WHERE id = ?', valore, id_)


def elimina(tabella, id_):
    a.ok("entita_elimina", tabella=tabella, id=id_)


def esporta(tipo, lingua="en", params=None):
    """The workbook, or the error record when the export fails."""
    percorso = os.path.join(cartella, f"{tipo}-{numero_progetto}-{lingua}.xlsx")
    r = a.chiama("excel_esporta", tipo=tipo, lingua=lingua, percorso=percorso, params=params)
    if "err" in r:
        return r["err"]
    return openpyxl.load_workbook(percorso)


def valori(foglio):
    """Every row as texts (an empty cell is ""), trailing empty cells dropped."""
    righe = []
    for riga in foglio.iter_rows(values_only=True):
        celle = ["" if v is None else v for v in riga]
        while celle and celle[-1] == "":
            celle.pop()
        righe.append(celle)
    return righe


def tabella(foglio):
    """A table sheet: (headers, data rows)."""
    v = valori(foglio)
    return v[1], v[2:]


def colonna(foglio, intestazione):
    intestazioni, righe = tabella(foglio)
    i = intestazioni.index(intestazione)
    return [r[i] if i < len(r) else "" for r in righe]


def titolato(foglio):
    """A titled sheet: (title, [(label, value)], [(table title, headers, rows)])."""
    v = valori(foglio) + [[]]
    campi, i = [], 3
    while v[i]:
        campi.append((v[i][0], v[i][1] if len(v[i]) > 1 else ""))
        i += 1
    tabelle = []
    while i + 2 < len(v) and v[i + 1]:
        titolo, intestazioni, i = v[i + 1][0], v[i + 2], i + 3
        righe = []
        while v[i]:
            righe.append(v[i])
            i += 1
        tabelle.append((titolo, intestazioni, righe))
    return v[1][0], campi, tabelle


def etichette(foglio):
    return [e for e, _ in titolato(foglio)[1]]


def campo(foglio, etichetta):
    return dict(titolato(foglio)[1]).get(etichetta)


def caso(nome, prepara, tipo, lingua, params, verifica):
    nuovo_progetto()
    try:
        ids = prepara() or {}
        wb = esporta(tipo, lingua, params)
        esiti = verifica(wb, ids)
    except Exception as e:  # a sheet or cell that is not there
        esiti = [(False, f"{type(e).__name__}: {e}")]
    for ok, messaggio in esiti:
        controlla(ok, f"{tipo} {lingua} - {nome}: {messaggio}")


def uguale(ottenuto, atteso, cosa=""):
    return ottenuto == atteso, f"{cosa} {ottenuto!r} != {atteso!r}"


def errore(chiave, **params):
    def verifica(wb, ids):
        atteso = {"key": chiave, "params": {k: (ids[v] if isinstance(v, str) and v in ids else v)
                                            for k, v in params.items()}}
        return [uguale(wb, atteso, "error")]
    return verifica


def nulla():
    return {}


# ---- Cause and effect matrix workbook ----

def due_matrici():
    m2 = crea("ce_matrix", matrix_id="CE-2", sil_target=1)
    m1 = crea("ce_matrix", matrix_id="CE-1", sil_target=2)
    return {"m1": m1, "m2": m2}


def matrice_con_ingresso():
    m = crea("ce_matrix", matrix_id="CE-1", sil_target=2, cause_description="High pressure",
             maintenance_requirements="", effect_description="Close XV")
    crea("ce_io", matrix_id=m, io_type="input", tag_number="PT-101", description="Drum pressure", trip_value="",
         units="bar")
    return {"m": m}


def matrice_in_griglia():
    m = crea("ce_matrix", matrix_id="CE-1", sil_target=2, cause_description="High pressure")
    crea("ce_io", matrix_id=m, io_type="input", tag_number="PT-101", description="Drum pressure")
    crea("ce_io", matrix_id=m, io_type="output", tag_number="XV-1", action_type="close")
    crea("sif", sif_id="SIF001", title="Trip", sil_target=2, ce_matrix_id=m)
    m2 = crea("ce_matrix", matrix_id="CE-2", sil_target=1)
    crea("ce_io", matrix_id=m2, io_type="input", tag_number="LT-1")
    crea("ce_io", matrix_id=m2, io_type="output", tag_number="XV-2")
    return {}


def verifica_griglia(wb, ids):
    g = wb["C&E Grid"]
    esiti = [uguale(wb.sheetnames, ["C&E Grid", "CE-1", "CE-2"])]
    intestazioni = [g.cell(2, c).value for c in range(11, 13)]
    esiti.append(uguale(intestazioni, ["XV-1", "XV-2"], "effects"))
    # Each matrix marks its own effect with its SIL as a number; the crossings with the other's are blank.
    celle = {(r, c): g.cell(r, c) for r in (5, 6) for c in (11, 12)}
    esiti.append(uguale(celle[(5, 11)].value, 2, "SIL cell"))
    esiti.append((celle[(5, 11)].data_type == "n" and celle[(5, 11)].fill.fgColor.rgb.endswith("FFF3CD"),
                  "SIL cell is a highlighted number"))
    esiti.append(uguale(celle[(6, 12)].value, 1, "second matrix's SIL"))
    for k in ((5, 12), (6, 11)):
        c = celle[k]
        esiti.append((c.value is None and c.border.left.style == "thin" and c.fill.fill_type is None,
                      f"{k} blank bordered cell: {c.value!r}"))
    return esiti


def matrice_con_soglia():
    m = crea("ce_matrix", matrix_id="CE-1", sil_target=2)
    s = crea("sif", sif_id="SIF001", title="Trip", sil_target=2, ce_matrix_id=m)
    d = crea("device", device_type="input", manufacturer="Acme", model="PT", sil_capable=2)
    crea("sif_device", sif_id=s, device_id=d, subsystem="input", trip_condition="HH", trip_value=50.0)
    d2 = crea("device", device_type="input", manufacturer="Acme", model="PT2", sil_capable=2)
    crea("sif_device", sif_id=s, device_id=d2, subsystem="input", trip_condition="HH", trip_value=0.00125)
    return {}


CASI_CE = [
    ("every matrix without a parameter, by matrix_id", due_matrici, None,
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid", "CE-1", "CE-2"])]),
    ("a matrix id as text exports every matrix", due_matrici, {"matrix": "1"},
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid", "CE-1", "CE-2"])]),
    ("a matrix id as a real exports every matrix", due_matrici, {"matrix": 1.5},
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid", "CE-1", "CE-2"])]),
    ("an integer id exports that matrix", due_matrici, {"matrix": 1},
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid", "CE-2"]),
                      uguale(len(valori(wb["C&E Grid"])), 5, "grid rows")]),
    ("an unknown id", due_matrici, {"matrix": 99}, errore("db.not_found", entity="ce_matrix", id=99)),
    ("no matrices: the grid's header rows alone", nulla, None,
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid"]),
                      uguale(len(valori(wb["C&E Grid"])[1]), 10, "left headers"),
                      uguale(len(valori(wb["C&E Grid"])), 4, "rows")]),
    ("equal ids and the grid's own name",
     lambda: [crea("ce_matrix", matrix_id="CE-1"), crea("ce_matrix", matrix_id="C&E Grid"),
              codice_ripeti("ce_matrix", "matrix_id", crea("ce_matrix", matrix_id="CE-3"), "CE-1")], None,
     lambda wb, ids: [uguale(wb.sheetnames, ["C&E Grid", "C&E Grid(2)", "CE-1", "CE-1(2)"])]),
    ("an empty field takes no line", matrice_con_ingresso, None,
     lambda wb, ids: [uguale(etichetta_manutenzione not in etichette(wb["CE-1"]), True, "maintenance line"),
                      uguale(etichette(wb["CE-1"])[-2:], ["Cause description", "Effect description"]),
                      (all(v for _, v in titolato(wb["CE-1"])[1]), "every field line has a value")]),
    ("no outputs: the outputs table keeps its title and headers", matrice_con_ingresso, None,
     lambda wb, ids: [uguale([(t, len(i), r) for t, i, r in titolato(wb["CE-1"])[2]][1], ("Outputs", 7, []))]),
    ("an empty trip value is an empty cell", matrice_con_ingresso, None,
     lambda wb, ids: [uguale(titolato(wb["CE-1"])[2][0][2], [["PT-101", "Drum pressure", "", "", "", "", "bar"]])]),
    ("a marked crossing is a number, the others blank", matrice_in_griglia, None, verifica_griglia),
]
etichetta_manutenzione = "Maintenance requirements"

for nome, prepara, params, verifica in CASI_CE:
    caso(nome, prepara, "ce", "en", params, verifica)
# The trip values of the grid are numbers written as text: the Italian workbook has the decimal comma, every
# digit kept.
caso("trip values with the decimal comma", matrice_con_soglia, "ce", "it", None,
     lambda wb, ids: [uguale(wb["C&E Grid"].cell(5, 9).value, "50,0; 0,00125", "trip value")])
caso("trip values with the decimal point", matrice_con_soglia, "ce", "en", None,
     lambda wb, ids: [uguale(wb["C&E Grid"].cell(5, 9).value, "50.0; 0.00125", "trip value")])


# ---- Proof test, cybersecurity and application program workbooks ----

def prove():
    s = crea("sif", sif_id="SIF001", title="Trip", sil_target=1)
    altra = crea("sif", sif_id="SIF009", title="Gone", sil_target=1)
    crea("proof_test", sif_id=s, test_date="2026-02-01", next_test_date="2027-02-01", sensor_trigger_test_ok=1,
         final_element_trigger_test_ok=1, loop_sicurezza_test_ok=1)
    p = crea("proof_test", sif_id=altra, test_date="2026-01-15", next_test_date="2027-01-15", test_result=0)
    sql("PRAGMA foreign_keys = OFF")
    sql("UPDATE proof_test SET sif_id = 999 WHERE id = ?", p)
    return {}


def rischi():
    z = crea("cyber_zone", code="Z1", name="Control network", kind="zone")
    z2 = crea("cyber_zone", code="Z2", name="Office", kind="zone")
    crea("cyber_risk", risk_number="CR-1", zone_id=z, threat="Malware", likelihood=4, severity=2)
    r = crea("cyber_risk", risk_number="CR-0", threat="Worm", likelihood=4, severity=4)
    sql("UPDATE cyber_risk SET residual_risk_level = 'very_high' WHERE id = ?", r)
    crea("cyber_risk", risk_number="CR-2", threat="Insider")
    crea("cyber_risk", risk_number="CR-3", zone_id=z2, threat="Phishing")
    elimina("cyber_zone", z2)
    return {}


def programmi():
    s1 = crea("sif", sif_id="SIF001", title="First", sil_target=1)
    s2 = crea("sif", sif_id="SIF002", title="Second", sil_target=2)
    p = crea("application_program", code="AP-1", name="Trip logic", version="")
    # Linked in the reverse order: the sheet follows the SIFs' order.
    crea("application_program_sif", application_program_id=p, sif_id=s2)
    crea("application_program_sif", application_program_id=p, sif_id=s1)
    crea("application_program", code="AP-2", name="Alarms", version="1.0")
    p3 = crea("application_program", code="AP-3", name="Alarms again", version="1.0")
    codice_ripeti("application_program", "code", p3, "AP-2")
    return {}


def verifica_programmi(wb, ids):
    sommario = wb.worksheets[0]
    collegati = colonna(sommario, "Linked SIFs")
    titolo, campi, tabelle = titolato(wb["AP-1"])
    _, _, tabelle2 = titolato(wb["AP-2 1.0"])
    return [
        uguale(wb.sheetnames, ["Application program register", "AP-1", "AP-2 1.0", "AP-2 1.0(2)"]),
        uguale(collegati, ["SIF001, SIF002", "", ""], "linked SIFs"),
        uguale(titolo, "AP-1 \u2014 Trip logic", "title"),
        uguale([r[0] for r in tabelle[0][2]], ["SIF001", "SIF002"], "linked table"),
        uguale((tabelle2[0][0], len(tabelle2[0][1]), tabelle2[0][2]), ("Linked SIFs", 4, []), "table without links"),
        uguale(colonna(sommario, "Verified by"), ["", "", ""], "verifier"),
        uguale("Verified by" in dict(campi), False, "verifier line"),
    ]


CASI_REGISTRI = [
    ("no rows", nulla, "proof_tests", "en",
     lambda wb, ids: [uguale(wb.sheetnames, ["Proof Tests"]), uguale(len(valori(wb.active)), 2, "rows"),
                      uguale(len(tabella(wb.active)[0]), 11, "headers")]),
    ("no rows", nulla, "cybersecurity", "en",
     lambda wb, ids: [uguale(wb.sheetnames, ["Zones and conduits", "Risks"]),
                      uguale([len(valori(f)) for f in wb.worksheets], [2, 2], "rows"),
                      uguale([len(tabella(f)[0]) for f in wb.worksheets], [9, 17], "headers")]),
    ("no rows: the summary alone", nulla, "application_programs", "en",
     lambda wb, ids: [uguale(wb.sheetnames, ["Application program register"]),
                      uguale(len(valori(wb.active)), 2, "rows")]),
    ("a missing SIF and no performer are empty; yes and no; English dates", prove, "proof_tests", "en",
     lambda wb, ids: [uguale(colonna(wb.active, "SIF"), ["SIF001 \u2014 Trip", ""]),
                      uguale(colonna(wb.active, "Performed by"), ["", ""]),
                      uguale(colonna(wb.active, "Test result"), ["Yes", "No"]),
                      uguale(colonna(wb.active, "Test date"), ["2026-02-01", "2026-01-15"])]),
    ("Italian dates and yes", prove, "proof_tests", "it",
     lambda wb, ids: [uguale(tabella(wb.active)[1][0][1:4], ["01/02/2026", "01/02/2027", "Sì"])]),
    ("levels as numbers and labels; a missing or deleted zone is empty", rischi, "cybersecurity", "en",
     lambda wb, ids: [uguale(tabella(wb["Risks"])[1][1][:10],
                             ["CR-1", "Z1", "Malware", "", "", "", "", "4", "2", "Medium"]),
                      uguale(colonna(wb["Risks"], "Risk level")[0], "High", "risk level"),
                      uguale(colonna(wb["Risks"], "Residual risk level"), ["Very High", "", "", ""]),
                      uguale(colonna(wb["Risks"], "Residual likelihood"), ["", "", "", ""]),
                      uguale(colonna(wb["Risks"], "Zone"), ["", "Z1", "", ""])]),
    ("links in SIF order, names by code and version, no verifier", programmi, "application_programs", "en",
     verifica_programmi),
    ("the Italian summary name cut at 31 characters", programmi, "application_programs", "it",
     lambda wb, ids: [uguale(wb.sheetnames[0], "Registro del programma applicat")]),
]

for nome, prepara, tipo, lingua, verifica in CASI_REGISTRI:
    caso(nome, prepara, tipo, lingua, None, verifica)


# ---- SIF list workbook ----

def dispositivo(tipo, **extra):
    dati = dict(device_type=tipo, manufacturer="Acme", model=f"M-{tipo}", sil_capable=3, lambda_du=50,
                lambda_dd=500, lambda_sd=200, lambda_su=200, test_interval=12)
    dati.update(extra)
    return crea("device", **dati)


def sif_con(codice, modo="low", dispositivi=(), **extra):
    s = crea("sif", sif_id=codice, title=f"Trip {codice}", sil_target=1, demand_mode=modo, **extra)
    for sottosistema, d in dispositivi:
        crea("sif_device", sif_id=s, device_id=d, subsystem=sottosistema, tag_numbers=f"{sottosistema}-1")
    return s


def sif_due_modi():
    i, lo = dispositivo("input", systematic_capability=3), dispositivo("logic")
    sif_con("SIF001", "low", [("input", i), ("logic", lo)], description="")
    sif_con("SIF002", "high", [("input", i)], description="Trips on high pressure")
    # Totals as an earlier verification stored them: each SIF holds both, and shows the one of its mode.
    sql("UPDATE sif SET pfd_total = 1.5e-5, pfh_total = 2.5e-8")
    return {}


def sif_casi_calcolo():
    buono = dispositivo("input", sff_sil_manual=1, sff_sil=2)
    senza_dati = dispositivo("input", lambda_du=0, pfd_value=0)
    vietato = dispositivo("input", lambda_dd=0, lambda_sd=0, lambda_su=0)
    sif_con("SIF001", "low", [("input", senza_dati)])
    sif_con("SIF002", "low", [("input", vietato)])
    sif_con("SIF003", "low", [("input", buono)])
    sif_con("SIF004", "low", [], pfd_model="extended", mttr_hours=8)
    return {}


def sif_uguali():
    sif_con("SIF001")
    codice_ripeti("sif", "sif_id", sif_con("SIF002"), "SIF001")


def verifica_due_modi(wb, ids):
    pfd = colonna(wb["SIF List"], "PFD total")
    pfh = colonna(wb["SIF List"], "PFH total (per hour)")
    bassa, alta = etichette(wb["SIF001"]), etichette(wb["SIF002"])
    return [
        uguale([pfd, pfh], [["1.50E-05", ""], ["", "2.50E-08"]], "totals"),
        uguale(("PFD total" in bassa, "PFH total (per hour)" in bassa), (True, False), "low-demand lines"),
        uguale(("PFD total" in alta, "PFH total (per hour)" in alta), (False, True), "high-demand lines"),
        uguale("Description" in bassa, False, "empty description line"),
        uguale(campo(wb["SIF002"], "Description"), "Trips on high pressure"),
        # A column with no value still has its cell, blank and bordered.
        (all(wb["SIF List"].cell(r, 16).border.left.style == "thin" for r in (3, 4)), "blank list cells"),
        # Only the input and logic subsystems exist: the architecture table has their rows alone.
        uguale([r[0] for r in titolato(wb["SIF001"])[2][0][2]], ["Input subsystem", "Logic solver"],
               "architecture rows"),
        # Each device's own check: the capability of the first, none given for the second.
        uguale([r[6] for r in titolato(wb["SIF001"])[2][1][2]], ["3", "\u2014"], "systematic capability"),
    ]


def verifica_casi_calcolo(wb, ids):
    incompleta = titolato(wb["SIF001"])
    vietata, buona, esteso = (titolato(wb[n]) for n in ("SIF002", "SIF003", "SIF004"))
    stringa_str = dict(buona[1]).get("Spurious trip rate", "")
    return [
        uguale((incompleta[2], "SIL loop" in dict(incompleta[1])), ([], False), "incomplete input: no calculation"),
        uguale(dict(incompleta[1]).get("SIF"), "SIF001", "incomplete input keeps its fields"),
        uguale(dict(vietata[1]).get("SIL architecture"), "Not allowed", "architectural SIL 0"),
        uguale(dict(buona[1]).get("SIL architecture"), "SIL 2", "architectural SIL"),
        (re.fullmatch(r"\d\.\d\dE[+-]\d\d /a", stringa_str) is not None, f"trip rate {stringa_str!r}"),
        uguale("SIL architecture" in dict(esteso[1]), False, "no device: no architectural line"),
        uguale(dict(esteso[1]).get("Spurious trip rate"), None, "no device: no trip rate"),
        uguale([(t, len(i), r) for t, i, r in esteso[2]], [("Architecture and calculation", 10, []), ("Device", 7, [])],
               "no subsystem: tables with headers only"),
        uguale([e for e in etichette(wb["SIF004"]) if e in ("Mission time (years)", "Mean time to repair (h)")],
               ["Mean time to repair (h)"], "extended lines without mission time"),
        uguale("Mean time to repair (h)" in dict(buona[1]), False, "simplified: no extended lines"),
    ]


def sif_non_calcolabile():
    d = dispositivo("input", lambda_dd=0, lambda_sd=0, lambda_su=0)
    sif_con("SIF001", "low", [("input", d)])
    return {}


CASI_SIF = [
    ("no SIFs", nulla, "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["SIF List"]), uguale(len(valori(wb.active)), 2, "rows")]),
    ("low and high demand", sif_due_modi, "en", None, verifica_due_modi),
    ("Italian numbers, the same list name", sif_due_modi, "it", None,
     lambda wb, ids: [uguale(wb.sheetnames[0], "SIF List"),
                      uguale(tabella(wb["SIF List"])[1][0][6], "1,50E-05", "PFD total")]),
    ("calculation outcomes", sif_casi_calcolo, "en", None, verifica_casi_calcolo),
    ("a trip rate that cannot be computed", sif_non_calcolabile, "en", None,
     lambda wb, ids: [uguale(campo(wb["SIF001"], "Spurious trip rate"),
                             "not computable (no safe failure rates)")]),
    ("equal codes", sif_uguali, "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["SIF List", "SIF001", "SIF001(2)"])]),
    ("one SIF by its id", sif_uguali, "en", {"sif": 2},
     lambda wb, ids: [uguale(wb.sheetnames, ["SIF List", "SIF001"]),
                      uguale(len(tabella(wb.active)[1]), 1, "list rows")]),
    ("an unknown id", sif_uguali, "en", {"sif": 77}, errore("db.not_found", entity="sif", id=77)),
]

for nome, prepara, lingua, params, verifica in CASI_SIF:
    caso(nome, prepara, "sif", lingua, params, verifica)


# ---- SRS, audit, hazard and document workbooks ----

def srs_crea(**dati):
    return crea("srs", **{"sil_requirement": 1, "pfd_target": 0.01, "response_time_requirement": 2,
                          "proof_test_interval": 12, **dati})


def srs_due():
    s = crea("sif", sif_id="SIF001", title="Trip", sil_target=1)
    vuota = crea("sif", sif_id="SIF002", title="No code", sil_target=1)
    sql("UPDATE sif SET sif_id = '' WHERE id = ?", vuota)
    srs_crea(document_number="SRS-1", title="First", sif_id=s, revision="A",
             common_cause_requirements="Separate sensors")
    srs_crea(document_number="SRS-2", title="Second", sif_id=vuota)
    return {}


def pericoli():
    cat = crea("hazard_category", name="Fire")
    h = crea("hazard", hazard_id="HZ001", title="Leak", severity=3, likelihood=2, category_id=cat)
    codice_ripeti("hazard", "hazard_id", crea("hazard", hazard_id="HZ002", title="Leak again", severity=1,
                                              likelihood=1), "HZ001")
    elimina("hazard_category", cat)
    return {"h": h}


def verifica_pericoli(wb, ids):
    _, campi, tabelle = titolato(wb["HZ001"])
    return [
        uguale(wb.sheetnames, ["Hazard List", "HZ001", "HZ001(2)"]),
        uguale(colonna(wb["Hazard List"], "Category"), ["", ""], "deleted category"),
        uguale(colonna(wb["Hazard List"], "Severity")[0], "3 \u2013 Moderate", "severity"),
        uguale(dict(campi).get("Severity"), "3 \u2013 Moderate", "severity line"),
        uguale([(t, len(i), r) for t, i, r in tabelle], [("Related C&E matrices", 6, [])], "matrix table"),
    ]


def verifica_srs(wb, ids):
    etichette_srs = etichette(wb["SRS-1"])
    return [
        uguale(colonna(wb["SRS List"], "SIF"), ["SIF001", ""], "SIF codes"),
        uguale(etichette_srs[:2], ["ID", "SIF"], "first fields"),
        uguale(etichette_srs[-1], "Common cause requirements", "the latest column last"),
        uguale("Title" in etichette_srs and "Approved by" not in etichette_srs, True, "empty text fields take no line"),
        uguale(etichette(wb["SRS-2"])[:1], ["ID"], "a SIF without code takes no line"),
    ]


CASI_ELENCHI = [
    ("no rows", nulla, "srs", "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["SRS List"]), uguale(len(valori(wb.active)), 2, "rows")]),
    ("no rows", nulla, "hazards", "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["Hazard List"]), uguale(len(valori(wb.active)), 2, "rows")]),
    ("no rows: the name cut inside its fourth word", nulla, "audits", "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["Functional safety management au"]),
                      uguale(len(valori(wb.active)), 2, "rows")]),
    ("no rows", nulla, "documents", "en", None,
     lambda wb, ids: [uguale(wb.sheetnames, ["Documents"]), uguale(len(valori(wb.active)), 2, "rows")]),
    ("a SIF with an empty code; field order", srs_due, "srs", "en", None, verifica_srs),
    ("the SRS id as text exports every SRS", srs_due, "srs", "en", {"srs": "1"},
     lambda wb, ids: [uguale(wb.sheetnames, ["SRS List", "SRS-1", "SRS-2"])]),
    ("deleted category, severity label, no matrix, equal codes", pericoli, "hazards", "en", None,
     verifica_pericoli),
    ("one hazard by its id", pericoli, "hazards", "en", {"hazard": 1},
     lambda wb, ids: [uguale(wb.sheetnames, ["Hazard List", "HZ001"]),
                      uguale(len(tabella(wb.active)[1]), 1, "list rows")]),
    ("an unknown hazard", pericoli, "hazards", "en", {"hazard": 12}, errore("db.not_found", entity="hazard", id=12)),
    ("yes in English", lambda: crea("document", document_number="D-1", document_type="calculation", title="Plan",
                                    is_controlled=1), "documents", "en", None,
     lambda wb, ids: [uguale(colonna(wb.active, "Controlled document"), ["Yes"])]),
    ("yes in Italian", lambda: crea("document", document_number="D-1", document_type="calculation", title="Plan",
                                    is_controlled=1), "documents", "it", None,
     lambda wb, ids: [uguale(tabella(wb.active)[1][0][4], "Sì")]),
]

for nome, prepara, tipo, lingua, params, verifica in CASI_ELENCHI:
    caso(nome, prepara, tipo, lingua, params, verifica)


# ---- Operations workbook ----

FOGLI_ESERCIZIO = ["Demands and trips", "Bypasses", "Detected failures", "Statistics", "Failures by device"]


def esercizio_sif():
    d = dispositivo("input")
    s1 = sif_con("SIF001", "low", [("input", d)])
    s2 = sif_con("SIF002", "low", [])
    return {"s1": s1, "s2": s2}


def esercizio_registri():
    senza_modello = dispositivo("output", manufacturer="Valvco", model="V-0")
    sql("UPDATE device SET model = '' WHERE id = ?", senza_modello)
    via = dispositivo("output", manufacturer="Gone", model="X")
    s1 = sif_con("SIF001", "low", [("output", senza_modello)])
    s2 = sif_con("SIF002", "low", [])
    srs_crea(document_number="SRS-2", title="S", sif_id=s2, demand_rate=0.1)
    crea("sif_failure", sif_id=s1, tag_number="XV-1", device_id=senza_modello, detected_date="2026-02-01",
         failure_mode="dangerous_undetected", detected_by="proof_test")
    crea("sif_failure", sif_id=s1, tag_number="XV-2", device_id=via, detected_date="2026-02-02",
         failure_mode="safe_detected", detected_by="diagnostics")
    elimina("device", via)
    dem = crea("sif_demand", sif_id=s1, event_date="2026-01-10", event_type="real_demand", outcome="success",
               reported_by=1)
    sql("PRAGMA foreign_keys = OFF")
    sql("UPDATE sif_demand SET reported_by = 42 WHERE id = ?", dem)
    crea("sif_bypass", sif_id=s2, status="active", bypassed_items="PT-1", reason="Calibration",
         start_date="2026-03-01", planned_end_date="2026-03-02")
    crea("sif_bypass", sif_id=s2, status="active", bypassed_items="PT-2", reason="Repair",
         start_date="2026-03-01", planned_end_date="2099-01-01")
    return {"s1": s1, "s2": s2}


def verifica_esercizio_vuoto(wb, ids):
    stat = tabella(wb["Statistics"])[1]
    return [
        uguale(wb.sheetnames, FOGLI_ESERCIZIO),
        uguale([len(valori(wb[n])) for n in FOGLI_ESERCIZIO[:3]], [2, 2, 2], "record rows"),
        uguale([r[5:8] for r in stat], [["0", "0", "0"], ["0", "0", "0"]], "zero counts"),
        # No records and no start: the period is open at its start.
        (all(re.fullmatch(r" \u2192 \d{4}-\d{2}-\d{2}", r[3]) for r in stat), f"period {[r[3] for r in stat]}"),
        uguale([r[9] if len(r) > 9 else "" for r in stat], ["", ""], "no SRS: no demand rate limit"),
        uguale([(r[10], r[13]) for r in stat], [("No", "No"), ("No", "No")], "flags"),
        uguale(tabella(wb["Failures by device"])[1], [], "no failures, no device rows"),
    ]


def verifica_esercizio_registri(wb, ids):
    guasti = tabella(wb["Detected failures"])[1]
    stat = [r + [""] * (15 - len(r)) for r in tabella(wb["Statistics"])[1]]
    calcolo = a.ok("esercizio_statistiche")
    attesi = [(s["codice"], g["tag"], str(g["quantita"])) for s in calcolo for g in s["guasti"]]
    si_no = {True: "Yes", False: "No"}
    bandiere = [(si_no[s["domandaSuperata"] or s["oltreBassaDomanda"]], si_no[s["spurioSuperato"]]) for s in calcolo]
    return [
        uguale([r[2] for r in guasti], ["", "Valvco"], "device cells"),
        uguale(colonna(wb["Demands and trips"], "Reported by"), [""], "a reporter who is gone"),
        uguale([r[14] for r in stat], ["0 / 0", "2 / 1"], "bypasses"),
        uguale([(r[9] != "", r[12] != "") for r in stat], [(False, False), (True, False)], "SRS limits"),
        uguale([(r[10], r[13]) for r in stat], bandiere, "flags"),
        (bandiere[0][0] == "Yes", "a real demand on a low-demand SIF raises its flag"),
        uguale([(r[0], r[2], r[3]) for r in tabella(wb["Failures by device"])[1]], attesi, "device rows"),
        (len(attesi) == 2, f"device groups {attesi}"),
    ]


CASI_ESERCIZIO = [
    ("SIFs without records", esercizio_sif, None, verifica_esercizio_vuoto),
    ("no SIFs", nulla, None,
     lambda wb, ids: [uguale(wb.sheetnames, FOGLI_ESERCIZIO),
                      uguale([len(valori(f)) for f in wb.worksheets], [2] * 5, "rows")]),
    ("one SIF by its id", esercizio_registri, {"sif": 2},
     lambda wb, ids: [uguale([len(tabella(wb[n])[1]) for n in FOGLI_ESERCIZIO], [0, 2, 0, 1, 0], "rows"),
                      uguale(colonna(wb["Statistics"], "SIF"), ["SIF002"])]),
    ("an unknown SIF id", esercizio_registri, {"sif": 40}, errore("db.not_found", entity="sif", id=40)),
    ("a SIF id as digits exports everything", esercizio_registri, {"sif": "1"},
     lambda wb, ids: [uguale([len(tabella(wb[n])[1]) for n in FOGLI_ESERCIZIO[:4]], [1, 2, 2, 2], "rows")]),
    ("deleted device, empty model, reporter gone, bypasses", esercizio_registri, None, verifica_esercizio_registri),
]

for nome, prepara, params, verifica in CASI_ESERCIZIO:
    caso(nome, prepara, "operations", "en", params, verifica)


# ---- A text the writer cannot take ----
# Every kind refuses a text over the 32,767 characters of a cell with "excel.failed" and writes nothing,
# wherever the text stands: in a list cell, or in a field line merged over a titled sheet. A text at the
# limit is written whole.

LIMITE = 32767


def testo_di(n):
    return ("Trip on high pressure; " * (n // 23 + 1))[:n - 1] + "."


def una_riga(tabella, **dati):
    return lambda: (tabella, crea(tabella, **dati))


def con_sif(tabella, **dati):
    def prepara():
        s = crea("sif", sif_id="SIF001", title="Trip", sil_target=1)
        return tabella, crea(tabella, sif_id=s, **dati)
    return prepara


CASI_TESTO_LUNGO = [
    ("ce", una_riga("ce_matrix", matrix_id="CE-1"), "maintenance_requirements"),
    ("sif", una_riga("sif", sif_id="SIF001", title="Trip", sil_target=1), "description"),
    ("srs", con_sif("srs", document_number="SRS-1", title="Draft", sil_requirement=1, pfd_target=0.01,
                    response_time_requirement=2, proof_test_interval=12), "functional_requirement"),
    ("audits", una_riga("fs_audit", audit_number="A-1", title="Audit"), "findings"),
    ("hazards", una_riga("hazard", hazard_id="HZ001", title="Leak", severity=3, likelihood=2), "description"),
    ("operations", con_sif("sif_demand", event_date="2026-01-10", event_type="real_demand", outcome="success"),
     "description"),
    ("proof_tests", con_sif("proof_test", test_date="2026-02-01", next_test_date="2027-02-01"), "test_notes"),
    ("cybersecurity", una_riga("cyber_zone", code="Z1", name="Control network", kind="zone"), "description"),
    ("application_programs", una_riga("application_program", code="AP-1", name="Logic", version="1"),
     "description"),
]


def celle_testo(wb):
    return [c.value for f in wb.worksheets for r in f.iter_rows() for c in r if isinstance(c.value, str)]


for tipo, prepara, colonna_testo in CASI_TESTO_LUNGO:
    nome = f"{tipo} - a {colonna_testo} over the cell limit"
    nuovo_progetto()
    try:
        tabella_testo, id_ = prepara()
        a.ok("entita_aggiorna", tabella=tabella_testo, id=id_, dati={colonna_testo: testo_di(41999)})
        uscite = os.path.join(cartella, f"lungo-{tipo}")
        os.makedirs(uscite)
        precedente = os.path.join(uscite, "previous.xlsx")
        with open(precedente, "wb") as f:
            f.write(b"previous")
        for percorso in (precedente, os.path.join(uscite, "new.xlsx")):
            r = a.chiama("excel_esporta", tipo=tipo, lingua="en", percorso=percorso)
            controlla(r.get("err", {}).get("key") == "excel.failed", f"{nome}: {str(r)[:200]}")
        with open(precedente, "rb") as f:
            controlla(f.read() == b"previous", f"{nome}: the previous file changed")
        controlla(sorted(os.listdir(uscite)) == ["previous.xlsx"], f"{nome}: files {sorted(os.listdir(uscite))}")
        a.ok("entita_aggiorna", tabella=tabella_testo, id=id_, dati={colonna_testo: testo_di(LIMITE)})
        wb = esporta(tipo)
        controlla(testo_di(LIMITE) in celle_testo(wb), f"{nome}: a text at the limit is not written whole")
    except Exception as e:
        controlla(False, f"{nome}: {type(e).__name__}: {e}")


a.chiudi()
controlla.fine("all workbook edge cases passed")
