// The page readers and steps of lib/pagina.mjs against a driver that answers as WebKitWebDriver has been seen
// to: a read of a row whose script result it could not parse is asked again, a real script error still fails,
// and a click or typing that meets an element the page redrew since it was found is done on the new one.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { By, Session, WebDriver, error } from "selenium-webdriver";
import { ATTESA, clicca, scrivi, testiTutti, testoDi, trovaConTesto } from "../lib/pagina.mjs";

/** A driver whose scripts first fail with each error of `errori`, then answer `risposta`; counts the scripts. */
function guidaFinta(errori, risposta) {
  const d = {
    script: 0,
    async executeScript() {
      const e = errori[d.script++];
      if (e) throw e;
      return risposta;
    },
    async findElements() {
      return [{}];
    },
  };
  return d;
}

const illeggibile = () => new error.WebDriverError("Could not parse script result");

describe("page reads", () => {
  test("a script result that could not be parsed is read again", async () => {
    for (const [nome, leggi, atteso] of [
      ["testoDi", (d) => testoDi(d, {}), "SIF001 High pressure"],
      ["testiTutti", (d) => testiTutti(d, By.css("td")), "SIF001 High pressure"],
    ]) {
      const d = guidaFinta([illeggibile(), illeggibile()], atteso);
      assert.equal(await leggi(d), atteso, nome);
      assert.equal(d.script, 3, nome);
    }
  });

  test("a search by text looks again instead of failing on an unparsable answer", async () => {
    const d = guidaFinta([illeggibile(), illeggibile(), illeggibile()], "SIF001");
    assert.equal(await trovaConTesto(d, By.css("tr"), "SIF001"), false);
    assert.ok(await trovaConTesto(d, By.css("tr"), "SIF001"));
  });

  test("other failures are not hidden", async () => {
    await assert.rejects(testoDi(guidaFinta([illeggibile(), illeggibile(), illeggibile()], "x"), {}), /Could not parse/);
    const d = guidaFinta([new error.WebDriverError("session deleted")], "x");
    await assert.rejects(testoDi(d, {}), /session deleted/);
    assert.equal(d.script, 1);
  });
});

/**
 * A real WebDriver over an executor standing in for WebKitWebDriver: each search finds a new element ("e1",
 * "e2", …), and every command on one of the elements named in `ridisegnati` fails as stale, as an element the
 * page redrew after it was found. Answers the driver and the log of element commands.
 */
function guidaConRidisegno(ridisegnati) {
  const CHIAVE = "element-6066-11e4-a52e-4f735466cecf";
  const registro = [];
  let trovati = 0;
  const idDi = (v) => (v && typeof v === "object" ? v[CHIAVE] : undefined);
  const esecutore = {
    async execute(c) {
      const nome = c.getName();
      const p = c.getParameters();
      if (nome === "findElements") return [{ [CHIAVE]: `e${++trovati}` }];
      const el = (typeof p.id === "string" ? p.id : idDi(p.id)) ?? (p.args ?? []).map(idDi).find(Boolean);
      registro.push(`${nome} ${el ?? ""}`.trim());
      if (ridisegnati.includes(el)) throw new error.StaleElementReferenceError(`Node with identifier '${el}' was not found`);
      if (nome === "getElementAttribute" || nome === "getElementProperty") return p.name === "value" ? "Alpha B" : null;
      return ["executeScript", "isElementDisplayed", "isElementEnabled"].includes(nome) ? true : null;
    },
  };
  return { d: new WebDriver(Promise.resolve(new Session("finta", {})), esecutore), registro };
}

describe("steps on an element the page redraws", () => {
  test("a click or typing on an element redrawn since it was found is done on the element now shown", async () => {
    for (const [nome, passo, atteso] of [
      ["clicca", (d) => clicca(d, "nav-settings"), "clickElement e2"],
      ["scrivi", (d) => scrivi(d, "field-name", "Alpha B"), "sendKeysToElement e2"],
    ]) {
      const { d, registro } = guidaConRidisegno(["e1"]);
      await passo(d);
      assert.ok(registro.includes(atteso), `${nome}: ${registro.join(", ")}`);
      assert.ok(!registro.some((r) => /^(clickElement|sendKeysToElement) e1$/.test(r)), `${nome} acted on the stale element`);
    }
  });

  test("an element that stays stale still fails once the wait is over", async () => {
    const { d } = guidaConRidisegno(Array.from({ length: 100_000 }, (_, i) => `e${i + 1}`));
    const fine = Date.now;
    let adesso = fine();
    // The clock jumps past the wait at each look, so the test does not wait for ATTESA.
    Date.now = () => (adesso += ATTESA);
    try {
      await assert.rejects(clicca(d, "nav-settings"), error.StaleElementReferenceError);
    } finally {
      Date.now = fine;
    }
  });
});
