import { test } from "node:test";
import assert from "node:assert/strict";
import { avvia, chiudi, inPagina } from "../lib/ambiente.mjs";

test("smoke", async () => {
  const r = await avvia({ programma: "QRV_BIN" });
  try {
    console.log(await r.driver.getCurrentUrl());
    console.log(await inPagina(r.driver, () => [document.title, innerWidth, innerHeight, typeof window.__QUORVEL__]));
    console.log(await inPagina(r.driver, () => window.__QUORVEL__.invoke("versione", {})));
  } finally {
    console.log(r.programma.stderr());
    await chiudi(r);
  }
});
