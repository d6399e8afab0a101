// The example project from the start screen in the real window, in English and in Italian: the dialog
// creates the example in the file the save dialog names, lists the rows made per table with the table names
// of the interface language and the users without password, and leads to the sign-in of the new file.
// Screenshots: frontend-esempio-en.png, frontend-esempio-it.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { avvia, chiudi } from "../lib/ambiente.mjs";
import { attendiTesto, clicca, elemento, erroriConsole, fotografa, testo } from "../lib/pagina.mjs";

// A few counts of every part of the example, by the table names each language shows.
const LINGUE = {
  en: {
    conteggi: [
      ["SIF", 6], ["Document", 8], ["Document–SIF link", 32], ["FS assessment", 5], ["Competence record", 5],
      ["Modification request", 3], ["SIF demand", 4], ["SIF bypass", 2], ["SIF failure", 3],
      ["Cybersecurity zone", 4], ["Cybersecurity risk", 4], ["Application program version", 2],
    ],
    fatto: /Gas compression unit — Unit 100 \(example\)/,
  },
  it: {
    conteggi: [
      ["SIF", 6], ["Documento", 8], ["Collegamento documento–SIF", 32], ["Valutazione FSA", 5],
      ["Scheda di competenza", 5], ["Richiesta di modifica", 3], ["Domanda sulla SIF", 4], ["Bypass della SIF", 2],
      ["Guasto della SIF", 3], ["Zona di cybersecurity", 4], ["Rischio di cybersecurity", 4],
      ["Versione del programma applicativo", 2],
    ],
    fatto: /Unità di compressione gas — Unità 100 \(esempio\)/,
  },
};

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

for (const [lingua, atteso] of Object.entries(LINGUE)) {
  describe(`example project (${lingua})`, { timeout: 240_000 }, () => {
    let r;
    let cartella;
    before(async () => {
      cartella = fs.mkdtempSync(path.join(os.tmpdir(), `qrv-e2e-esempio-${lingua}-`));
      r = await avvia({
        programma: "QRV_BIN",
        preferenze: { lingua, libreria: null, recenti: [], tema: "system" },
        dialoghi: { save: [path.join(cartella, "unita100.quorvel")] },
      });
    });
    after(async () => {
      await chiudi(r);
      fs.rmSync(cartella, { recursive: true, force: true });
    });

    test("the dialog creates the example, lists what was built and leads to the sign-in", async () => {
      const d = r.driver;
      await clicca(d, "home-example-project");
      await clicca(d, "example-create");
      await elemento(d, "example-result", 120_000);
      assert.match(await testo(d, "example-result"), atteso.fatto);
      const conteggi = await testo(d, "example-counts");
      for (const [tabella, n] of atteso.conteggi) {
        // Each entry is its table's label followed by its count; no raw table name or key is shown.
        assert.match(conteggi, new RegExp(`(^|\\n)${escape(tabella)}\\s+${n}(\\n|$)`), `${tabella} ${n} in\n${conteggi}`);
      }
      assert.doesNotMatch(conteggi, /entity\.|_/);
      assert.equal(await testo(d, "example-users"), "pserra, cvalli, tbrandt, lfini");
      await fotografa(d, `frontend-esempio-${lingua}`);
      await clicca(d, "example-go-to-sign-in");
      await attendiTesto(d, "sign-in-project-file", /unita100\.quorvel/);
      assert.ok(fs.existsSync(path.join(cartella, "unita100.quorvel")));
      assert.deepEqual(erroriConsole(r.programma), []);
    });
  });
}
