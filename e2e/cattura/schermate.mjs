// The screenshots of the user manual, taken from the real program on the example project in English and in
// Italian. Run by hand, never by CI, after a build (the program from QRV_BIN, or the build folder):
//   cd e2e && node cattura/schermate.mjs [--lingua en|it] [--solo name…]
// Each figure goes to app/frontend/src/aiuto/testi/manuale/img/<name>.<lang>.webp. A subject that fails is
// reported with its reason and the next one is taken; the exit status is 1 when any failed.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";
import { ATTESA, attendiAssente, attendiTesto, clicca, cliccaRiga, elemento, perId, premi, scrivi, trovaTutti } from "../lib/pagina.mjs";

const RADICE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const CARTELLA_IMG = path.join(RADICE, "app/frontend/src/aiuto/testi/manuale/img");
// Quality of the WebP figures: readable text, and the 86 files together well under 6 MB.
const QUALITA = "70";
// Every new project's administrator and its initial password, as the manual gives them, and the password
// chosen at the first sign-in, which the program asks for before anything else.
const ADMIN = ["admin", "qexol"];
const PASSWORD_SCELTA = "manuale-2026";

process.env.QRV_BIN ??= path.join(RADICE, "build/app/shell/quorvel");

// Texts and elements that say a screen is still loading or computing, in both languages.
const TESTI_ATTESA = ["Loading…", "Caricamento…", "Composing the preview…", "Composizione dell'anteprima…", "Running…", "Esecuzione…"];
const ID_ATTESA = [
  "sif-loading", "document-panel-loading", "operations-statistics-busy", "validation-loading", "docmd-loading",
  "docmd-preview-updating", "sync-busy", "report-composing",
];

/**
 * Waits until the page is fully drawn: fonts loaded, no busy text or element, and no change of the page for
 * a while (lists and previews that arrive late change it).
 */
async function attendiQuiete(d) {
  const esito = await inPagina(
    d,
    async (testi, ids) => {
      await document.fonts.ready;
      const occupato = () =>
        ids.some((id) => document.querySelector(`[data-testid="${id}"]`)) ||
        testi.some((t) => document.body.innerText.includes(t));
      let ultima = performance.now();
      const osserva = new MutationObserver(() => (ultima = performance.now()));
      osserva.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
      const inizio = performance.now();
      try {
        while (performance.now() - inizio < 60_000) {
          await new Promise((r) => setTimeout(r, 100));
          if (!occupato() && performance.now() - ultima > 700) {
            await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
            return true;
          }
        }
        return false;
      } finally {
        osserva.disconnect();
      }
    },
    TESTI_ATTESA,
    ID_ATTESA,
  );
  if (esito.valore !== true) throw new Error(`the screen did not settle: ${JSON.stringify(esito)}`);
}

/** Closes the passing "ok" toasts; an error toast makes the figure fail with its text. */
async function togliAvvisi(d) {
  const errori = await d.executeScript(
    `return [...document.querySelectorAll('[data-testid="toast-error"]')].map((e) => e.innerText.trim());`,
  );
  if (errori.length) throw new Error(`error toast: ${errori.join(" | ")}`);
  await d.executeScript(`document.querySelectorAll('[data-testid="toast-ok"] button').forEach((b) => b.click());`);
  await attendiAssente(d, "toast-ok");
}

function esegui(comando, argomenti, opzioni = {}) {
  const r = spawnSync(comando, argomenti, { maxBuffer: 1 << 28, ...opzioni });
  if (r.status !== 0) throw new Error(`${comando} ${argomenti.join(" ")}: ${r.error ?? r.stderr}`);
  return r.stdout;
}

function scriviWebp(sorgente, nome, lingua) {
  fs.mkdirSync(CARTELLA_IMG, { recursive: true });
  const file = path.join(CARTELLA_IMG, `${nome}.${lingua}.webp`);
  esegui("cwebp", ["-quiet", "-q", QUALITA, "-m", "6", sorgente, "-o", file]);
  return file;
}

/** The page of the current window, as the driver draws it. */
async function fotografaPagina(c, nome) {
  await attendiQuiete(c.d);
  await togliAvvisi(c.d);
  await attendiQuiete(c.d);
  const png = path.join(c.tmp, `${nome}.png`);
  fs.writeFileSync(png, Buffer.from(await c.d.takeScreenshot(), "base64"));
  return scriviWebp(png, nome, c.lingua);
}

/**
 * The window of the current page as the display shows it (the help windows are windows of their own). The
 * window is found by its title and size in the display's window tree and read by its id: a read of the whole
 * screen shows the help window black.
 */
async function fotografaSchermo(c, nome) {
  await attendiQuiete(c.d);
  await togliAvvisi(c.d);
  const titolo = await c.d.getTitle();
  const { valore: misura } = await inPagina(c.d, () => `${outerWidth}x${outerHeight}`);
  const albero = esegui("xwininfo", ["-root", "-tree", "-display", c.r.xvfb.display]).toString();
  const finestre = [...albero.matchAll(/^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+x\d+)\+/gm)];
  const trovata = finestre.find((f) => f[2] === titolo && f[3] === misura);
  if (!trovata) throw new Error(`no window "${titolo}" of ${misura} on the display`);
  const xwd = path.join(c.tmp, `${nome}.xwd`);
  const ppm = path.join(c.tmp, `${nome}.ppm`);
  esegui("xwd", ["-silent", "-id", trovata[1], "-display", c.r.xvfb.display, "-out", xwd]);
  fs.writeFileSync(ppm, esegui("xwdtopnm", [xwd]));
  return scriviWebp(ppm, nome, c.lingua);
}

async function naviga(c, voce, idSchermata) {
  await clicca(c.d, `nav-${voce}`);
  if (idSchermata) await elemento(c.d, idSchermata);
}

/** Opens the first row of a list whose text contains `testo` and waits for its detail. */
async function apriRiga(c, tabella, testo, attesa = `entity-detail-${tabella}`) {
  await cliccaRiga(c.d, tabella, testo);
  if (attesa) await elemento(c.d, attesa);
}

async function scorriA(c, id, blocco = "start") {
  await c.d.executeScript(`arguments[0].scrollIntoView({ block: '${blocco}' });`, await elemento(c.d, id));
}

async function scheda(c, id) {
  await clicca(c.d, `tab-${id}`);
}

/** A tab of SIF001 once the element that shows it is drawn; `scorri` brings that element to the top. */
const suSif = (tab, id, scorri = false) => async (c) => {
  await apriSif(c, "SIF001");
  await scheda(c, tab);
  if (scorri) await scorriA(c, id);
  else await elemento(c.d, id);
};

/** A screen of the navigation with the record of `tabella` whose row holds `testo` opened. */
const suRiga = (voce, schermata, tabella, testo, attesa) => async (c) => {
  await naviga(c, voce, schermata);
  await apriRiga(c, tabella, testo, attesa);
};

/** A tab of a screen of the navigation once the element that shows it is drawn. */
const suScheda = (voce, schermata, tab, id) => async (c) => {
  await naviga(c, voce, schermata);
  await scheda(c, tab);
  await elemento(c.d, id);
};

// The subjects, in the order they are taken. `passo` steps prepare what follows and always run; a subject
// with `figura` writes that figure ("pagina": the page through the driver; "schermo": the display).
const SOGGETTI = [
  {
    nome: "progetto-esempio",
    passo: true,
    figura: "pagina",
    prima: async (c) => {
      await elemento(c.d, "start-screen");
      await clicca(c.d, "home-example-project");
      await elemento(c.d, "example-dialog");
    },
    dopo: async (c) => {
      await clicca(c.d, "example-create");
      await elemento(c.d, "example-result", 180_000);
      await clicca(c.d, "example-go-to-sign-in");
      await attendiTesto(c.d, "sign-in-project-file", /\.quorvel/);
    },
  },
  {
    nome: "accesso",
    figura: "pagina",
    prima: async (c) => {
      await scrivi(c.d, "login-user", ADMIN[0]);
      await scrivi(c.d, "login-password", ADMIN[1]);
    },
  },
  {
    nome: "home",
    figura: "pagina",
    prima: async (c) => {
      await clicca(c.d, "login-close-project");
      await elemento(c.d, "recent-project");
    },
    dopo: async (c) => {
      await clicca(c.d, "recent-project");
      await elemento(c.d, "sign-in-screen");
    },
  },
  {
    nome: "accedi",
    passo: true,
    prima: async (c) => {
      await scrivi(c.d, "login-user", ADMIN[0]);
      await scrivi(c.d, "login-password", ADMIN[1]);
      await clicca(c.d, "login-submit");
      await elemento(c.d, "initial-password-screen");
      await scrivi(c.d, "password-current", ADMIN[1]);
      await scrivi(c.d, "password-new", PASSWORD_SCELTA);
      await scrivi(c.d, "password-confirm", PASSWORD_SCELTA);
      await clicca(c.d, "password-save");
      await elemento(c.d, "app-shell");
      c.dentro = true;
    },
  },
  { nome: "cruscotto", figura: "pagina", prima: (c) => naviga(c, "dashboard", "dashboard-screen") },
  { nome: "pericoli", figura: "pagina", prima: suRiga("hazards", "hazards-screen", "hazard", "HZ001") },
  {
    nome: "hazop",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "hazop", "hazop-screen");
      await apriRiga(c, "hazop_study", "HAZOP-U100", "hazop-nodes");
      // A node opens in a dialog with its deviations below its own fields.
      await cliccaRiga(c.d, "hazop_node", "N2");
      await elemento(c.d, "hazop-entries");
      await scorriA(c, "hazop-entries", "end");
    },
    dopo: (c) => clicca(c.d, "dialog-close"),
  },
  {
    nome: "lopa",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "lopa", "lopa-screen");
      await apriRiga(c, "lopa_scenario", "LOPA-001", "lopa-results");
      await scorriA(c, "lopa-results", "center");
    },
  },
  {
    nome: "matrice-rischio",
    figura: "pagina",
    prima: (c) => naviga(c, "riskMatrix", "risk-grid"),
  },
  {
    nome: "cybersecurity",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "cybersecurity", "cybersecurity-screen");
      await scheda(c, "risks");
      await apriRiga(c, "cyber_risk", "CR-001");
    },
  },
  { nome: "causa-effetto", figura: "pagina", prima: suRiga("ceMatrices", "ce-screen", "ce_matrix", "CE-001", "ce-io") },
  { nome: "sif-elenco", figura: "pagina", prima: (c) => naviga(c, "sifs", "sifs-screen") },
  { nome: "sif-dati", figura: "pagina", prima: suSif("sif-data", "entity-form-sif") },
  { nome: "sif-dispositivi", figura: "pagina", prima: suSif("sif-devices", "sif-subsystem-input") },
  { nome: "sif-calcolo", figura: "pagina", prima: suSif("sif-calculation", "calc-bands") },
  { nome: "sif-conformita", figura: "pagina", prima: suSif("sif-calculation", "compliance-panel", true) },
  { nome: "sif-verifiche", figura: "pagina", prima: suSif("sif-verifications", "revision-card") },
  { nome: "dispositivi-composito", figura: "pagina", prima: suRiga("devices", "devices-screen", "device", "SDV-ASSY", "device-calculated") },
  {
    nome: "dispositivi-componenti",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "devices", "devices-screen");
      await apriRiga(c, "device", "SDV-ASSY", "device-components");
      await scorriA(c, "device-components");
    },
  },
  { nome: "srs", figura: "pagina", prima: suRiga("srs", "srs-screen", "srs", "SIF001", "srs-panel") },
  { nome: "programma-applicativo", figura: "pagina", prima: suRiga("applicationPrograms", "application-programs-screen", "application_program", "", "entity-detail-application_program") },
  { nome: "verifica-sil", figura: "pagina", prima: (c) => naviga(c, "verifications") },
  { nome: "validazione", figura: "pagina", prima: suRiga("validations", "entity-screen-sil_validation", "sil_validation", "SIF001") },
  { nome: "proof-test", figura: "pagina", prima: suRiga("proofTests", "proof-tests-screen", "proof_test", "SIF001") },
  { nome: "esercizio", figura: "pagina", prima: suScheda("operations", "operations-screen", "demands", "entity-list-sif_demand") },
  { nome: "esercizio-statistiche", figura: "pagina", prima: suScheda("operations", "operations-screen", "statistics", "operations-statistics-table") },
  { nome: "documenti", figura: "pagina", prima: suRiga("documents", "documents-screen", "document", "", "document-panel") },
  {
    nome: "fsmp",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "fsmp", "docmd-editor");
      await elemento(c.d, "docmd-preview");
    },
  },
  { nome: "fsa", figura: "pagina", prima: suRiga("fsAssessments", "fs-assessments-screen", "fs_assessment", "") },
  { nome: "audit", figura: "pagina", prima: suRiga("audits", "audits-screen", "fs_audit", "") },
  { nome: "competenze", figura: "pagina", prima: suRiga("competence", "competence-screen", "competence_record", "") },
  { nome: "modifiche", figura: "pagina", prima: suRiga("modifications", "modifications-screen", "modification_request", "MOC-001") },
  {
    nome: "report",
    figura: "pagina",
    prima: async (c) => {
      // The standard SIF report of SIF001, with its preview drawn.
      await naviga(c, "reports", "reports-screen");
      const stampa = await c.d.wait(async () => {
        for (const voce of await trovaTutti(c.d, By.css('[data-testid="report-standard-print"]'))) {
          const opzioni = await voce.findElements(By.xpath(".//option[starts-with(normalize-space(.), 'SIF001')]"));
          if (opzioni.length) return { voce, opzione: opzioni[0] };
        }
        return false;
      }, ATTESA, "no standard print for one SIF");
      await stampa.opzione.click();
      await premi(c.d, await stampa.voce.findElement(perId("report-standard-use")), "Use");
      await elemento(c.d, "report-chosen");
      await c.d.wait(
        () => c.d.executeScript(`const p = [...document.querySelectorAll('[data-testid="pdf-page"]')];
          return p.length > 0 && p.every((i) => i.complete && i.naturalWidth > 0);`),
        120_000,
        "the preview showed no page",
      );
    },
  },
  { nome: "excel", figura: "pagina", prima: (c) => naviga(c, "excel", "excel-screen") },
  {
    nome: "validazione-strumento",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "toolValidation", "tool-validation-screen");
      await elemento(c.d, "validation-summary", 120_000);
    },
  },
  { nome: "dati-progetto", figura: "pagina", prima: (c) => naviga(c, "projectInfo", "project-screen") },
  {
    nome: "versioni",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "versions", "versions-screen");
      await clicca(c.d, "version-entry");
      await elemento(c.d, "version-detail");
    },
  },
  { nome: "sincronizzazione", figura: "pagina", prima: (c) => naviga(c, "sync", "sync-screen") },
  {
    // The library starts empty: a device list is imported from a CSV file, as a user brings one in.
    nome: "libreria",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "library", "library-screen");
      const csv = path.join(c.tmp, "devices.csv");
      fs.writeFileSync(csv, csvLibreria(c.lingua));
      c.r.aggiungiDialoghi({ open: [csv] });
      await clicca(c.d, "library-import-csv");
      await c.d.wait(async () => (await trovaTutti(c.d, By.css('[data-testid="library-screen"] tbody tr'))).length >= DISPOSITIVI.length,
        ATTESA, "the imported devices are not listed");
    },
  },
  {
    nome: "utenti",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "users", "users-screen");
      await elemento(c.d, "users-row");
    },
  },
  { nome: "impostazioni", figura: "pagina", prima: (c) => naviga(c, "settings", "settings-screen") },
  {
    nome: "menu-aiuto",
    figura: "schermo",
    prima: async (c) => {
      await naviga(c, "dashboard", "dashboard-screen");
      await scorriA(c, "nav-help-guida-iec", "end");
      await c.d.actions().move({ origin: await elemento(c.d, "nav-help-manuale") }).perform();
    },
  },
  {
    nome: "aiuto",
    figura: "schermo",
    prima: async (c) => {
      const note = await c.d.getAllWindowHandles();
      await clicca(c.d, "nav-help-manuale");
      const nuova = await c.d.wait(async () => {
        const h = (await c.d.getAllWindowHandles()).filter((x) => !note.includes(x));
        return h.length === 1 ? h[0] : false;
      }, ATTESA, "the manual's window did not open");
      await c.d.switchTo().window(nuova);
      await elemento(c.d, "help-article");
    },
    dopo: async (c) => {
      await c.d.close();
      await c.d.switchTo().window(c.principale);
    },
  },
  {
    // A change to save: the hazard HZ007, still a draft, gets one more item of protective equipment.
    nome: "salva-versione",
    figura: "pagina",
    prima: async (c) => {
      await naviga(c, "hazards", "hazards-screen");
      await apriRiga(c, "hazard", "HZ007", "entity-form-hazard");
      const campo = await elemento(c.d, "field-hazard-ppe_requirements");
      await premi(c.d, campo, "ppe_requirements");
      await campo.sendKeys(Key.END, c.lingua === "it" ? " Maschera di fuga al punto di campionamento." : " Escape hood at the sampling point.");
      await clicca(c.d, "entity-save-hazard");
      await elemento(c.d, "unsaved-count");
      await clicca(c.d, "save-version-button");
      await scrivi(
        c.d,
        "save-version-message",
        c.lingua === "it" ? "HZ007: maschera di fuga al campionamento" : "HZ007: escape hood at sampling",
      );
    },
    dopo: async (c) => {
      await clicca(c.d, "save-version-cancel");
      await attendiAssente(c.d, "save-version-dialog");
    },
  },
];

// Devices of the library figure: the kinds of field device the example uses, with illustrative data.
const DISPOSITIVI = [
  // device_type, model, arch_type, hft, lambda_sd, lambda_su, lambda_dd, lambda_du, sil_capable, SC, proof_test_coverage, en, it
  ["input", "PT-S2", "B", 0, 0, 80, 400, 40, 2, 2, 90, "Pressure transmitter", "Trasmettitore di pressione"],
  ["input", "LT-R2", "B", 0, 0, 120, 450, 50, 2, 2, 85, "Radar level transmitter", "Trasmettitore di livello radar"],
  ["input", "TT-S2", "B", 0, 0, 90, 310, 30, 2, 2, 95, "Temperature transmitter", "Trasmettitore di temperatura"],
  ["input", "FD-UVIR", "B", 0, 0, 100, 620, 25, 2, 2, 90, "UV/IR flame detector", "Rivelatore di fiamma UV/IR"],
  ["logic", "LS-1oo2D", "B", 1, 600, 0, 900, 8, 3, 3, 99, "Safety logic solver", "Logic solver di sicurezza"],
  ["output", "BV-T", "A", 0, 0, 200, 110, 50, 3, 3, 80, "Trunnion ball valve body", "Corpo valvola a sfera trunnion"],
  ["output", "SRA-P", "A", 0, 0, 320, 60, 40, 3, 3, 90, "Spring-return pneumatic actuator", "Attuatore pneumatico a ritorno a molla"],
  ["output", "SOV-32", "A", 0, 0, 400, 40, 20, 3, 3, 95, "3/2 solenoid valve", "Elettrovalvola 3/2"],
  ["output", "SSOV-A", "A", 0, 0, 300, 0, 100, 2, 2, 95, "Fuel gas safety shut-off valve", "Valvola di blocco gas combustibile"],
];

// The safe failure fraction is a value of its own in the library, not derived from the rates on import.
const sff = (sd, su, dd, du) => ((sd + su + dd) / (sd + su + dd + du)).toFixed(4);

function csvLibreria(lingua) {
  const colonne = ["device_type", "manufacturer", "model", "description", "arch_type", "route", "hft", "lambda_sd", "lambda_su",
    "lambda_dd", "lambda_du", "sff_hft0", "sil_capable", "systematic_capability", "proof_test_coverage", "test_interval"];
  const righe = DISPOSITIVI.map(([tipo, modello, arch, hft, sd, su, dd, du, sil, sc, ptc, en, it]) =>
    [tipo, "Generic", modello, lingua === "it" ? it : en, arch, "1H", hft, sd, su, dd, du, sff(sd, su, dd, du), sil, sc, ptc, 12].join(","));
  return [colonne.join(","), ...righe].join("\n") + "\n";
}

async function apriSif(c, codice) {
  await naviga(c, "sifs", "sifs-screen");
  await cliccaRiga(c.d, "sif", codice);
  await elemento(c.d, "sif-page");
}

/** Brings the main window back to a plain state after a failed subject: dialogs closed, main window current. */
async function ripristina(c) {
  try {
    const finestre = await c.d.getAllWindowHandles();
    for (const h of finestre) {
      if (h === c.principale) continue;
      await c.d.switchTo().window(h);
      await c.d.close();
    }
    await c.d.switchTo().window(c.principale);
    await c.d.actions().sendKeys(Key.ESCAPE).perform();
  } catch {}
}

function argomenti(argv) {
  const a = { lingue: ["en", "it"], solo: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--lingua") a.lingue = [argv[++i]];
    else if (argv[i] === "--solo") {
      a.solo = [];
      while (i + 1 < argv.length && !argv[i + 1].startsWith("--")) a.solo.push(argv[++i]);
    } else throw new Error(`unknown argument ${argv[i]}`);
  }
  const figure = SOGGETTI.filter((s) => s.figura).map((s) => s.nome);
  for (const n of a.solo ?? []) if (!figure.includes(n)) throw new Error(`no subject ${n}; subjects: ${figure.join(" ")}`);
  for (const l of a.lingue) if (!["en", "it"].includes(l)) throw new Error(`unknown language ${l}`);
  return a;
}

async function lingua(l, solo, falliti) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `qrv-cattura-${l}-`));
  let r;
  try {
    r = await avvia({
      programma: "QRV_BIN",
      preferenze: { lingua: l, libreria: null, recenti: [], tema: "light" },
      dialoghi: { save: [path.join(tmp, `EX-U100-${l}.quorvel`)] },
    });
    const c = { r, d: r.driver, lingua: l, tmp, principale: await r.driver.getWindowHandle() };
    for (const s of SOGGETTI) {
      const scelto = s.figura && (!solo || solo.includes(s.nome));
      if (!scelto && !s.passo) continue;
      try {
        // Every screen is opened from the dashboard, so no subject inherits a record or tab from the last one.
        if (c.dentro && s.figura !== "schermo") await naviga(c, "dashboard", "dashboard-screen");
        await s.prima?.(c);
        if (scelto) {
          const file = s.figura === "schermo" ? await fotografaSchermo(c, s.nome) : await fotografaPagina(c, s.nome);
          console.log(`${l} ${s.nome}: ${path.relative(RADICE, file)} (${fs.statSync(file).size} bytes)`);
        }
        await s.dopo?.(c);
      } catch (e) {
        falliti.push(`${l} ${s.nome}: ${e.message.split("\n")[0]}`);
        console.log(`${l} ${s.nome}: FAILED: ${e.message.split("\n")[0]}`);
        await ripristina(c);
        if (s.passo) break;
      }
    }
  } catch (e) {
    falliti.push(`${l}: the program did not start: ${e.message}`);
  } finally {
    await chiudi(r);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

const { lingue, solo } = argomenti(process.argv.slice(2));
const falliti = [];
for (const l of lingue) await lingua(l, solo, falliti);
if (falliti.length) {
  console.log(`\n${falliti.length} failed:\n${falliti.join("\n")}`);
  process.exit(1);
}
