// Help windows opened by the front end in the real program, which starts with Italian as its stored
// language: the start screen shows Italian, its help button creates the manual's window at the viewer in
// that language, a second request reuses the window and brings it back to the main window's language, and a
// link in the manual opens the IEC guide in a window of its own. A screenshot of the viewer is kept in the
// build folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";
import { ATTESA, attendiTesto, clicca, conta, elemento, erroriConsole, fotografa, premi, scegli } from "../lib/pagina.mjs";

// Waits for exactly one window besides the known ones and answers its handle.
async function nuovaFinestra(d, note) {
  return d.wait(async () => {
    const nuove = (await d.getAllWindowHandles()).filter((h) => !note.includes(h));
    return nuove.length === 1 ? nuove[0] : false;
  }, ATTESA, "no new window appeared");
}

// The address once the page has left about:blank and replaced its language parameter.
async function attendiIndirizzo(d, atteso) {
  let ultimo;
  await d.wait(async () => (ultimo = await d.getCurrentUrl()) === atteso, ATTESA).catch(() => {
    throw new Error(`the window is at ${ultimo}, expected ${atteso}`);
  });
}

describe("help windows", { timeout: 180_000 }, () => {
  let r;
  let principale;
  let manuale;
  before(async () => {
    r = await avvia({ programma: "QRV_BIN", preferenze: { lingua: "it", libreria: null, recenti: [], tema: "light" } });
    principale = await r.driver.getWindowHandle();
  });
  after(async () => chiudi(r));

  test("the start screen's manual button opens the manual, in Italian, in a window of its own", async () => {
    const d = r.driver;
    await attendiTesto(d, "home-new-project", "Nuovo progetto");
    await attendiTesto(d, "help-manuale", "Manuale utente");
    await clicca(d, "help-manuale");
    manuale = await nuovaFinestra(d, [principale]);
    await d.switchTo().window(manuale);
    await attendiIndirizzo(d, "quorvel://localhost/index.html?doc=manuale&lang=it");
    await elemento(d, "help-article");
    await attendiTesto(d, "help-document-name", "Manuale utente");
    await d.wait(async () => (await d.getTitle()) === "Manuale utente — Quorvel", ATTESA, "the page title is not the manual's");
    assert.deepEqual(await inPagina(d, () => [window.__QUORVEL__.label, innerWidth, innerHeight]), { valore: ["manuale", 1100, 800] });
    await d.findElement(By.css('[data-testid="help-article"] h2[id="1-introduzione"]'));
  });

  test("a second request reuses the window and brings it back to the main window's language", async () => {
    const d = r.driver;
    await scegli(d, "help-language", "en");
    await attendiIndirizzo(d, "quorvel://localhost/index.html?doc=manuale&lang=en");
    await d.wait(async () => (await d.getTitle()) === "User manual — Quorvel", ATTESA, "the title did not follow the language");
    await d.findElement(By.css('[data-testid="help-article"] h2[id="1-introduction"]'));
    await attendiTesto(d, "help-document-name", "User manual");
    await fotografa(d, "frontend-manuale");

    await d.switchTo().window(principale);
    await clicca(d, "help-manuale");
    await d.switchTo().window(manuale);
    await attendiIndirizzo(d, "quorvel://localhost/index.html?doc=manuale&lang=it");
    await d.wait(async () => (await conta(d, By.css('[data-testid="help-article"] h2[id="1-introduzione"]'))) === 1,
      ATTESA, "the manual did not show its Italian text again");
    assert.deepEqual(await d.getAllWindowHandles().then((h) => h.length), 2, "a second manual window was opened");
  });

  test("a link of the manual to the IEC guide opens the guide's window", async () => {
    const d = r.driver;
    const collegamento = await d.findElement(By.css('[data-testid="help-article"] a[href="guida-iec.it.md"]'));
    await premi(d, collegamento, "the link to the IEC guide");
    const guida = await nuovaFinestra(d, [principale, manuale]);
    await d.switchTo().window(guida);
    await attendiIndirizzo(d, "quorvel://localhost/index.html?doc=guida-iec&lang=it");
    await attendiTesto(d, "help-document-name", "Guida IEC 61508 / 61511");
    assert.deepEqual(await inPagina(d, () => window.__QUORVEL__.label), { valore: "guida-iec" });
    await d.switchTo().window(principale);
    assert.deepEqual(await inPagina(d, () => window.__QUORVEL__.invoke("plugin:window|get_all_windows", {})),
      { valore: ["main", "manuale", "guida-iec"] });
  });

  test("the pages logged no error and no refusal of the content policy", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
