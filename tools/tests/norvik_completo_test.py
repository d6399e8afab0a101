#!/usr/bin/env python3
"""A Norvik export holding every kind of item, previewed and imported through qrv-invoke.

The preview and the import agree on counts and warnings; the preview leaves no file and the sqlite3
program finds the attached files' blobs in the imported file, one current verification per imported SIF
that has any, and the SIFs with their devices; the administrator signs in to the new file and the SIF
calculation answers for an imported SIF.

Usage: norvik_completo_test.py <qrv-invoke>
"""
import json
import os
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from invoke import Controlli, Invoke, PASSWORD, sqlite3_cli  # noqa: E402

invoke_programma = os.path.abspath(sys.argv[1])
radice = tempfile.mkdtemp(prefix="qrv-norvik-completo-")
config = os.path.join(radice, "config")
destinazioni = os.path.join(radice, "progetti")
for d in (config, destinazioni):
    os.makedirs(d)
controlla = Controlli()


sql = sqlite3_cli


def dispositivo(modello, tipo):
    return {"manufacturer": "Acme", "model": modello, "device_type": tipo, "sil_capable": 3, "arch_type": "B",
            "hft": 0, "lambda_du": 2e-7, "lambda_dd": 1e-6, "pfd_value": 1e-3, "test_interval": 12}


def uso(modello):
    return {"device_manufacturer": "Acme", "device_model": modello, "quantity": 1, "tag_numbers": modello + "-1"}


def verifica(sif, revisione, corrente):
    return {"sif_id": sif, "revision_number": revisione, "is_current": corrente, "pfd_calculated": 0.001,
            "sil_achieved": 2, "calculation_breakdown_snapshot": {"b": 1, "a": [2]}, "verification_date": "2023-06-01"}


PDF = b"%PDF-1.4 certificate"
dati = {
    "project": {"name": "Unit 200", "project_code": "U-200", "project_manager": "Anna", "safety_engineer": "Bruno"},
    "hazards": [{"hazard_id": "HZ001", "title": "Overpressure", "severity": 4, "likelihood": 2}],
    "hazop_studies": [{"study_id": "HAZ-1", "title": "Compressor", "nodes": [
        {"node_number": "N1", "name": "Suction", "entries": [
            {"parameter": "pressure", "guide_word": "more", "deviation": "High pressure", "hazard_id": "HZ001",
             "action_owner": "Anna"}]}]}],
    "cne_matrices": [{"matrix_id": "CE-1", "hazard_id": "HZ001"}],
    "device_library": [dispositivo("PT-9", "input"), dispositivo("PLC-1", "logic"), dispositivo("XV-3", "output")],
    "sifs": [
        {"sif_id": "SIF001", "title": "High pressure trip", "sil_target": 2, "cause_effect_matrix_id": "CE-1",
         "input_devices": [uso("PT-9")], "logic_devices": [uso("PLC-1")], "output_devices": [uso("XV-3")],
         "proof_test_interval": 12, "created_by": "Bruno"},
        {"sif_id": "bad code", "title": "Low level", "sil_target": 1, "input_voting": "2oo1"},
        {"sif_id": "SIF003", "title": "Unverified", "sil_target": 1},
    ],
    "lopa_scenarios": [{"scenario_id": "L-1", "title": "Overpressure", "hazard_id": "HZ001",
                        "initiating_event_frequency": 0.1, "severity": 4, "target_frequency": 1e-5,
                        "layers": [{"layer_type": "sis", "pfd": 0.01, "linked_sif_id": "SIF001", "order": 1}]}],
    "sil_verifications": [verifica("SIF001", 1, True), verifica("SIF001", 2, True),
                          verifica("bad code", 1, False), verifica("bad code", 2, False)],
    "sil_validations": [{"sif_id": "SIF001", "status": "completed", "validated_by": "Bruno"}],
    "proof_tests": [{"sif_id": "SIF001", "test_date": "2024-01-10", "next_test_date": "2025-01-10",
                     "sensor_trigger_test_ok": 1, "final_element_trigger_test_ok": 1, "loop_sicurezza_test_ok": 1,
                     "test_result": 0}],
    "srs": [{"sif_id": "SIF001", "document_number": "SRS-1", "title": "SRS of SIF001", "sil_requirement": 2,
             "pfd_target": 0.01, "response_time_requirement": 2, "proof_test_interval": 12}],
    "documents": [{"document_number": "DOC-1", "title": "P&ID", "document_type": "drawing",
                   "file_zip_path": "files/pid.pdf", "specialized_data": {"model": "drawing"},
                   "related_sifs": ["SIF001"], "related_hazards": ["HZ001"]}],
    "device_documents": [{"device_manufacturer": "Acme", "device_model": "PT-9", "title": "SIL certificate",
                          "file_zip_path": "files/cert.pdf", "certificate_number": "C-1"}],
}
export = os.path.join(radice, "unit200.zip")
with zipfile.ZipFile(export, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("project_data.json", json.dumps(dati))
    z.writestr("files/pid.pdf", b"%PDF-1.4 drawing")
    z.writestr("files/cert.pdf", PDF)

s = Invoke(invoke_programma, config)
anteprima = s.ok("norvik_anteprima", percorso=export)
controlla(os.listdir(destinazioni) == [], f"the preview left {os.listdir(destinazioni)}")
dest = os.path.join(destinazioni, "unit200.quorvel")
esito = s.ok("norvik_importa", percorso=export, destinazione=dest)
controlla(esito["conteggi"] == anteprima["conteggi"], f"counts differ: {esito['conteggi']} / {anteprima['conteggi']}")
controlla(esito["avvisi"] == anteprima["problemi"], f"warnings differ: {esito['avvisi']} / {anteprima['problemi']}")
atteso = {"ce_matrix": 1, "device": 3, "document": 2, "document_certificate": 1, "document_drawing": 1,
          "document_hazard": 1, "document_sif": 2, "hazard": 1, "hazop_entry": 1, "hazop_node": 1, "hazop_study": 1,
          "lopa_layer": 1, "lopa_scenario": 1, "proof_test": 1, "sif": 3, "sif_device": 3, "sil_validation": 1,
          "sil_verification": 4, "srs": 1, "user_profile": 2}
controlla(esito["conteggi"] == atteso, f"counts {esito['conteggi']}")
chiavi = [a["chiave"].removeprefix("norvik.warning.") for a in esito["avvisi"]]
controlla(chiavi == ["code_changed", "invalid_voting", "verification_current_set"], f"warnings {esito['avvisi']}")

controlla(sql(dest, "SELECT COUNT(*) FROM blob WHERE sha256 IN (SELECT file_sha256 FROM document)") == "2",
          "the attached files' blobs")
controlla(sql(dest, "SELECT group_concat(n, ',') FROM (SELECT COUNT(*) AS n FROM sil_verification"
                    " WHERE is_current = 1 GROUP BY sif_id ORDER BY sif_id)") == "1,1",
          "one current verification per SIF with verifications")
controlla(sql(dest, "SELECT group_concat(sif_id || ':' || revision_number, ',') FROM (SELECT v.revision_number,"
                    " s.sif_id FROM sil_verification v JOIN sif s ON s.id = v.sif_id WHERE v.is_current = 1 ORDER BY s.id)")
          == "SIF001:2,SIF004:2", "the current revisions")
controlla(sql(dest, "SELECT DISTINCT verification_date FROM sil_verification") == "2023-06-01T00:00:00.000000Z",
          "the exported verification date")
sif = sql(dest, "SELECT id FROM sif WHERE sif_id = 'SIF001'")
controlla(sql(dest, f"SELECT COUNT(*) FROM sif_device WHERE sif_id = {sif}") == "3", "the SIF's devices")

controlla(s.ok("sessione")["percorso"] == dest, "the new file is the open project")
accesso = s.chiama("accedi", uid="admin", password=PASSWORD)
controlla("ok" in accesso, f"signing in as the administrator: {accesso}")
calcolo = s.chiama("sif_anteprima_calcolo", sifId=int(sif))
controlla("ok" in calcolo, f"the SIF calculation: {calcolo}")
s.chiudi()

shutil.rmtree(radice, ignore_errors=True)
controlla.fine("ok")
