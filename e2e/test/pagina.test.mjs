// The page readers of lib/pagina.mjs against a driver that answers as WebKitWebDriver has been seen to: a
// read of a row whose script result it could not parse is asked again, and a real script error still fails.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { By, error } from "selenium-webdriver";
import { testiTutti, testoDi, trovaConTesto } from "../lib/pagina.mjs";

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
