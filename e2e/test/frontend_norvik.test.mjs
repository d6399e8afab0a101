// The Norvik import from the start screen in the real window: an export written by the test is previewed
// (project, referenced users, counts, the problems it will meet), imported into the file the save dialog
// names, and the result lists its translated warnings and the users without password before leading to the
// sign-in of the new file. Screenshots: frontend-norvik-anteprima.png, frontend-norvik-esito.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { avvia, chiudi } from "../lib/ambiente.mjs";
import { attendiTesto, clicca, elemento, erroriConsole, fotografa, testo } from "../lib/pagina.mjs";

const DATI = {
  project: { name: "Unit 300", project_code: "U-300", project_manager: "Anna", safety_engineer: "Bruno" },
  hazards: [{ hazard_id: "bad code", title: "Overpressure", severity: 4, likelihood: 2 }],
  documents: [{ document_number: "DOC-1", title: "P&ID", document_type: "drawing", file_zip_path: "files/missing.pdf" }],
};

describe("Norvik import", { timeout: 180_000 }, () => {
  let r;
  let cartella;
  before(async () => {
    cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-norvik-"));
    const zip = path.join(cartella, "unit300.zip");
    const scritto = spawnSync("python3", ["-c",
      "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('project_data.json', sys.argv[2])",
      zip, JSON.stringify(DATI)]);
    assert.equal(scritto.status, 0, String(scritto.stderr));
    r = await avvia({
      programma: "QRV_BIN",
      preferenze: { lingua: "en", libreria: null, recenti: [], tema: "system" },
      dialoghi: { open: [zip], save: [path.join(cartella, "U-300.quorvel")] },
    });
  });
  after(async () => {
    await chiudi(r);
    fs.rmSync(cartella, { recursive: true, force: true });
  });

  test("an export is previewed, imported with its warnings, and leads to the sign-in of the new file", async () => {
    const d = r.driver;
    await clicca(d, "home-import-norvik");
    await clicca(d, "norvik-choose-export");
    await attendiTesto(d, "norvik-project", "U-300 — Unit 300");
    assert.match(await testo(d, "norvik-users"), /Anna.*Bruno|Bruno.*Anna/);
    assert.match(await testo(d, "norvik-counts"), /Hazard\s+1/);
    assert.match(await testo(d, "norvik-problems"), /Hazard: code “bad code” is stored as “HZ\d+”/);
    await fotografa(d, "frontend-norvik-anteprima");

    await clicca(d, "norvik-import");
    await elemento(d, "norvik-result");
    const avvisi = await testo(d, "norvik-warnings");
    assert.match(avvisi, /Hazard: code “bad code” is stored as “HZ\d+”/);
    assert.match(avvisi, /the file files\/missing\.pdf is not in the export/);
    assert.doesNotMatch(avvisi, /norvik\.warning\./);
    assert.match(await testo(d, "norvik-users-without-password"), /Anna|Bruno/);
    await fotografa(d, "frontend-norvik-esito");
    await clicca(d, "norvik-go-to-sign-in");
    await attendiTesto(d, "sign-in-project-file", /U-300\.quorvel/);
    assert.ok(fs.existsSync(path.join(cartella, "U-300.quorvel")));
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
