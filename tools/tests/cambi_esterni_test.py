"""A long-running qrv-invoke keeps working on a project file that others change between its commands:
the sqlite3 program, a second qrv-invoke, a file renamed over it, bytes overwritten, the file removed.
Each command must answer as if the file had been opened and upkept anew.

    cambi_esterni_test.py QRV-INVOKE"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Invoke, sqlite3_cli  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")

    def sqlite(sql):
        return sqlite3_cli(p, sql)

    a = Invoke(programma, os.path.join(cartella, "a"))
    a.ok("progetto_crea", percorso=p, dati={"name": "P", "projectCode": "P1"})
    a.ok("accedi", uid="admin", password="iniziale-di-prova")
    # Type B, route 1H, HFT 0, SFF 50 %: its architecture allows SIL 0.
    dispositivo = a.ok("entita_crea", tabella="device", dati={
        "device_type": "input", "manufacturer": "M", "model": "X", "sil_capable": 2,
        "arch_type": "B", "route": "1H", "hft": 0, "sff_hft0": 0.5})["id"]

    def sil(invoke):
        return invoke.ok("entita_leggi", tabella="device", id=dispositivo)["sff_sil"]

    # Commands in a row on an unchanged file, then a wrong value written by another program.
    assert [sil(a), sil(a), sil(a)] == [0, 0, 0]
    sqlite(f"UPDATE device SET sff_sil = 3 WHERE id = {dispositivo}")
    assert sil(a) == 0, "a value changed by another program was not recomputed"
    sqlite("UPDATE project SET sync_fingerprint = NULL")
    sil(a)
    assert sqlite("SELECT sync_fingerprint IS NOT NULL FROM project") == "1", "missing fingerprint not made again"

    # Two processes on one file see each other's writes.
    b = Invoke(programma, os.path.join(cartella, "b"))
    b.apri(p)
    def nomi(invoke):
        return sorted(r["name"] for r in invoke.ok("entita_elenco", tabella="hazard_category"))
    nomi(a), nomi(b)
    b.ok("entita_crea", tabella="hazard_category", dati={"name": "Da B"})
    assert "Da B" in nomi(a)
    a.ok("entita_crea", tabella="hazard_category", dati={"name": "Da A"})
    assert "Da A" in nomi(b)
    assert nomi(a) == nomi(b)
    b.chiudi()

    # Another file renamed over the open one, with a wrong value but the same header and modification time
    # (a copy whose SQLite change counter happens to match): only its identity tells it apart.
    sil(a), sil(a)
    q = os.path.join(cartella, "q.quorvel")
    shutil.copyfile(p, q)
    subprocess.run(["sqlite3", q, f"UPDATE device SET sff_sil = 3 WHERE id = {dispositivo}"], check=True)
    with open(p, "rb") as f:
        testata = f.read(100)
    with open(q, "r+b") as f:
        f.write(testata)
    st = os.stat(p)
    os.utime(q, ns=(st.st_atime_ns, st.st_mtime_ns))
    os.replace(q, p)
    assert sil(a) == 0, "a file renamed over the open one was taken for the old one"

    # Damaged in place: every command fails until the bytes are back.
    sil(a), sil(a)
    with open(p, "r+b") as f:
        f.write(b"not a database!!")
    for _ in range(2):
        r = a.chiama("entita_leggi", tabella="device", id=dispositivo)
        assert r.get("err", {}).get("key") == "db.error", r
    with open(p, "r+b") as f:
        f.write(testata[:16])
    assert sil(a) == 0

    # Removed: every command fails, and no file is made at the path.
    os.remove(p)
    for _ in range(2):
        r = a.chiama("entita_leggi", tabella="device", id=dispositivo)
        assert r == {"err": {"key": "project.file_not_found", "params": {"path": p}}}, r
    assert not os.path.exists(p)
    a.chiudi()
print("changes from outside: every one seen")
