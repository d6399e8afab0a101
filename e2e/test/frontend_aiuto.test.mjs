// Help windows opened by the front end in the real program, which starts with Italian as its stored
// language: the start screen shows Italian, its help button creates the manual's window at the viewer in
// that language, a second request reuses the window and brings it back to the main window's language, and a
// link in the manual opens the IEC guide in a window of its own. Both documents, in both languages, show their
// pictures, typeset their formulas and find a word; the manual's link to a section of the guide lands the
// guide's window on that heading. Screenshots of the viewer are kept in the build folder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";
import {
  ATTESA, attendiAssente, attendiTesto, clicca, conta, elemento, erroriConsole, fotografa, premi, scegli, trovaTutti,
} from "../lib/pagina.mjs";

// Waits for exactly one window besides the known ones and answers its handle.
async function nuovaFinestra(d, note) {
  return d.wait(async () => {
    const nuove = (await d.getAllWindowHandles()).filter((h) => !note.includes(h));
    return nuove.length === 1 ? nuove[0] : false;
  }, ATTESA, "no new window appeared");
}

// The address once the page has left about:blank and replaced its language parameter.
async function attendiIndirizzo(d, atteso, attesa = ATTESA) {
  let ultimo;
  await d.wait(async () => (ultimo = await d.getCurrentUrl()) === atteso, attesa).catch(() => {
    throw new Error(`the window is at ${ultimo}, expected ${atteso}`);
  });
}

// The IEC guide is typeset anew, hundreds of formulas, at each change of language: on a machine whose every core
// is busy that has taken longer than ATTESA, so its text is waited for within a longer bound.
const ATTESA_GUIDA = 4 * ATTESA;

// Waits until the article shows the text whose heading has this id (the text of the other language is gone).
async function attendiTitolo(d, id, attesa = ATTESA) {
  await d.wait(async () => (await trovaTutti(d, By.css(`[data-testid="help-article"] [id="${id}"]`))).length === 1,
    attesa, `the article shows no heading ${id}`);
}

// Brings the first image matching `css` into view (the viewer loads images lazily) and waits until it is decoded.
async function attendiImmagine(d, css) {
  await d.wait(async () => (await inPagina(d, (sel) => {
    const img = document.querySelector(`[data-testid="help-article"] ${sel}`);
    if (!img) return false;
    img.scrollIntoView({ block: "center" });
    return img.complete && img.naturalWidth > 0;
  }, css)).valore === true, ATTESA, `the image ${css} did not load`);
}

// The open document in one language: its text shown, its images loaded, its formulas typeset by KaTeX with none
// marked as an error, and a search.
async function mostraDocumento(d, { lingua, capitolo, immagini, formuleMinime, parola, attesa }) {
  await scegli(d, "help-language", lingua);
  await attendiTitolo(d, capitolo, attesa);
  for (const css of immagini) await attendiImmagine(d, css);
  const [tipografate, errori] = (await inPagina(d, () => {
    const a = document.querySelector('[data-testid="help-article"]');
    return [a.querySelectorAll(".katex").length, a.querySelectorAll(".katex-error").length];
  })).valore;
  assert.ok(tipografate >= formuleMinime, `${lingua}: only ${tipografate} formulas were typeset`);
  assert.equal(errori, 0, `${lingua}: formulas marked as errors`);
  await cerca(d, parola);
}

// Ctrl+F, a word and Enter in the viewer: the second match becomes the current one and is shown in the scroll area;
// Esc clears the field and the marks.
async function cerca(d, parola) {
  await inPagina(d, () => document.activeElement?.blur());
  await d.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).perform();
  await d.wait(async () => (await inPagina(d, () => document.activeElement?.dataset.testid)).valore === "help-search",
    ATTESA, "Ctrl+F did not bring the search field into focus");
  await d.actions().sendKeys(parola).perform();
  // The field searches a moment after the last key: the count is read once the marks hold the whole word.
  let quanti;
  await d.wait(async () => {
    const [posizione, segno] = (await inPagina(d, () => [
      document.querySelector('[data-testid="help-search-position"]')?.innerText.trim(),
      document.querySelector('[data-testid="help-article"] mark.doc-trovato-corrente')?.textContent.toLowerCase(),
    ])).valore;
    quanti = /^1 (?:of|di) (\d+)$/.exec(posizione ?? "")?.[1];
    return quanti !== undefined && segno === parola.toLowerCase();
  }, ATTESA, `the search for "${parola}" did not show its first match`);
  quanti = Number(quanti);
  assert.ok(quanti >= 2, `"${parola}" is found ${quanti} times`);
  await d.actions().sendKeys(Key.ENTER).perform();
  await attendiTesto(d, "help-search-position", new RegExp(`^2 (of|di) ${quanti}$`));
  await d.wait(async () => (await inPagina(d, (p) => {
    const m = [...document.querySelectorAll('[data-testid="help-article"] mark.doc-trovato-corrente')];
    const area = document.querySelector(".scorrimento-aiuto").getBoundingClientRect();
    if (m.length !== 1 || m[0].textContent.toLowerCase() !== p) return false;
    const r = m[0].getBoundingClientRect();
    return r.top >= area.top && r.bottom <= area.bottom;
  }, parola.toLowerCase())).valore === true, ATTESA, `the current match of "${parola}" is not shown`);
  await d.actions().sendKeys(Key.ESCAPE).perform();
  await attendiAssente(d, "help-search-position");
  assert.equal(await (await elemento(d, "help-search")).getAttribute("value"), "");
  await d.wait(async () => (await conta(d, By.css('[data-testid="help-article"] mark'))) === 0,
    ATTESA, "the marks of the search stayed");
}

// Waits until the heading with this id stands at the top of the viewer's scroll area.
async function attendiInCima(d, id) {
  let distanza;
  await d.wait(async () => {
    distanza = (await inPagina(d, (i) => {
      const h = document.getElementById(i);
      const area = document.querySelector(".scorrimento-aiuto");
      return h && area ? h.getBoundingClientRect().top - area.getBoundingClientRect().top : null;
    }, id)).valore;
    return distanza !== null && Math.abs(distanza) < 2;
  }, ATTESA).catch(() => {
    throw new Error(`the heading ${id} is ${distanza} px from the top of the viewer`);
  });
}

describe("help windows", { timeout: 560_000 }, () => {
  let r;
  let principale;
  let manuale;
  let guida;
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
    guida = await nuovaFinestra(d, [principale, manuale]);
    await d.switchTo().window(guida);
    await attendiIndirizzo(d, "quorvel://localhost/index.html?doc=guida-iec&lang=it");
    await attendiTesto(d, "help-document-name", "Guida IEC 61508 / 61511");
    assert.deepEqual(await inPagina(d, () => window.__QUORVEL__.label), { valore: "guida-iec" });
    await d.switchTo().window(principale);
    assert.deepEqual(await inPagina(d, () => window.__QUORVEL__.invoke("plugin:window|get_all_windows", {})),
      { valore: ["main", "manuale", "guida-iec"] });
  });

  test("the manual, in both languages, shows the product logo, typesets its formulas and finds a word", async () => {
    const d = r.driver;
    await d.switchTo().window(manuale);
    const loghi = ['img[src*="/logo-quorvel"]', 'img[src*="/logo-Dalvenco"]'];
    for (const [lingua, capitolo, parola] of [["it", "1-introduzione", "progetto"], ["en", "1-introduction", "project"]]) {
      await mostraDocumento(d, { lingua, capitolo, immagini: loghi, formuleMinime: 1, parola });
      if (lingua === "it") {
        await attendiImmagine(d, 'img[src*="/logo-quorvel"]');
        await fotografa(d, "frontend-manuale-figura");
      }
    }
  });

  test("the IEC guide, in both languages, shows its diagrams, typesets its formulas and finds a word", async () => {
    const d = r.driver;
    await d.switchTo().window(guida);
    for (const [lingua, capitolo, parola] of [["it", "1-introduzione", "dente di sega"], ["en", "1-introduction", "sawtooth"]]) {
      const immagini = [`struttura-sif.${lingua}`, "architetture-moon", `pfd-dente-sega.${lingua}`].map((n) => `img[src*="/${n}"]`);
      await mostraDocumento(d, { lingua, capitolo, immagini, formuleMinime: 100, parola, attesa: ATTESA_GUIDA });
    }
    await attendiImmagine(d, 'img[src*="/pfd-dente-sega.en"]');
    await fotografa(d, "frontend-guida-figura");
    // The formula of the imperfect proof test (the first fraction after the heading of 9.9), in the middle of the window.
    const formula = await inPagina(d, () => {
      const h = document.querySelector('[data-testid="help-article"] [id^="99-"]');
      const f = h && [...document.querySelectorAll('[data-testid="help-article"] .katex')].find((k) =>
        h.compareDocumentPosition(k) & Node.DOCUMENT_POSITION_FOLLOWING && k.querySelector("annotation")?.textContent.includes("\\frac"));
      f?.scrollIntoView({ block: "center" });
      return f ? f.querySelector("annotation").textContent : null;
    });
    assert.match(formula.valore ?? "", /PTC.*T_1.*\(1 - PTC\).*T_M/);
    await fotografa(d, "frontend-guida-formula");
  });

  test("the manual's link to the spurious trip rate lands the guide on that heading, in both languages", async () => {
    const d = r.driver;
    for (const [lingua, ancora, capitolo] of [
      ["en", "913-spurious-trip-rate", "1-introduction"],
      ["it", "913-frequenza-di-intervento-spurio", "1-introduzione"],
    ]) {
      await d.switchTo().window(guida);
      await inPagina(d, () => document.querySelector(".scorrimento-aiuto").scrollTo({ top: 0 }));
      await d.switchTo().window(manuale);
      await scegli(d, "help-language", lingua);
      await attendiTitolo(d, capitolo);
      const collegamento = await d.findElement(By.css(`[data-testid="help-article"] a[href="guida-iec.${lingua}.md#${ancora}"]`));
      await premi(d, collegamento, `the link to ${ancora}`);
      await d.switchTo().window(guida);
      // The guide first shows the text of the link's language, then goes to the heading. It goes there (and
      // writes the heading into its address) once the new text is laid out, which on a machine whose every core
      // is busy comes long after the heading is in the page: that wait has the guide's longer bound too.
      await attendiTitolo(d, ancora, ATTESA_GUIDA);
      await attendiIndirizzo(d, `quorvel://localhost/index.html?doc=guida-iec&lang=${lingua}#${ancora}`, ATTESA_GUIDA);
      await attendiInCima(d, ancora);
      // Text above the heading that grows late, as an image or a formula still loading does, leaves it at the top.
      await inPagina(d, () => {
        document.querySelector('[data-testid="help-article"] > *').style.paddingTop = "400px";
      });
      await attendiInCima(d, ancora);
    }
    assert.equal((await d.getAllWindowHandles()).length, 3, "the link opened another window");
  });

  test("the pages logged no error and no refusal of the content policy", () => {
    assert.deepEqual(erroriConsole(r.programma), []);
  });
});
