"""Drives a qrv-invoke process over its pipes, one request at a time, as the shell does; shared by the
tests that run several processes on one project file."""
import json
import os
import re
import subprocess
import sys

PASSWORD = "iniziale-di-prova"


class Invoke:
    def __init__(self, programma, config, *opzioni, ambiente=None, stderr=None):
        env = dict(os.environ, QRV_INITIAL_ADMIN_PASSWORD=PASSWORD, **(ambiente or {}))
        self.processo = subprocess.Popen([programma, "--config", config, *opzioni], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=stderr, text=True, encoding="utf-8", env=env)

    def manda(self, cmd, **args):
        """Sends a request without waiting, so that several processes can run one at the same moment."""
        self.processo.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.processo.stdin.flush()

    def ricevi(self):
        """The answer to the last request sent; None when the process ended without one."""
        riga = self.processo.stdout.readline()
        return json.loads(riga) if riga else None

    def chiama(self, cmd, **args):
        self.manda(cmd, **args)
        risposta = self.ricevi()
        assert risposta is not None, f"qrv-invoke ended before answering {cmd}"
        return risposta

    def ok(self, cmd, **args):
        risposta = self.chiama(cmd, **args)
        assert "ok" in risposta, f"{cmd} {args}: {risposta}"
        return risposta["ok"]

    def apri(self, percorso):
        self.ok("progetto_apri", percorso=percorso)
        self.ok("accedi", uid="admin", password=PASSWORD)

    def chiudi(self):
        self.processo.stdin.close()
        assert self.processo.wait(timeout=30) == 0

    def crea(self, tabella, **dati):
        """A new row through entita_crea; its id."""
        return self.ok("entita_crea", tabella=tabella, dati=dati)["id"]


def sqlite3_cli(percorso, sql):
    """What the sqlite3 program answers to `sql` on the file: the rows as a user's own client reads them."""
    return subprocess.run(["sqlite3", percorso, sql], check=True, capture_output=True, text=True).stdout.strip()


class Controlli:
    """Collects failed checks, so one run reports all of them; `fine` exits 1 when any failed."""

    def __init__(self):
        self.falliti = []

    def __call__(self, condizione, messaggio):
        if not condizione:
            self.falliti.append(messaggio)
            print("FAIL:", messaggio)

    def fine(self, riuscito):
        if self.falliti:
            print(f"{len(self.falliti)} check(s) failed")
            sys.exit(1)
        print(riuscito)


def pdf_testo(percorso, controlla):
    """The text of a PDF as pdftotext lays it out."""
    uscita = subprocess.run(["pdftotext", "-layout", percorso, "-"], capture_output=True, text=True)
    controlla(uscita.returncode == 0, f"pdftotext {percorso}: {uscita.stderr}")
    return uscita.stdout


def pdf_controlla(nome, percorso, controlla):
    """qpdf finds the structure sound and pdffonts every used face embedded whole, not subset."""
    q = subprocess.run(["qpdf", "--check", percorso], capture_output=True, text=True)
    controlla(q.returncode == 0, f"qpdf --check {nome}: {q.stdout[-400:]} {q.stderr[-400:]}")
    f = subprocess.run(["pdffonts", percorso], capture_output=True, text=True)
    righe = f.stdout.splitlines()[2:]
    controlla(f.returncode == 0 and righe, f"pdffonts {nome}: {f.stdout}")
    for riga in righe:
        campi = riga.split()
        controlla(not re.match(r"^[A-Z]{6}\+", campi[0]), f"{nome}: subset face {campi[0]}")
        # name, type (two words for TrueType), encoding, emb, sub, uni, object, generation
        controlla(campi[-5] == "yes" and campi[-4] == "no", f"{nome}: face not embedded whole: {riga}")
