"""The safety documents' placeholders driven from outside: the catalogue with and without a project, the
preview of unsaved text, of empty text and of the stored plan, an unknown kind, and the session gate.

    segnaposti_test.py QRV-INVOKE"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import PASSWORD, Invoke  # noqa: E402

programma = sys.argv[1]
with tempfile.TemporaryDirectory() as cartella:
    p = os.path.join(cartella, "p.quorvel")
    q = Invoke(programma, os.path.join(cartella, "config"))

    catalogo = q.ok("docmd_segnaposti")
    assert len(catalogo) == 25, catalogo
    assert catalogo[0] == {"nome": "project.name", "blocco": False}, catalogo[0]
    assert catalogo[16] == {"nome": "users.roles", "blocco": True}, catalogo[16]
    assert [list(v) for v in catalogo] == [["nome", "blocco"]] * 25
    assert q.chiama("docmd_espandi", tipo="fsmp", contenuto="x")["err"]["key"] == "project.none_open"

    q.ok("progetto_crea", percorso=p, dati={"name": "North | Plant", "projectCode": "NP"})
    assert q.chiama("docmd_espandi", tipo="fsmp")["err"]["key"] == "auth.not_logged_in"
    assert q.ok("docmd_segnaposti") == catalogo
    q.ok("accedi", uid="admin", password=PASSWORD)
    assert q.ok("docmd_segnaposti") == catalogo
    q.crea("sif", sif_id="SIF001", title="Level", sil_target=1)

    # Unsaved text from the editor: the stored document gives only the language and its own fields.
    testo = q.ok("docmd_espandi", tipo="fsmp", contenuto="{{project.name}} {{ unknown }} {{project.code}}\n{{sif.summary}}")
    intestazione, resto = testo.split("\n", 1)
    assert intestazione == "North / Plant {{ unknown }} NP", testo
    assert resto.startswith("\n| SIF | Title | SIL target |") and "\n| SIF001 | Level | 1 |" in resto, testo
    assert q.ok("docmd_espandi", tipo="fsmp", contenuto="") == ""

    # Without text (absent or null, as the editor sends it) the stored plan is expanded.
    salvato = q.ok("docmd_leggi", tipo="fsmp")["content"]
    assert "{{project.name}}" in salvato
    for argomenti in ({}, {"contenuto": None}):
        piano = q.ok("docmd_espandi", tipo="fsmp", **argomenti)
        nomi = {v["nome"] for v in catalogo}
        rimasti = [m for m in re.findall(r"\{\{\s*([a-z][a-z0-9_.]*)\s*\}\}", piano) if m in nomi]
        assert not rimasti, rimasti
        assert "North / Plant" in piano and "| SIF001 | Level |" in piano

    errore = q.chiama("docmd_espandi", tipo="plan", contenuto="{{project.name}}")["err"]
    assert errore == {"key": "safety_document.unknown_kind", "params": {"kind": "plan"}}, errore
    q.chiudi()
