// Helpers for driving the front end's screens by their data-testid selectors: every step waits for what it
// needs (an element shown, enabled, with a text) up to a generous limit, so a loaded machine slows the tests
// down without making them fail, and no step sleeps for a fixed time.
import fs from "node:fs";
import path from "node:path";
import { By, Key, error, until } from "selenium-webdriver";
import { ARTEFATTI, inPagina } from "./ambiente.mjs";

// Long enough for a busy machine; a real fault still ends the wait with a message naming the element.
export const ATTESA = 30_000;

export const perId = (id) => By.css(`[data-testid="${id}"]`);

/** The visible element with this test id (the first one when several carry it). */
export async function elemento(driver, id, attesa = ATTESA) {
  // An element redrawn while it is being shown is found again.
  return ripetiSeRidisegnato(async () => {
    const el = await driver.wait(until.elementLocated(perId(id)), attesa, `element ${id} did not appear`);
    await driver.wait(until.elementIsVisible(el), attesa, `element ${id} did not become visible`);
    return el;
  });
}

/** Waits until no element carries this test id. */
export async function attendiAssente(driver, id, attesa = ATTESA) {
  await driver.wait(async () => (await conta(driver, perId(id))) === 0, attesa, `element ${id} did not go away`);
}

/**
 * Clicks an element once it is enabled, brought to the middle of its scroll box; while something lies over it
 * (a passing toast) the click is tried again.
 */
export async function premi(driver, el, nome = "element") {
  await driver.wait(until.elementIsEnabled(el), ATTESA, `${nome} stayed disabled`);
  // A control at the edge of a panel that scrolls on its own may sit under a toast or a scroll bar.
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", el);
  await driver.wait(async () => {
    try {
      await el.click();
      return true;
    } catch (e) {
      if (e instanceof error.ElementClickInterceptedError) return false;
      throw e;
    }
  }, ATTESA, `${nome} stayed covered`);
}

/**
 * Runs `passo` (which finds its element itself) again while it meets an element that the page redrew between
 * finding it and acting on it: a stale element takes no click and no key, so the step is simply done again on
 * the element now shown. Bounded by ATTESA.
 */
export async function ripetiSeRidisegnato(passo) {
  const fine = Date.now() + ATTESA;
  for (;;) {
    try {
      return await passo();
    } catch (e) {
      if (!(e instanceof error.StaleElementReferenceError) || Date.now() > fine) throw e;
    }
  }
}

export async function clicca(driver, id) {
  await ripetiSeRidisegnato(async () => premi(driver, await elemento(driver, id), id));
}

/** Ticks or unticks a checkbox and waits until it shows that state. */
export async function spunta(driver, id, spuntata) {
  await ripetiSeRidisegnato(async () => {
    const el = await elemento(driver, id);
    if ((await el.isSelected()) !== spuntata) await el.click();
  });
  await driver.wait(async () => (await finoAStabile(async () => (await driver.findElement(perId(id))).isSelected())) === spuntata,
    ATTESA, `checkbox ${id} is not ${spuntata ? "ticked" : "unticked"}`);
}

/** Replaces the field's text as a user would: select everything, delete, type. */
export async function scrivi(driver, id, testo) {
  await ripetiSeRidisegnato(async () => {
    const el = await elemento(driver, id);
    await premi(driver, el, id);
    await el.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    if (testo !== "") await el.sendKeys(testo);
    await driver.wait(async () => (await el.getAttribute("value")) === testo, ATTESA, `field ${id} does not hold what was typed`);
  });
}

export async function valore(driver, id) {
  return (await elemento(driver, id)).getAttribute("value");
}

/**
 * The element's rendered text. WebKitWebDriver's own text command answers "" for boxes that clip their
 * overflow (our truncated labels), so the page's innerText is read instead.
 */
export async function testoDi(driver, el) {
  return letturaRipetuta(() => driver.executeScript("return arguments[0].innerText.trim();", el));
}

/**
 * WebKitWebDriver has answered a read of a list row, run just after the screen changed under a loaded
 * machine, with "Could not parse script result" (an unknown error) in place of the row's text. Nothing on the
 * page was wrong, so such an answer is taken as no answer: a read that changes nothing is asked again.
 */
function rispostaIlleggibile(e) {
  return e instanceof error.WebDriverError && e.message.includes("Could not parse script result");
}

/** A script that only reads the page, asked again (at most three times in all) while its answer is unparsable. */
async function letturaRipetuta(lettura) {
  for (let prova = 1; ; prova++) {
    try {
      return await lettura();
    } catch (e) {
      if (!rispostaIlleggibile(e) || prova === 3) throw e;
    }
  }
}

export async function testo(driver, id) {
  return testoDi(driver, await elemento(driver, id));
}

/**
 * A read of an element that the page may redraw meanwhile: an element gone since it was found answers
 * undefined (read again later). WebKitWebDriver reports such an element as stale, as missing, or as a script
 * error of the read run on a detached node, depending on when it went; a script result it could not parse
 * is also read again.
 */
async function finoAStabile(lettura) {
  try {
    return await lettura();
  } catch (e) {
    if (
      e instanceof error.StaleElementReferenceError ||
      e instanceof error.NoSuchElementError ||
      e instanceof error.JavascriptError ||
      rispostaIlleggibile(e)
    ) {
      return undefined;
    }
    throw e;
  }
}

/** The elements that `by` finds, none while the page redraws the ones it found (look again at the next try). */
export async function trovaTutti(driver, by) {
  return (await finoAStabile(() => driver.findElements(by))) ?? [];
}

/**
 * How many elements `by` finds; undefined while the page redraws them, so a wait for a count (none included)
 * looks again instead of taking a redraw for the answer.
 */
export async function conta(driver, by) {
  return finoAStabile(async () => (await driver.findElements(by)).length);
}

/**
 * What `lettura` (a script body reading the element `e`) gives for every element that the CSS selector `by`
 * finds, in document order. One script finds and reads them, so a list the page redraws meanwhile cannot leave
 * a stale element behind.
 */
async function leggiTutti(driver, by, lettura, ...argomenti) {
  if (by.using !== "css selector") throw new Error(`a CSS selector is needed, not ${by.using}`);
  return letturaRipetuta(() => driver.executeScript(
    `const [css, ...a] = arguments; return [...document.querySelectorAll(css)].map((e) => ${lettura});`, by.value, ...argomenti));
}

/** The rendered texts of every element that the CSS selector `by` finds, in document order. */
export function testiTutti(driver, by) {
  return leggiTutti(driver, by, "e.innerText.trim()");
}

/** The attribute `nome` of every element that the CSS selector `by` finds, in document order. */
export function attributiTutti(driver, by, nome) {
  return leggiTutti(driver, by, "e.getAttribute(a[0])", nome);
}

/**
 * The first element that `by` finds whose text contains `prova` (a string) or matches it (a RegExp); false
 * while there is none, and an element the page redraws while it is read is looked at again at the next try.
 */
export async function trovaConTesto(driver, by, prova) {
  for (const el of await trovaTutti(driver, by)) {
    const t = await finoAStabile(() => testoDi(driver, el));
    if (t !== undefined && (prova instanceof RegExp ? prova.test(t) : t.includes(prova))) return el;
  }
  return false;
}

/** An attribute of the element with this test id; undefined while it is missing or being redrawn. */
export async function attributo(driver, id, nome) {
  return finoAStabile(async () => (await driver.findElement(perId(id))).getAttribute(nome));
}

/** Whether the element with this test id is enabled; undefined while it is missing or being redrawn. */
export async function abilitato(driver, id) {
  return finoAStabile(async () => (await driver.findElement(perId(id))).isEnabled());
}

/** Waits until the element's text satisfies `prova` (a string for equality, or a RegExp); answers the text. */
export async function attendiTesto(driver, id, prova, attesa = ATTESA) {
  let ultimo;
  const corrisponde = (t) => (prova instanceof RegExp ? prova.test(t) : t === prova);
  try {
    await driver.wait(async () => {
      // Finding can meet an element the page removes meanwhile, as reading can: look again.
      const trovati = (await finoAStabile(() => driver.findElements(perId(id)))) ?? [];
      if (trovati.length === 0) return false;
      ultimo = await finoAStabile(() => testoDi(driver, trovati[0]));
      return ultimo !== undefined && corrisponde(ultimo);
    }, attesa);
  } catch (e) {
    throw new Error(`element ${id} shows ${JSON.stringify(ultimo)}, expected ${prova} (${e.name}: ${e.message})`);
  }
  return ultimo;
}

/** Chooses an option of a <select> by its value and waits until the select shows it. */
export async function scegli(driver, id, valoreOpzione) {
  await ripetiSeRidisegnato(async () => {
    const select = await elemento(driver, id);
    await select.findElement(By.css(`option[value="${valoreOpzione}"]`)).click();
  });
  // The page may draw the select anew once it has taken the choice: it is found again at each look.
  await driver.wait(async () => (await attributo(driver, id, "value")) === valoreOpzione, ATTESA,
    `select ${id} did not take ${valoreOpzione}`);
}

/**
 * Keeps a screenshot of the window in the artefact folder once the page has its fonts and has painted two
 * more frames, so the picture shows what a person sees.
 */
export async function fotografa(driver, nome) {
  await inPagina(driver, async () => {
    await document.fonts.ready;
    await new Promise((x) => requestAnimationFrame(() => requestAnimationFrame(x)));
  });
  fs.mkdirSync(ARTEFATTI, { recursive: true });
  const file = path.join(ARTEFATTI, `${nome}.png`);
  fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  return file;
}

/** Lines of the page consoles (written to the program's output in automation mode) that report an error. */
export function erroriConsole(programma) {
  return programma
    .stderr()
    .split("\n")
    .filter((riga) => /CONSOLE (\w+ )?ERROR/.test(riga));
}

/** Waits until one of the shown "ok" toasts satisfies `prova` (a string or a RegExp); answers its text. */
export async function attendiAvviso(driver, prova, attesa = ATTESA) {
  const corrisponde = (t) => (prova instanceof RegExp ? prova.test(t) : t === prova);
  let visti = [];
  try {
    return await driver.wait(async () => {
      // One script reads every toast at once: a toast lives a few seconds, and on a loaded machine one round
      // trip per element could outlast it.
      visti =
        (await finoAStabile(() =>
          driver.executeScript(
            `return [...document.querySelectorAll('[data-testid="toast-ok"]')].map((el) => el.innerText.trim());`,
          ),
        )) ?? [];
      return visti.find(corrisponde);
    }, attesa);
  } catch (e) {
    throw new Error(`no toast ${prova}; shown: ${JSON.stringify(visti)} (${e.name}: ${e.message})`);
  }
}

/**
 * Runs `azione` and waits for an "ok" toast satisfying `prova`, counting every toast shown since just before the
 * action: on a loaded machine a toast (3.5 s) can come and go between two looks of attendiAvviso.
 */
export async function attendiAvvisoDopo(driver, azione, prova, attesa = ATTESA) {
  await driver.executeScript(`
    const visti = (window.__avvisiVisti = []);
    const leggi = () => document.querySelectorAll('[data-testid="toast-ok"] .testo').forEach((e) => {
      if (!visti.includes(e.textContent)) visti.push(e.textContent);
    });
    window.__osservaAvvisi?.disconnect();
    window.__osservaAvvisi = new MutationObserver(leggi);
    window.__osservaAvvisi.observe(document.body, { childList: true, subtree: true, characterData: true });`);
  await azione();
  const corrisponde = (t) => (prova instanceof RegExp ? prova.test(t) : t === prova);
  let visti = [];
  try {
    return await driver.wait(async () => {
      visti = (await driver.executeScript("return window.__avvisiVisti")) ?? [];
      return visti.find(corrisponde);
    }, attesa);
  } catch (e) {
    throw new Error(`no toast ${prova}; seen: ${JSON.stringify(visti)} (${e.name}: ${e.message})`);
  } finally {
    await driver.executeScript("window.__osservaAvvisi?.disconnect()");
  }
}

/**
 * Clicks `dentro` (a locator) inside the first element that `by` finds whose text contains or matches `prova`,
 * once there is one; both are found again when the page redraws them between finding and clicking.
 */
export async function cliccaDentro(driver, by, prova, dentro, nome) {
  await ripetiSeRidisegnato(async () => {
    const el = await driver.wait(() => trovaConTesto(driver, by, prova), ATTESA, `no element ${by.value} with ${prova}`);
    await premi(driver, await el.findElement(dentro), nome);
  });
}

/** Clicks the row of the list of `tabella` whose text contains `testoRiga`. */
export async function cliccaRiga(driver, tabella, testoRiga) {
  const css = By.css(`[data-testid="entity-list-${tabella}"] [data-testid="entity-row"]`);
  // WebKitWebDriver refuses clicks on a table row itself; its first cell takes them.
  await cliccaDentro(driver, css, testoRiga, By.css("td"), `row ${testoRiga}`);
}

/**
 * Waits for the first element `e` that the CSS selector `by` finds whose text contains `prova` (a string) or
 * matches it (a RegExp), and answers what `lettura` gives: a script expression over `e`, in which `testo(x)` is
 * the rendered text of the element x (null when x is null) and `dentro(id)` the descendant of `e` with that test
 * id; by default the element's own text. One script finds and reads, so a list that the page redraws meanwhile
 * leaves no stale element behind; `mostra` also brings the element to the middle of its scroll box.
 */
export async function leggiConTesto(driver, by, prova, { lettura = "testo(e)", mostra = false, attesa = ATTESA } = {}) {
  if (by.using !== "css selector") throw new Error(`a CSS selector is needed, not ${by.using}`);
  const re = prova instanceof RegExp;
  const risposta = await driver.wait(() => letturaRipetuta(() => driver.executeScript(`
    const [css, fonte, flag, re, mostra] = arguments;
    const testo = (x) => x ? x.innerText.trim() : null;
    const prova = re ? new RegExp(fonte, flag) : null;
    const e = [...document.querySelectorAll(css)].find((x) => prova ? prova.test(testo(x)) : testo(x).includes(fonte));
    if (!e) return false;
    const dentro = (id) => e.querySelector('[data-testid="' + id + '"]');
    if (mostra) e.scrollIntoView({ block: "center" });
    return { letto: ${lettura} };`,
  by.value, re ? prova.source : prova, re ? prova.flags : "", re, mostra)), attesa, `no element ${by.value} with ${prova}`);
  return risposta.letto;
}

