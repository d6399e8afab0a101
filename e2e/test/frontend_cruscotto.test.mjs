// The dashboard in the real window on a prepared project: the project's heading, the tiles, a deadline within
// 60 days that opens its screen, and the attention items of the register summary, whose one-item counts read
// singular in both languages. Screenshots: frontend-cruscotto.png, frontend-cruscotto-it.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { attendiTesto, clicca, elemento, erroriConsole, fotografa, perId, scegli, testiTutti } from "../lib/pagina.mjs";
import { avviaSuProgetto, crea } from "../lib/progetto.mjs";

const GIORNO = 86_400_000;
/** The UTC calendar date `giorni` days from now. */
const tra = (giorni) => new Date(Date.now() + giorni * GIORNO).toISOString().slice(0, 10);

describe("dashboard", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  let ferma;
  before(async () => {
    ({ r, progetto, ferma } = await avviaSuProgetto("U300", [
      crea("hazard", { hazard_id: "HZ001", title: "Compressor overpressure", severity: 4, likelihood: 3 }),
      crea("hazard", { hazard_id: "HZ002", title: "Small leak", severity: 1, likelihood: 1 }),
      crea("sif", { sif_id: "SIF001", title: "High pressure trip", sil_target: 2, status: "validation" }),
      crea("proof_test", { sif_id: 1, test_date: tra(-400), next_test_date: tra(-35) }),
      crea("proof_test", { sif_id: 1, test_date: tra(-30), next_test_date: tra(30) }),
      crea("document", { document_number: "DOC-001", title: "Cause and effect diagram", document_type: "drawing", revision_date: tra(-10), expiry_date: tra(61) }),
      crea("cyber_zone", { code: "Z1", name: "Safety network" }),
      crea("cyber_risk", { zone_id: 1, threat: "Unauthorised remote access", status: "open", countermeasures: "" }),
      // Stage 5 alone is left without an assessment.
      ...[1, 2, 3, 4].map((stage) => crea("fs_assessment", { stage, title: `Stage ${stage}`, status: "completed", outcome: "passed", assessment_date: tra(-5) })),
    ]));
  });
  after(async () => ferma?.());

  test("heading, tiles and a deadline that opens its screen", async () => {
    const d = r.driver;
    await elemento(d, "dashboard-screen");
    await attendiTesto(d, "page-title", "Unit U300");
    await attendiTesto(d, "dashboard-tile-hazards-value", "2");
    await attendiTesto(d, "dashboard-tile-hazards-detail", "1 high risk");
    await attendiTesto(d, "dashboard-tile-sifs-value", "1");
    await attendiTesto(d, "dashboard-tile-verified-value", "0");
    await attendiTesto(d, "dashboard-tile-verified-detail", "0% of the SIFs");
    await attendiTesto(d, "dashboard-tile-documents-value", "1");
    // Only the latest proof test of the SIF counts, and the document expiring in 61 days is not listed.
    const testi = await d.wait(async () => {
      const t = await testiTutti(d, perId("dashboard-deadline"));
      return t.length > 0 && t;
    }, 30_000);
    assert.equal(testi.length, 1, JSON.stringify(testi));
    assert.match(testi[0], /Proof test of SIF001 due/);
    await fotografa(d, "frontend-cruscotto");
    await clicca(d, "dashboard-deadline");
    await attendiTesto(d, "page-title", "Proof tests");
    await clicca(d, "nav-dashboard");
    await elemento(d, "dashboard-tile-hazards");
  });

  test("attention items of the register summary, a one-item count singular in both languages", async () => {
    const d = r.driver;
    const attese = {
      en: [
        "1 open cyber risk without countermeasures",
        "1 SIF in validation or operation without a released application program: SIF001",
        "FS assessment stage 5 has no assessment",
      ],
      it: [
        "1 rischio di cybersecurity aperto senza contromisure",
        "1 SIF in validazione o in esercizio senza programma applicativo rilasciato: SIF001",
        "La fase 5 della valutazione FSA non ha una valutazione",
      ],
    };
    for (const lingua of ["en", "it"]) {
      await scegli(d, "language-select", lingua);
      await elemento(d, "dashboard-attention");
      const voci = await d.wait(async () => {
        const t = await testiTutti(d, perId("dashboard-attention-item"));
        return t.includes(attese[lingua][0]) && t;
      }, 30_000, `the summary's items did not appear in ${lingua}`);
      for (const atteso of attese[lingua]) assert.ok(voci.includes(atteso), JSON.stringify(voci));
    }
    await fotografa(d, "frontend-cruscotto-it");
    await scegli(d, "language-select", "en");
    await attendiTesto(d, "dashboard-tile-hazards-detail", "1 high risk");
  });

  test("no page console error", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
