// What the window benchmarks share: a qrv-invoke process fed over its pipes and the median time of commands
// through it, the figure that the window's times are printed beside.
import { spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { PASSWORD_ADMIN } from "../e2e/lib/progetto.mjs";

/** The program, qrv-invoke and the artefact folder of this checkout's build, unless the environment names others. */
export function binariDellaBuild() {
  const radice = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
  process.env.QRV_BIN ??= path.join(radice, "build/app/shell/quorvel");
  process.env.QRV_INVOKE ??= path.join(radice, "build/tools/qrv-invoke");
  process.env.QRV_ARTEFATTI ??= path.join(radice, "build/bench-artefatti");
}

export const mediana = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

/** A qrv-invoke process fed over its pipes, one request at a time. */
export function processoInvoke(config) {
  const proc = spawn(process.env.QRV_INVOKE, ["--config", config], {
    env: { PATH: process.env.PATH, QRV_INITIAL_ADMIN_PASSWORD: PASSWORD_ADMIN },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const righe = createInterface({ input: proc.stdout })[Symbol.asyncIterator]();
  const chiama = async (cmd, args = {}) => {
    proc.stdin.write(JSON.stringify({ cmd, args }) + "\n");
    const { value } = await righe.next();
    return JSON.parse(value);
  };
  return { chiama, fine: () => proc.stdin.end() };
}

/** Median time of a command (or a list of commands in sequence) through qrv-invoke. */
export async function tempoComandi(inv, comandi, volte = 15) {
  const tempi = [];
  for (let i = 0; i < volte; i++) {
    const t0 = performance.now();
    for (const [cmd, args] of comandi) await inv.chiama(cmd, args);
    tempi.push(performance.now() - t0);
  }
  return mediana(tempi);
}
