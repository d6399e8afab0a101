// Start-up failures: without a display the program cannot build its windows; it says so and ends with
// status 101 instead of hanging or crashing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { binario } from "../lib/ambiente.mjs";

test("without a display the program ends with status 101 and its message", { timeout: 60_000 }, () => {
  const cartella = fs.mkdtempSync(path.join(os.tmpdir(), "qrv-avvio-"));
  try {
    const esito = spawnSync(binario("QRV_BIN"), [], {
      env: { PATH: process.env.PATH, HOME: cartella, QRV_CONFIG_DIR: cartella },
      encoding: "utf8",
      timeout: 30000,
    });
    assert.equal(esito.status, 101, esito.stderr);
    assert.match(esito.stderr, /^error while running Quorvel: \S/m);
  } finally {
    fs.rmSync(cartella, { recursive: true, force: true });
  }
});
