"""Two qrv-invoke processes write to one project file as fast as they can for a fixed time. Neither may
get "db.busy" (a writer waits for the other's lock up to the busy timeout) and no write may be lost: at
the end the table holds exactly the rows that were acknowledged.

    due_scrittori_test.py QRV-INVOKE [SECONDS]"""
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke  # noqa: E402

programma = sys.argv[1]
durata = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")
    processi = {nome: Invoke(programma, os.path.join(cartella, nome)) for nome in ("a", "b")}
    processi["a"].ok("progetto_crea", percorso=p, dati={"name": "P", "projectCode": "P1"})
    for invoke in processi.values():
        invoke.apri(p)
    iniziali = len(processi["a"].ok("entita_elenco", tabella="hazard_category"))

    riusciti = {nome: 0 for nome in processi}
    errori = {nome: [] for nome in processi}
    fine = time.monotonic() + durata

    def scrivi(nome):
        invoke, i = processi[nome], 0
        while time.monotonic() < fine:
            r = invoke.chiama("entita_crea", tabella="hazard_category", dati={"name": f"{nome} {i}"})
            i += 1
            if "ok" in r:
                riusciti[nome] += 1
            else:
                errori[nome].append(r)

    fili = [threading.Thread(target=scrivi, args=(nome,)) for nome in processi]
    for f in fili:
        f.start()
    for f in fili:
        f.join()

    righe = processi["b"].ok("entita_elenco", tabella="hazard_category")
    for invoke in processi.values():
        invoke.chiudi()
    print(f"acknowledged writes: {riusciti}; failures: { {n: len(e) for n, e in errori.items()} }")
    assert not errori["a"] and not errori["b"], f"writes refused: {errori['a'][:3]} {errori['b'][:3]}"
    assert riusciti["a"] > 0 and riusciti["b"] > 0, riusciti
    assert len(righe) == iniziali + riusciti["a"] + riusciti["b"], (len(righe), iniziali, riusciti)
print("two writers: no write refused or lost")
