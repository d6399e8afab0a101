// The synchronisation screen in the real window against a real hub folder: publishing refused with the
// unsaved count, then in the Italian window for a link planted at the hub's lock file, worded for that file,
// then publishing through the folder chooser; a second workstation (qrv-invoke) clones and
// pushes; this one's push is refused until it pulls; the preview shows the incoming rows and the three field
// conflicts, one decided each way, one left out, and a new row left out too (the control and its help say
// that the row keeps this workstation's version, which the next push puts on the hub; the toast counts both);
// the pull lands as decided, the push then goes through, and a second push sends nothing. The other
// workstation, opened in the window, sees both rows left out (the one it had changed too among them) as kept
// by this one's conflict resolution, the resolution version named in the interface language, and its
// unsaved edit counted among the conflicts. Then the start screen clones the hub (an existing destination is refused on the dialog's line),
// the clone signs in and pushes. Screenshots: frontend-sync-link-it.png, frontend-sync-stato.png, frontend-sync-anteprima.png,
// frontend-sync-risoluzione.png, frontend-sync-risoluzione-it.png, frontend-clona.png.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { By, error } from "selenium-webdriver";
import {
  attendiAssente, attendiAvviso, attendiTesto, clicca, cliccaDentro, cliccaRiga, elemento, erroriConsole, fotografa, leggiConTesto,
  perId, premi, ripetiSeRidisegnato, scegli, scrivi, testiTutti,
} from "../lib/pagina.mjs";
import { PASSWORD_ADMIN, accedi, avviaSuProgetto, crea, invoca, salvaVersione } from "../lib/progetto.mjs";

const nomi = (file) =>
  spawnSync("sqlite3", [file, "SELECT name FROM hazard_category WHERE name GLOB '[ABDG]*' ORDER BY name"], { encoding: "utf8" })
    .stdout.trim().split("\n");

/** Renames a hazard category on the settings screen. */
async function rinomina(d, prima, dopo) {
  await clicca(d, "nav-settings");
  await cliccaRiga(d, "hazard_category", prima);
  await scrivi(d, "field-hazard_category-name", dopo);
  await clicca(d, "entity-save-hazard_category");
  await attendiAvviso(d, "Saved");
  await clicca(d, "dialog-close");
  await attendiAssente(d, "entity-dialog-hazard_category");
}

/**
 * Closes the toasts left by earlier steps and shows the first element that `by` finds with `testo` in its text
 * in the middle of the screen, for a screenshot.
 */
async function mostra(d, by, testo = "") {
  for (const chiudi of await d.findElements(By.css('[data-testid="toasts"] button'))) {
    // A toast that closed by itself meanwhile is gone already.
    await premi(d, chiudi, "toast close").catch((e) => {
      if (!(e instanceof error.StaleElementReferenceError)) throw e;
    });
  }
  await attendiAssente(d, "toast-ok");
  await leggiConTesto(d, by, testo, { mostra: true });
}

// The texts of the conflict card or the row labelled `etichetta` (then those of its descendants `sotto`), and a
// click inside one: each finds the card or row anew, as the preview may be drawn again at any time.
const conflitto = (d, etichetta) => leggiConTesto(d, perId("sync-conflict"), etichetta);
const riga = (d, etichetta) => leggiConTesto(d, perId("sync-row"), etichetta);
const rigaERisoluzione = (d, etichetta) =>
  leggiConTesto(d, perId("sync-row"), etichetta, { lettura: '[testo(e), testo(dentro("sync-row-resolution"))]' });
const scegliLato = (d, etichetta, lato, nome) => cliccaDentro(d, perId("sync-conflict"), etichetta, perId(`sync-side-${lato}`), nome);
const escludi = (d, etichetta, nome) => cliccaDentro(d, perId("sync-row"), etichetta, perId("sync-exclude"), nome);
const applicabile = (d) => ripetiSeRidisegnato(async () => (await elemento(d, "sync-apply")).isEnabled());

describe("synchronisation through a hub", { timeout: 240_000 }, () => {
  let r;
  let progetto;
  let ferma;
  let hub;
  let configB;
  let fileB;
  before(async () => {
    ({ r, progetto, ferma } = await avviaSuProgetto("S100", [
      crea("hazard_category", { name: "Alpha" }),
      crea("hazard_category", { name: "Beta" }),
      crea("hazard_category", { name: "Delta" }),
    ]));
    hub = path.join(progetto.cartella, "hub");
    configB = path.join(progetto.cartella, "config-b");
  });
  after(async () => ferma?.());

  test("publishing is refused with the unsaved count, then for a link at the hub's lock file, then publishes into the chosen folder", async () => {
    const d = r.driver;
    await clicca(d, "nav-sync");
    await attendiTesto(d, "sync-status-connected", "Not connected");
    await attendiTesto(d, "sync-status-unsaved", /^\d+ unsaved changes?: save a version first$/);
    r.scriviDialoghi({ open: [hub, hub, hub] });
    await clicca(d, "sync-publish");
    await attendiTesto(d, "toast-error", /^There (?:is|are) \d+ unsaved changes?: save a version first\.$/);
    await salvaVersione(d, "Start");
    await attendiTesto(d, "sync-status-unsaved", "0");

    // Someone else's link at the hub's lock file: the refusal names that file as a file of the hub, not as its
    // master copy, wholly in the window's language, and nothing is written through the link.
    const mio = path.join(progetto.cartella, "mine.txt");
    fs.writeFileSync(mio, "mine");
    fs.mkdirSync(hub);
    fs.symlinkSync(mio, path.join(hub, "hub.lock"));
    await scegli(d, "language-select", "it");
    await mostra(d, perId("sync-publish"));
    await clicca(d, "sync-publish");
    const rifiuto = `Il file dell'hub ${path.join(hub, "hub.lock")} non è un file normale (al suo posto c'è un collegamento o un altro ` +
      "tipo di file), quindi non viene né letto né scritto. La sincronizzazione resta ferma finché la cartella dell'hub non viene " +
      "ripristinata; questo progetto non è stato modificato.";
    await d.wait(async () => (await testiTutti(d, perId("toast-error"))).includes(rifiuto), 30_000,
      "no refusal worded for the hub's lock file");
    await fotografa(d, "frontend-sync-link-it");
    await attendiTesto(d, "sync-status-connected", "Non collegato");
    assert.equal(fs.readFileSync(mio, "utf8"), "mine");
    assert.deepEqual(fs.readdirSync(hub), ["hub.lock"]);
    fs.unlinkSync(path.join(hub, "hub.lock"));
    await scegli(d, "language-select", "en");

    await clicca(d, "sync-publish");
    await attendiAvviso(d, "The project is published as a hub.");
    await attendiTesto(d, "sync-status-connected", "Connected");
    await attendiTesto(d, "sync-status-folder", hub);
    await attendiTesto(d, "sync-status-hub-revision", "0");
    await fotografa(d, "frontend-sync-stato");
  });

  test("after another workstation pushes, the pull applies each conflict as decided and leaves a row out", async () => {
    const d = r.driver;
    fileB = path.join(progetto.cartella, "b.quorvel");
    const [, , categorie] = invoca(configB, [
      { cmd: "sync_clona", args: { cartella: hub, destinazione: fileB } },
      { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
      { cmd: "entita_elenco", args: { tabella: "hazard_category" } },
    ]);
    const id = (nome) => categorie.find((c) => c.name === nome).id;
    invoca(configB, [
      { cmd: "progetto_apri", args: { percorso: fileB } },
      { cmd: "accedi", args: { uid: "admin", password: PASSWORD_ADMIN } },
      { cmd: "entita_aggiorna", args: { tabella: "hazard_category", id: id("Alpha"), dati: { name: "Alpha hub" } } },
      { cmd: "entita_aggiorna", args: { tabella: "hazard_category", id: id("Beta"), dati: { name: "Beta hub" } } },
      { cmd: "entita_aggiorna", args: { tabella: "hazard_category", id: id("Delta"), dati: { name: "Delta hub" } } },
      crea("hazard_category", { name: "Gamma hub" }),
      { cmd: "versione_salva", args: { messaggio: "Renamed on B" } },
      { cmd: "sync_push" },
    ]);

    await rinomina(d, "Alpha", "Alpha local");
    await rinomina(d, "Beta", "Beta local");
    await rinomina(d, "Delta", "Delta local");
    await salvaVersione(d, "Renamed here");
    await clicca(d, "nav-sync");
    await clicca(d, "sync-push");
    await attendiTesto(d, "toast-error", "Push rejected: the hub is at revision 1, you are at 0. Pull first, then push again.");

    await clicca(d, "sync-check");
    await elemento(d, "sync-preview");
    await attendiTesto(d, "sync-versions", /#1 Renamed on B/);
    assert.match(await conflitto(d, "Alpha"), /This workstation\s+Alpha local\s+Hub\s+Alpha hub/);
    await conflitto(d, "Beta");
    await conflitto(d, "Delta");
    assert.equal((await testiTutti(d, perId("sync-conflict"))).length, 3);
    assert.equal(await applicabile(d), false);
    await scegliLato(d, "Alpha", "mio", "keep mine");
    assert.equal(await applicabile(d), false);
    await scegliLato(d, "Beta", "loro", "take the hub's");
    // A row both sides changed is left out of the pull, and so is the new row.
    await escludi(d, "Delta hub", "leave out the row changed on both sides");
    assert.equal(await applicabile(d), true);
    const gamma = await riga(d, "Gamma hub");
    assert.match(gamma, /New/);
    assert.match(gamma, /Leave out, keep mine/);
    await attendiTesto(d, "sync-leave-out-help",
      /^Leaving a row out keeps this workstation's version of it, and the next push puts that version on the hub in place of the incoming change/);
    await escludi(d, "Gamma hub", "leave out");
    assert.equal(await applicabile(d), true);
    await fotografa(d, "frontend-sync-anteprima");
    await clicca(d, "sync-apply");
    await attendiAvviso(d,
      /^Pulled up to revision 1: \d+ rows? applied\. 2 rows kept with this workstation's version: the next push puts that version on the hub in place of the incoming one\.$/);
    await attendiTesto(d, "sync-status-known-revision", "1");
    assert.deepEqual(nomi(progetto.file), ["Alpha local", "Beta hub", "Delta local"]);

    await clicca(d, "sync-push");
    await attendiAvviso(d, /^Pushed as revision 2: /);
    await attendiTesto(d, "sync-status-hub-revision", "2");
    await clicca(d, "sync-push");
    await attendiAvviso(d, "Nothing to push: the hub already has every saved version.");
    assert.deepEqual(erroriConsole(r.programma), []);
  });

  test("the other workstation sees the rows left out as kept by the resolution, and its unsaved edit as a conflict", async () => {
    const d = r.driver;
    await clicca(d, "close-project-button");
    await elemento(d, "start-screen");
    r.aggiungiDialoghi({ open: [fileB] });
    await clicca(d, "home-open-project");
    await accedi(d, "admin", PASSWORD_ADMIN);
    // An edit on B not saved as a version, of a row that this pull changes too.
    await rinomina(d, "Alpha hub", "Alpha B");
    await clicca(d, "nav-sync");
    await clicca(d, "sync-check");
    await elemento(d, "sync-preview");
    await attendiTesto(d, "sync-versions", /#2 Renamed here[^]*#2 Sync conflict resolution/);
    await attendiTesto(d, "sync-preview-unsaved",
      "1 unsaved change here is compared as if saved, so the conflicts below include it: save a version before applying the pull.");
    assert.match(await conflitto(d, "Alpha"), /This workstation\s+Alpha B\s+Hub\s+Alpha local/);
    const [gamma, risoluzioneGamma] = await rigaERisoluzione(d, "Gamma hub");
    assert.match(gamma, /Deleted/);
    assert.match(risoluzioneGamma ?? "", /^Kept by Administrator on .+ in a conflict resolution: this reverts a change pushed before\.$/);
    // The row that both workstations changed: this one's change replaced by the other's, kept in its resolution.
    const [delta, risoluzioneDelta] = await rigaERisoluzione(d, "Delta local");
    assert.match(delta, /Delta hub\s*→\s*Delta local/);
    assert.match(risoluzioneDelta ?? "", /^Kept by Administrator on .+ in a conflict resolution: this reverts a change pushed before\.$/);
    await mostra(d, perId("sync-row"), "Delta local");
    await fotografa(d, "frontend-sync-risoluzione");
    await scegli(d, "language-select", "it");
    await attendiTesto(d, "sync-leave-out-help", /^Escludere una riga tiene la versione di questa postazione/);
    await attendiTesto(d, "sync-preview-unsaved", /^1 modifica non salvata di questa postazione è confrontata come se fosse salvata/);
    await attendiTesto(d, "sync-versions", /#2 Renamed here[^]*#2 Risoluzione dei conflitti di sincronizzazione/);
    for (const etichetta of ["Gamma hub", "Delta local"]) {
      const [, risoluzione] = await rigaERisoluzione(d, etichetta);
      assert.match(risoluzione ?? "", /^Tenuta da Administrator il .+ in una risoluzione dei conflitti/);
    }
    await mostra(d, perId("sync-row"), "Delta local");
    await fotografa(d, "frontend-sync-risoluzione-it");
    await scegli(d, "language-select", "en");
    assert.deepEqual(erroriConsole(r.programma), []);
  });

  test("the start screen clones the hub, the clone signs in and pushes", async () => {
    const d = r.driver;
    const fileC = path.join(progetto.cartella, "clone-c.quorvel");
    await clicca(d, "close-project-button");
    await elemento(d, "start-screen");
    r.aggiungiDialoghi({ open: [hub], save: [progetto.file, fileC] });
    await clicca(d, "home-clone-hub");
    await clicca(d, "clone-choose-hub");
    await attendiTesto(d, "clone-hub-path", hub);
    await clicca(d, "clone-choose-destination");
    await attendiTesto(d, "clone-destination-path", progetto.file);
    await clicca(d, "clone-submit");
    await attendiTesto(d, "clone-error", `A file already exists at ${progetto.file}.`);
    await clicca(d, "clone-choose-destination");
    await attendiTesto(d, "clone-destination-path", fileC);
    await fotografa(d, "frontend-clona");
    await clicca(d, "clone-submit");
    await attendiTesto(d, "sign-in-project-file", /clone-c\.quorvel/);
    await accedi(d, "admin", PASSWORD_ADMIN);
    await rinomina(d, "Alpha local", "Alpha C");
    await salvaVersione(d, "Renamed on the clone");
    await clicca(d, "nav-sync");
    await attendiTesto(d, "sync-status-folder", hub);
    await clicca(d, "sync-push");
    await attendiAvviso(d, /^Pushed as revision 3: 1 version, /);
    // The row this workstation left out of its pull is gone from the hub too: the hub ends as that pull left it.
    assert.deepEqual(nomi(path.join(hub, "hub.quorvel")), ["Alpha C", "Beta hub", "Delta local"]);
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
