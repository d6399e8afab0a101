// The command bridge end to end, through the probe (the real shell with a fixed test router): every kind
// of reply as the front end receives it, refusal of requests without the invoke key, scripted dialogs,
// help windows with their grants and events, and the program's end when the main window closes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";

const invoca = (driver, nome, argomenti) =>
  inPagina(driver, (n, a) => window.__QUORVEL__.invoke(n, a), nome, argomenti);

async function attendiFinestre(driver, numero) {
  for (let i = 0; i < 50; i++) {
    const h = await driver.getAllWindowHandles();
    if (h.length === numero) return h;
    await new Promise((r) => setTimeout(r, 100));
  }
  return driver.getAllWindowHandles();
}

describe("command bridge", { timeout: 120_000 }, () => {
  let r;
  before(async () => {
    r = await avvia({
      programma: "QRV_SONDA",
      dialoghi: { open: ["/tmp/progetto.quorvel", null], save: ["/tmp/rapporto.pdf"], confirm: [true, false] },
    });
  });
  after(async () => chiudi(r));

  test("the page loads its module scripts, style sheet and module worker from the program", async () => {
    const esito = await inPagina(r.driver, async () => {
      for (let i = 0; i < 50 && !window.__moduloCaricato; i++) await new Promise((x) => setTimeout(x, 100));
      const doppio = await new Promise((risolvi) => {
        const w = new Worker("/assets/pdf.worker-Zz99yy00.mjs", { type: "module" });
        w.onmessage = (e) => risolvi(e.data);
        w.onerror = () => risolvi("worker error");
        w.postMessage(21);
      });
      return [window.__moduloCaricato === true, getComputedStyle(document.body).marginTop, doppio];
    });
    assert.deepEqual(esito, { valore: [true, "0px", 42] });
  });

  test("replies arrive as JSON, bytes, error values and plain texts", async () => {
    const d = r.driver;
    const argomenti = { sifId: 7, testo: "è ✓", lista: [1.5, null, true], vuoto: {} };
    assert.deepEqual(await invoca(d, "prova_eco", argomenti), { valore: argomenti });
    assert.deepEqual(await invoca(d, "prova_eco", undefined), { valore: {} });
    assert.deepEqual(await invoca(d, "prova_nulla", {}), { valore: null });
    // A long reply travels compressed and is inflated by the page before it is parsed.
    const lungo = { testo: "è ✓ ".repeat(20_000), righe: Array.from({ length: 3000 }, (_, i) => ({ id: i, x: i / 7 })) };
    assert.deepEqual(await invoca(d, "prova_eco", lungo), { valore: lungo });
    const byte = await inPagina(d, async () => {
      const b = await window.__QUORVEL__.invoke("prova_byte", {});
      return { buffer: b instanceof ArrayBuffer, valori: Array.from(new Uint8Array(b)) };
    });
    assert.equal(byte.valore.buffer, true);
    assert.deepEqual(byte.valore.valori, Array.from({ length: 256 }, (_, i) => i));
    assert.deepEqual(await invoca(d, "prova_errore", {}), { rifiuto: { key: "db.unique", params: { detail: "code" } } });
    assert.deepEqual(await invoca(d, "prova_testo", {}), { rifiuto: "invalid args `sifId` for command prova_testo" });
    assert.deepEqual(await invoca(d, "nessun_comando", {}), { rifiuto: "Command nessun_comando not found" });
  });

  test("a request without the invoke key is refused and never dispatched", async () => {
    const d = r.driver;
    const esiti = await inPagina(d, async () => {
      const prova = async (header) => {
        const risposta = await fetch("/__qrv/invoca/prova_conta", { method: "POST", headers: header, body: "{}" });
        return [risposta.status, await risposta.text()];
      };
      return [await prova({}), await prova({ "Qrv-Invoke-Key": "0".repeat(64) })];
    });
    assert.deepEqual(esiti.valore, [
      [403, "request refused: invalid invoke key"],
      [403, "request refused: invalid invoke key"],
    ]);
    assert.deepEqual(await invoca(d, "prova_conteggio", {}), { valore: 0 });
    assert.deepEqual(await invoca(d, "prova_conta", {}), { valore: 1 });
  });

  test("native dialogs are answered from the script in automation mode", async () => {
    const d = r.driver;
    assert.deepEqual(await invoca(d, "plugin:dialog|open", { title: "Apri", filters: [{ name: "P", extensions: ["quorvel"] }] }),
      { valore: "/tmp/progetto.quorvel" });
    assert.deepEqual(await invoca(d, "plugin:dialog|open", {}), { valore: null });
    assert.deepEqual(await invoca(d, "plugin:dialog|save", { options: { defaultPath: "rapporto.pdf" } }), { valore: "/tmp/rapporto.pdf" });
    const conferme = await inPagina(d, async () => [await window.confirm("Sicuro?"), await window.confirm("Davvero?")]);
    assert.deepEqual(conferme, { valore: [true, false] });
    const finita = await inPagina(d, () => window.confirm("Ancora?"));
    assert.match(finita.rifiuto, /^automation: /);
    // alert does not wait and answers nothing.
    assert.deepEqual(await inPagina(d, () => typeof window.alert("ciao")), { valore: "undefined" });
    r.scriviDialoghi({ open: ["/tmp/progetto.quorvel", null, "/tmp/aggiunto.quorvel", "/tmp/hub"] });
    assert.deepEqual(await invoca(d, "plugin:dialog|open", {}), { valore: "/tmp/aggiunto.quorvel" });
    // A folder choice takes its answer from the same list; a folder is never a save target.
    assert.deepEqual(await invoca(d, "plugin:dialog|open", { directory: true, title: "Hub" }), { valore: "/tmp/hub" });
    assert.deepEqual(await invoca(d, "plugin:dialog|save", { directory: true }),
      { rifiuto: "invalid args `directory` for command plugin:dialog|save: a save names a file" });
    assert.deepEqual(await invoca(d, "plugin:dialog|open", { multiple: true }),
      { rifiuto: "invalid args `multiple` for command plugin:dialog|open: only single files can be chosen" });
  });

  test("help windows: the shell builds them, grants them little and carries their event", async () => {
    const d = r.driver;
    const principale = await d.getWindowHandle();
    assert.deepEqual(
      await invoca(d, "plugin:webview|create_webview_window", { label: "manuale", lingua: "en", ancora: "5.8 LOPA", title: "User manual — Quorvel" }),
      { valore: null });
    assert.deepEqual(await invoca(d, "plugin:webview|create_webview_window", { label: "manuale", lingua: "en" }),
      { rifiuto: "a window with label `manuale` already exists" });
    const estranea = await invoca(d, "plugin:webview|create_webview_window", { label: "https://example.org", lingua: "en" });
    assert.match(estranea.rifiuto, /help\.unknown_document/);
    assert.deepEqual(await invoca(d, "plugin:window|get_all_windows", {}), { valore: ["main", "manuale"] });
    assert.deepEqual(await invoca(d, "plugin:window|set_title", { label: "nessuna", value: "x" }), { rifiuto: "window not found" });

    const maniglie = await attendiFinestre(d, 2);
    assert.equal(maniglie.length, 2);
    const aiuto = maniglie.find((h) => h !== principale);
    await d.switchTo().window(aiuto);
    for (let i = 0; i < 50 && (await d.getCurrentUrl()) === "about:blank"; i++) await new Promise((x) => setTimeout(x, 100));
    assert.equal(await d.getCurrentUrl(), "quorvel://localhost/index.html?doc=manuale&lang=en#5.8%20LOPA");
    assert.deepEqual(await inPagina(d, () => [window.__QUORVEL__.label, innerWidth, innerHeight]), { valore: ["manuale", 1100, 800] });
    assert.deepEqual(await invoca(d, "preferenze", {}), { valore: { lingua: "en", libreria: null, recenti: [], tema: "system" } });
    assert.deepEqual(await invoca(d, "prova_eco", {}), { rifiuto: "Command prova_eco not allowed by ACL" });
    assert.deepEqual(await invoca(d, "plugin:dialog|open", {}), { rifiuto: "Command plugin:dialog|open not allowed by ACL" });
    assert.deepEqual(await inPagina(d, () => window.confirm("?")), { rifiuto: "Command plugin:dialog|message not allowed by ACL" });
    assert.deepEqual(await invoca(d, "plugin:opener|open_url", { url: "https://example.org/" }), { valore: null });
    assert.deepEqual(await invoca(d, "plugin:opener|open_url", { url: "file:///etc/passwd" }),
      { rifiuto: "Not allowed to open url file:///etc/passwd" });
    await inPagina(d, () => {
      window.__ricevuti = [];
      window.__QUORVEL__.listen("aiuto:vai", (e) => window.__ricevuti.push(e));
    });

    await d.switchTo().window(principale);
    assert.deepEqual(
      await invoca(d, "plugin:event|emit_to", { target: "manuale", event: "aiuto:vai", payload: { lingua: "it", ancora: "5.8 LOPA" } }),
      { valore: null });
    assert.deepEqual(await invoca(d, "plugin:window|unminimize", { label: "manuale" }), { valore: null });
    assert.deepEqual(await invoca(d, "plugin:window|set_focus", { label: "manuale" }), { valore: null });
    await d.switchTo().window(aiuto);
    let ricevuti;
    for (let i = 0; i < 50; i++) {
      ricevuti = (await inPagina(d, () => window.__ricevuti)).valore;
      if (ricevuti.length) break;
      await new Promise((x) => setTimeout(x, 100));
    }
    assert.deepEqual(ricevuti, [{ lingua: "it", ancora: "5.8 LOPA" }]);

    // Closing the help window leaves the program running.
    await d.close();
    await d.switchTo().window(principale);
    assert.deepEqual(await invoca(d, "plugin:window|get_all_windows", {}), { valore: ["main"] });
    assert.equal(r.programma.proc.exitCode, null);
  });

  test("closing the main window ends the program with status 0, help windows open or not", async () => {
    const d = r.driver;
    // The page's own address form is accepted only for the help page of the same document.
    for (const url of ["https://example.org/", "index.html?doc=manuale&lang=it", "file:///etc/passwd"]) {
      const rifiuto = await invoca(d, "plugin:webview|create_webview_window", { options: { label: "guida-iec", url } });
      assert.match(rifiuto.rifiuto, /only the help page of the window's document/, url);
    }
    const principale = await d.getWindowHandle();
    assert.deepEqual(
      await invoca(d, "plugin:webview|create_webview_window", { options: { label: "guida-iec", url: "index.html?doc=guida-iec&lang=it#2.1%20SIL" } }),
      { valore: null });
    const guida = (await attendiFinestre(d, 2)).find((h) => h !== principale);
    await d.switchTo().window(guida);
    for (let i = 0; i < 50 && (await d.getCurrentUrl()) === "about:blank"; i++) await new Promise((x) => setTimeout(x, 100));
    assert.equal(await d.getCurrentUrl(), "quorvel://localhost/index.html?doc=guida-iec&lang=it#2.1%20SIL");
    await d.switchTo().window(principale);
    await d.close();
    const fine = await Promise.race([r.programma.uscita, new Promise((x) => setTimeout(() => x("tempo"), 10000))]);
    assert.deepEqual(fine, { code: 0, signal: null });
  });
});
