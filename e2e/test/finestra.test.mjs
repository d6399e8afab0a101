// The real program end to end: the main window opens at its size showing the embedded front end, the
// page policy and the invoke key hold, navigation away from the program is refused, and closing the main
// window ends the program with status 0. A screenshot of the window is kept in the build folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { once } from "node:events";
import path from "node:path";
import { By } from "selenium-webdriver";
import { ARTEFATTI, avvia, chiudi, inPagina } from "../lib/ambiente.mjs";

describe("main window", { timeout: 120_000 }, () => {
  let r;
  before(async () => {
    r = await avvia({
      programma: "QRV_BIN",
      preferenze: { lingua: "en", libreria: null, recenti: [], tema: "dark" },
    });
  });
  after(async () => chiudi(r));

  test("opens at 1280 x 800 on the embedded front end", async () => {
    const d = r.driver;
    assert.equal(await d.getCurrentUrl(), "quorvel://localhost/index.html");
    // Wait until the page shows text, then for two frames more, so the screenshot shows what a person sees.
    const visibile = await inPagina(d, async () => {
      for (let i = 0; i < 100 && !(document.querySelector("#root")?.innerText.trim()); i++)
        await new Promise((x) => setTimeout(x, 100));
      await document.fonts.ready;
      await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
      return document.querySelector("#root")?.innerText.trim().length > 0;
    });
    assert.deepEqual(visibile, { valore: true }, "the front end shows no text");
    const stato = await inPagina(d, () => ({
      titolo: document.title,
      larghezza: innerWidth,
      altezza: innerHeight,
      contenuto: document.querySelector("#root")?.childElementCount ?? 0,
      ponte: typeof window.__QUORVEL__?.invoke,
      etichetta: window.__QUORVEL__?.label,
    }));
    assert.deepEqual(stato.valore, { titolo: "Quorvel", larghezza: 1280, altezza: 800, contenuto: stato.valore.contenuto, ponte: "function", etichetta: "main" });
    assert.ok(stato.valore.contenuto > 0, "the front end rendered nothing into #root");
    fs.mkdirSync(ARTEFATTI, { recursive: true });
    fs.writeFileSync(path.join(ARTEFATTI, "finestra-principale.png"), Buffer.from(await d.takeScreenshot(), "base64"));
  });

  test("the window cannot be made smaller than 960 x 600", async () => {
    const d = r.driver;
    await d.manage().window().setRect({ width: 500, height: 400 });
    let dimensioni;
    for (let i = 0; i < 30; i++) {
      dimensioni = (await inPagina(d, () => [innerWidth, innerHeight])).valore;
      if (dimensioni[0] < 1280) break;
      await new Promise((x) => setTimeout(x, 100));
    }
    assert.deepEqual(dimensioni, [960, 600]);
    await d.manage().window().setRect({ width: 1280, height: 800 });
  });

  test("pages carry the policy: inline scripts do not run", async () => {
    const d = r.driver;
    const esito = await inPagina(d, async () => {
      const s = document.createElement("script");
      s.textContent = "window.__inline = true;";
      document.head.appendChild(s);
      const risposta = await fetch("/index.html");
      return { inline: window.__inline === true, politica: risposta.headers.get("Content-Security-Policy") };
    });
    assert.equal(esito.valore.inline, false);
    assert.match(esito.valore.politica, /(^|; )script-src 'self'( |;)/);
    assert.match(esito.valore.politica, /(^|; )default-src 'self'(;|$)/);
  });

  test("the core answers through the bridge: JSON, error values and plain refusal texts", async () => {
    const d = r.driver;
    const invoca = (nome, argomenti) => inPagina(d, (n, a) => window.__QUORVEL__.invoke(n, a), nome, argomenti);
    assert.deepEqual(await invoca("versione", {}), { valore: "0.1.0" });
    // The state was prepared from QRV_CONFIG_DIR: the preferences file written there is the one in force.
    const preferenze = await invoca("preferenze", {});
    assert.equal(preferenze.valore.tema, "dark");
    const percorso = path.join(r.cartella, "manca.quorvel");
    assert.deepEqual(await invoca("progetto_apri", { percorso }),
      { rifiuto: { key: "project.file_not_found", params: { path: percorso } } });
    const senzaArgomento = await invoca("progetto_apri", {});
    assert.equal(typeof senzaArgomento.rifiuto, "string");
    assert.match(senzaArgomento.rifiuto, /percorso/);
  });

  test("requests without the invoke key are refused; unknown commands answer a plain text", async () => {
    const d = r.driver;
    const senza = await inPagina(d, async () => {
      const risposta = await fetch("/__qrv/invoca/preferenze", { method: "POST", body: "{}" });
      return [risposta.status, await risposta.text()];
    });
    assert.deepEqual(senza.valore, [403, "request refused: invalid invoke key"]);
    assert.deepEqual(await inPagina(d, () => window.__QUORVEL__.invoke("comando_inesistente", {})),
      { rifiuto: "Command comando_inesistente not found" });
  });

  test("navigation to a foreign address is refused; new-window links go to the desktop", async () => {
    const d = r.driver;
    let richieste = 0;
    const server = http.createServer((q, s) => {
      richieste++;
      s.end("<title>foreign</title>");
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    const estraneo = `http://127.0.0.1:${server.address().port}/`;
    try {
      await inPagina(d, (u) => {
        for (const [id, href, target] of [["stessa", u + "stessa", ""], ["nuova", u + "nuova", "_blank"], ["file", "file:///etc/passwd", "_blank"]]) {
          const a = document.createElement("a");
          Object.assign(a, { id, href, target, textContent: id });
          a.style.display = "block";
          document.body.prepend(a);
        }
      }, estraneo);
      for (const id of ["nuova", "file", "stessa"]) await d.findElement(By.id(id)).click();
      await inPagina(d, (u) => { location.href = u + "script"; }, estraneo);
      await new Promise((x) => setTimeout(x, 1500));
      assert.equal(await d.getCurrentUrl(), "quorvel://localhost/index.html");
      assert.equal((await d.getAllWindowHandles()).length, 1);
      assert.equal(richieste, 0);
      const log = r.programma.stderr();
      assert.match(log, new RegExp(`navigation to ${estraneo}stessa refused`));
      assert.match(log, new RegExp(`navigation to ${estraneo}script refused`));
      // In automation mode the opener reports the address instead of starting a browser.
      assert.match(log, new RegExp(`not opening ${estraneo}nuova`));
      assert.doesNotMatch(log, /not opening file:/);
    } finally {
      server.close();
    }
  });

  test("closing the main window ends the program with status 0", async () => {
    await r.driver.close();
    const fine = await Promise.race([r.programma.uscita, new Promise((x) => setTimeout(() => x("tempo"), 10000))]);
    assert.deepEqual(fine, { code: 0, signal: null });
  });
});
