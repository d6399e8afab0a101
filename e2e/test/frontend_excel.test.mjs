// The spreadsheet export in the real window on a project prepared through qrv-invoke: every workbook card
// writes a file that openpyxl opens and LibreOffice converts without a window, one of them narrowed to a SIF.
// Screenshot: frontend-excel.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { attendiAvviso, clicca, elemento, erroriConsole, fotografa, scegli } from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const TIPI = ["hazards", "ce", "sif", "srs", "documents", "proof_tests", "operations", "cybersecurity", "application_programs", "audits"];

const cartellaFile = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-e2e-excel-"));

describe("spreadsheet export", { timeout: 280_000 }, () => {
  let r;
  let ferma;
  before(async () => {
    ({ r, ferma } = await avviaSuProgetto("U420", [
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2 }),
      crea("hazard_category", { name: "Fire" }),
    ]));
  });
  after(async () => {
    await ferma?.();
    fs.rmSync(cartellaFile, { recursive: true, force: true });
  });

  test("every card writes a workbook that openpyxl opens and LibreOffice converts", async () => {
    const d = r.driver;
    await clicca(d, "nav-excel");
    await elemento(d, "excel-card-audits");
    await fotografa(d, "frontend-excel");
    await scegli(d, "excel-param-operations", "1");
    const file = (tipo) => path.join(cartellaFile, `${tipo}.xlsx`);
    r.scriviDialoghi({ save: TIPI.map(file) });
    for (const [i, tipo] of TIPI.entries()) {
      await clicca(d, `excel-export-${tipo}`);
      await d.wait(() => fs.existsSync(file(tipo)), 30_000, `${tipo}: no workbook written (${i + 1} of ${TIPI.length})`);
      await attendiAvviso(d, "Workbook saved.");
    }
    // The Debian interpreter, whose python3-openpyxl the build installs (a python3 earlier on PATH may lack it).
    const fogli = execFileSync("/usr/bin/python3", ["-c", `
import sys, openpyxl
for f in sys.argv[1:]:
    print(len(openpyxl.load_workbook(f, read_only=True).sheetnames))
`, ...TIPI.map(file)]).toString().trim().split("\n").map(Number);
    assert.equal(fogli.length, TIPI.length);
    for (const n of fogli) assert.ok(n >= 1);
    const uscita = path.join(cartellaFile, "csv");
    const profilo = path.join(cartellaFile, "profilo-lo");
    execFileSync("soffice", [`-env:UserInstallation=file://${profilo}`, "--headless", "--convert-to", "csv", "--outdir", uscita, ...TIPI.map(file)],
      { timeout: 180_000, env: { ...process.env, HOME: cartellaFile } });
    for (const tipo of TIPI) assert.ok(fs.existsSync(path.join(uscita, `${tipo}.csv`)), `${tipo} was not converted`);
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
