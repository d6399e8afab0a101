#!/usr/bin/env python3
"""Wide registers on the example project, read back with pdftotext -bbox: the change register with a web
address for a title printed alone (with and without cover and contents), after and before another section;
the verification overview alone with 200 SIFs; the longest valid SIF code in the operation register (alone,
after and before the change register) and the SIF report. A register whose words fit only side by side on a
landscape page is printed on one wherever it stands; every request number, date and SIF code is one whole
word; no text is smaller than the footer's 7 points (measured by the height of its words' boxes against the
footer's own); no word lies off its page.

Usage: report_orientamento_test.py <qrv-invoke> <artefacts folder>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from html import unescape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Controlli, Invoke, pdf_controlla, sqlite3_cli  # noqa: E402

invoke = os.path.abspath(sys.argv[1])
artefatti = os.path.abspath(sys.argv[2])
shutil.rmtree(artefatti, ignore_errors=True)
os.makedirs(artefatti)
cartella = tempfile.mkdtemp(prefix="qrv-report-orientamento-")
controlla = Controlli()
CODICE_LUNGO = "ABCDEFGHIJ-KLMNOPQR00-SIF000"


def leggi(percorso):
    """Pages (width, height) and words (page, x0, y0, x1, y1, text) as pdftotext -bbox reads them."""
    uscita = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", percorso, "-"], capture_output=True, text=True)
    controlla(uscita.returncode == 0, f"pdftotext {percorso}: {uscita.stderr}")
    pagine, parole = [], []
    for riga in uscita.stdout.splitlines():
        if m := re.search(r'<page width="([\d.]+)" height="([\d.]+)"', riga):
            pagine.append((float(m[1]), float(m[2])))
        elif m := re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>', riga):
            parole.append((len(pagine) - 1, *map(float, m.groups()[:4]), unescape(m[5])))
    return pagine, parole


def stampa(inv, nome, sezioni, lingua, **opzioni):
    """Saves the print (cover and contents unless `opzioni` say otherwise), checks it and reads it back."""
    percorso = os.path.join(artefatti, nome + ".pdf")
    risposta = inv.chiama("report_salva", selezione={"sezioni": sezioni, "opzioni": {"lingua": lingua, **opzioni}},
                          percorso=percorso)
    controlla(risposta == {"ok": None}, f"{nome}: {risposta}")
    if not os.path.isfile(percorso):
        return [], []
    pdf_controlla(nome, percorso, controlla)
    pagine, parole = leggi(percorso)
    # The footer's page text is set at 7 points: no word's box may be lower than its words' boxes.
    piede = [y1 - y0 for (p, x0, y0, x1, y1, t) in parole if y0 > pagine[p][1] - 13 * 72 / 25.4 and t.isdigit()]
    controlla(piede, f"{nome}: no page number read")
    minima = min(piede, default=0) - 0.01
    piccole = sorted({t for (p, x0, y0, x1, y1, t) in parole if y1 - y0 < minima})
    controlla(not piccole, f"{nome}: words set below 7 points: {piccole[:12]}")
    fuori = [f"{t} (page {p + 1})" for (p, x0, y0, x1, y1, t) in parole if x0 < 0 or x1 > pagine[p][0] + 0.5]
    controlla(not fuori, f"{nome}: words off the page: {fuori[:12]}")
    return pagine, parole


def interi(nome, parole, attese, schema):
    """Every expected word read whole, and no word that is the start of a broken one."""
    lette = {t.rstrip(",;") for (*_, t) in parole}
    mancanti = [w for w in attese if w not in lette]
    controlla(not mancanti, f"{nome}: not whole: {mancanti[:12]}")
    spezzate = sorted({t for (*_, t) in parole if re.fullmatch(schema, t)})
    controlla(not spezzate, f"{nome}: broken words: {spezzate[:12]}")


def orizzontale(nome, pagine, parole, parola):
    """Every page that shows `parola` is landscape."""
    dove = {p for (p, *_, t) in parole if t.rstrip(",;") == parola}
    controlla(dove, f"{nome}: {parola} not printed")
    for p in dove:
        controlla(pagine[p][0] > pagine[p][1], f"{nome}: {parola} on a portrait page {p + 1}")


def data_testo(data, lingua):
    a, m, g = data[:10].split("-")
    return f"{g}/{m}/{a}" if lingua == "it" else f"{a}-{m}-{g}"


# Pieces of request numbers, ISO dates, Italian dates and SIF codes that a broken word leaves.
FRAMMENTI = r"MOC-\d{0,2}|\d{4}-\d{2}-\d?|\d{2}/\d{2}/\d{0,3}|SIF\d{1,2}|ABCDEFGHIJ-KLMNOPQR00-SIF\d{0,2}"

for lingua in ("en", "it"):
    inv = Invoke(invoke, os.path.join(cartella, "config-" + lingua), "--clock", "2025-08-31T08:00:00Z")
    base = os.path.join(cartella, "esempio-" + lingua)
    inv.ok("progetto_crea_esempio", percorso=base, lingua=lingua)
    file_progetto = base + ".quorvel"
    inv.ok("accedi", uid="admin", password=PASSWORD)

    richieste = sqlite3_cli(file_progetto, "SELECT request_number || '|' || coalesce(request_date, '') "
                                           "FROM modification_request").splitlines()
    numeri = [r.split("|")[0] for r in richieste]
    date = [data_testo(r.split("|")[1], lingua) for r in richieste if r.split("|")[1]]
    controlla(numeri and date, f"{lingua}: the example has no change request with a date")
    # A title as users paste it: a web address of 300 characters without a space.
    indirizzo = "https://example.invalid/" + "".join(f"seg{n:03d}" for n in range(40)) + "END"
    cambiate = [r["id"] for r in inv.ok("entita_elenco", tabella="modification_request")
                if "ok" in inv.chiama("entita_aggiorna", tabella="modification_request", id=r["id"],
                                      dati={"title": indirizzo})]
    controlla(cambiate, f"{lingua}: no change request of the example can be edited")
    moc = [{"id": "registers.moc"}]
    nude = {"copertina": False, "indice": False}
    for nome, sezioni, opzioni in (("alone", moc, nude),
                                   ("cover-contents", moc, {}),
                                   ("cover", moc, {"indice": False}),
                                   ("after-summary", [{"id": "project.summary"}] + moc, nude),
                                   ("before-summary", moc + [{"id": "project.summary"}], {})):
        nome = f"moc-{nome}-{lingua}"
        pagine, parole = stampa(inv, nome, sezioni, lingua, **opzioni)
        interi(nome, parole, numeri + date, FRAMMENTI)
        orizzontale(nome, pagine, parole, numeri[0])

    # 194 SIFs more than the example's six: the overview's header stays at 7 points or more.
    codici = [r["sif_id"] for r in inv.ok("entita_elenco", tabella="sif")]
    for n in range(1, 201):
        codice = f"SIF{n:03d}"
        if codice not in codici:
            inv.crea("sif", sif_id=codice, title=f"Trip {n}", sil_target=1 + n % 3)
            codici.append(codice)
    nome = f"overview-200-{lingua}"
    pagine, parole = stampa(inv, nome, [{"id": "verifications.overview"}], lingua, **nude)
    interi(nome, parole, codici, FRAMMENTI)

    # The longest code a SIF may have, in the operation register's statistics and the SIF report's top box.
    sif = {r["sif_id"]: r["id"] for r in inv.ok("entita_elenco", tabella="sif")}
    inv.ok("entita_aggiorna", tabella="sif", id=sif["SIF001"], dati={"sif_id": CODICE_LUNGO})
    for nome, sezioni in (("operations", [{"id": "operations.register"}]),
                          ("operations-after-moc", moc + [{"id": "operations.register"}]),
                          ("operations-before-moc", [{"id": "operations.register"}] + moc),
                          ("sif-report", [{"id": "sif.report", "params": {"sif": sif["SIF001"]}}])):
        nome = f"{nome}-{lingua}"
        pagine, parole = stampa(inv, nome, sezioni, lingua)
        interi(nome, parole, [CODICE_LUNGO], FRAMMENTI)
    inv.chiudi()

shutil.rmtree(cartella, ignore_errors=True)
controlla.fine(f"wide registers whole and landscape, every text at 7 points or more; PDFs in {artefatti}")
