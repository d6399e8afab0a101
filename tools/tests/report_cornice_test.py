#!/usr/bin/env python3
"""The page frame's own texts from outside: the example project's report settings given a long confidentiality
notice as footer, a header line that wraps, and 4,000-character header lines and footers, alone and together;
standard prints saved in English and Italian, portrait and landscape, and read back with pdftotext -bbox and
a QDF copy from qpdf. On every page every word of the footer and of the first header line is present and
within the page, the header's words above the header rule, the footer's below the footer rule, no other word
in either band, and no text set below 7 pt.

Usage: report_cornice_test.py <qrv-invoke> <artefacts folder>
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Controlli, Invoke  # noqa: E402

invoke = os.path.abspath(sys.argv[1])
artefatti = os.path.abspath(sys.argv[2])
shutil.rmtree(artefatti, ignore_errors=True)
os.makedirs(artefatti)
cartella = tempfile.mkdtemp(prefix="qrv-report-cornice-")
controlla = Controlli()


def numerate(radice, caratteri):
    """Numbered words (ft1000 ft1001 ...) of about `caratteri` characters, each one findable."""
    parole, n = [], 0
    while n + len(radice) + 5 <= caratteri:
        parole.append(f"{radice}{1000 + len(parole)}")
        n += len(parole[-1]) + 1
    return " ".join(parole)


def parole_leggi(percorso):
    """Pages (width, height) and words (page, x0, y0, x1, y1, text) in points from the top-left corner."""
    uscita = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", percorso, "-"], capture_output=True, text=True)
    controlla(uscita.returncode == 0, f"pdftotext {percorso}: {uscita.stderr}")
    pagine, parole = [], []
    for riga in uscita.stdout.splitlines():
        if m := re.search(r'<page width="([\d.]+)" height="([\d.]+)"', riga):
            pagine.append((float(m[1]), float(m[2])))
        elif m := re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>', riga):
            parole.append((len(pagine) - 1, *map(float, m.groups()[:4]), html.unescape(m[5])))
    return pagine, parole


def disegni_leggi(percorso, pagine):
    """Each page's stroked lines (y from the top, in drawing order) and text sizes, from a QDF copy."""
    qdf = percorso + ".qdf"
    q = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", percorso, qdf], capture_output=True, text=True)
    controlla(q.returncode == 0, f"qpdf --qdf {percorso}: {q.stderr}")
    with open(qdf, "rb") as f:
        testo = f.read().decode("latin-1")
    os.remove(qdf)
    flussi = [""] * len(pagine)
    for pezzo in testo.split("%% Contents for page ")[1:]:
        n = int(pezzo.split("\n", 1)[0])
        if 1 <= n <= len(flussi):
            flussi[n - 1] += pezzo[pezzo.index("stream\n") + 7:pezzo.index("endstream")] + "\n"
    out = []
    for i, flusso in enumerate(flussi):
        H = pagine[i][1]
        linee = [H - float(m[1]) for m in re.finditer(r"(-?[\d.]+) m\b", flusso)]
        dimensioni = [float(m[1]) for m in re.finditer(r"(-?[\d.]+) Tf\b", flusso)]
        out.append((linee, dimensioni))
    return out


a = Invoke(invoke, os.path.join(cartella, "config"), "--clock", "2025-08-31T08:00:00Z")
a.ok("progetto_crea_esempio", percorso=os.path.join(cartella, "unita100"), lingua="en")
a.ok("accedi", uid="admin", password=PASSWORD)
impostazioni = {r["key"]: r for r in a.ok("entita_elenco", tabella="setting", filtri={"config_type": "report"})}


def imposta(chiave, valore):
    a.ok("entita_aggiorna", tabella="setting", id=impostazioni[chiave]["id"], dati={"value": valore})


NOTA = ("CONFIDENTIAL: this document and the information it holds are the property of the operator and are "
        "provided solely for the functional safety study of Unit 100; they may not be copied, disclosed to third "
        "parties or used for any other purpose without written consent. Uncontrolled when printed: check "
        "the revision against the master register before use; destroy any old copies.")
controlla(len(NOTA) == 374, f"the notice has {len(NOTA)} characters")
RIGA_143 = numerate("hd", 143)
controlla(len(RIGA_143) >= 135, f"the header line has {len(RIGA_143)} characters")
CASI = [
    ("footer-374", "Unit 100 gas compression", NOTA),
    ("header-143", RIGA_143 + "\nNot for real use", "Invented data"),
    ("header-4000", numerate("hd", 4000), "Invented data"),
    ("footer-4000", "Unit 100 gas compression", numerate("ft", 4000)),
    ("both-4000", numerate("hd", 4000), numerate("ft", 4000)),
]
for nome, intestazione, piede in CASI:
    imposta("header_lines", intestazione)
    imposta("footer_text", piede)
    righe = intestazione.split("\n")
    for lingua in ("en", "it"):
        stampe = {s["id"]: s for s in a.ok("report_stampe_standard", lingua=lingua)}
        for stampa in ("hazards", "cybersecurity"):
            caso = f"{nome}-{stampa}-{lingua}"
            selezione = stampe[stampa]["selezione"]
            percorso = os.path.join(artefatti, caso + ".pdf")
            risposta = a.chiama("report_salva", selezione=selezione, percorso=percorso)
            controlla(risposta == {"ok": None}, f"{caso}: {risposta}")
            if risposta != {"ok": None}:
                continue
            q = subprocess.run(["qpdf", "--check", percorso], capture_output=True, text=True)
            controlla(q.returncode == 0, f"qpdf --check {caso}: {q.stdout[-300:]}")
            pagine, parole = parole_leggi(percorso)
            disegni = disegni_leggi(percorso, pagine)
            controlla(len(disegni) == len(pagine) and pagine, f"{caso}: {len(disegni)} streams, {len(pagine)} pages")
            titolo = selezione["opzioni"]["titolo"].split()
            pagina_testo = "Page {} of {}" if lingua == "en" else "Pagina {} di {}"
            copertina = selezione["opzioni"].get("copertina", False)
            for i, (W, H) in enumerate(pagine):
                lette = [p for p in parole if p[0] == i]
                linee, dimensioni = disegni[i]
                controlla(all(s >= 7 for s in dimensioni), f"{caso}: page {i + 1} has text below 7 pt: {min(dimensioni)}")
                for _, x0, y0, x1, y1, w in lette:
                    controlla(x0 >= 0 and y0 >= 0 and x1 <= W and y1 <= H, f"{caso}: {w!r} on page {i + 1} is off the page")
                # The footer pass draws last: its rule is the page's last line. Below it stand exactly the
                # footer's words and the page text, and no word crosses it.
                regola = linee[-1]
                sotto = Counter(w for _, _, y0, _, _, w in lette if y0 > regola)
                atteso = Counter(piede.split()) + Counter(pagina_testo.format(i + 1, len(pagine)).split())
                controlla(sotto == atteso, f"{caso}: page {i + 1} footer lacks {sorted((atteso - sotto).elements())[:6]} "
                                           f"and has {sorted((sotto - atteso).elements())[:6]}")
                for _, _, y0, _, y1, w in lette:
                    controlla(not (y0 <= regola <= y1), f"{caso}: {w!r} on page {i + 1} crosses the footer rule")
                if copertina and i == 0:
                    continue
                # The header draws first: its rule is the page's first line. Above it stand exactly the header's
                # words: every header line on the first page (no cover), else the first line and the title.
                regola = linee[0]
                sopra = Counter(w for _, _, _, _, y1, w in lette if y1 < regola)
                testa = righe if i == 0 and not copertina else righe[:1] + [" ".join(titolo)]
                atteso = Counter(" ".join(testa).split())
                controlla(sopra == atteso, f"{caso}: page {i + 1} header lacks {sorted((atteso - sopra).elements())[:6]} "
                                           f"and has {sorted((sopra - atteso).elements())[:6]}")
                for _, _, y0, _, y1, w in lette:
                    controlla(not (y0 <= regola <= y1), f"{caso}: {w!r} on page {i + 1} crosses the header rule")
a.chiudi()
shutil.rmtree(cartella, ignore_errors=True)
controlla.fine("page frame: long footers and header lines printed whole within their bands")
