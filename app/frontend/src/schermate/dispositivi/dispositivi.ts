// Rules of the device screens shared by the project devices and the library editor: defaults of a new device,
// the columns a device's values make computed, the device SIL and the size text of an attached file.
import type { RigaJson } from "../../comandi/tipi";
import { numero } from "../sif/sif";

export const PREDEFINITI_DISPOSITIVO: RigaJson = { device_type: "input", arch_type: "B", route: "1H", hft: 0, test_interval: 12 };

/** A stored flag counts as set when it is 1 or true. */
export const flagAttivo = (v: unknown): boolean => v === 1 || v === true;

const SEMPRE_CALCOLATE = new Set(["lambda_d", "mtbf_hours"]);
const CALCOLATE_COMPOSITO = new Set([
  "lambda_sd", "lambda_su", "lambda_dd", "lambda_du", "sff_hft0", "arch_type", "route", "hft", "pfd_value", "pfh_value_hdm",
  "lambda_du_hdm", "sil_capable", "test_interval", "diagnostic_test_interval_hours_hdm",
]);

/** True when the core computes the column for these values, so the library form shows it read-only. */
export function colonnaCalcolata(colonna: string, valori: RigaJson): boolean {
  if (SEMPRE_CALCOLATE.has(colonna)) return true;
  if (colonna === "sff_sil") return !flagAttivo(valori.sff_sil_manual);
  return flagAttivo(valori.is_composite) && CALCOLATE_COMPOSITO.has(colonna);
}

/** The device SIL: the smaller of the claimed SIL (0 ignored) and the SIL from SFF; null when both are missing. */
export function silDelDispositivo(r: RigaJson): number | null {
  const capace = numero(r.sil_capable);
  const sff = numero(r.sff_sil);
  const valori = [capace === 0 ? null : capace, sff].filter((x): x is number => x !== null);
  return valori.length === 0 ? null : Math.min(...valori);
}

const KB = 1024;
const MB = 1024 * 1024;
const unDecimale = (x: number) => String(Math.round(x * 10) / 10);

/** A file size: bytes below 1 KB, then KB and MB with at most one decimal (1 KB = 1024 bytes). */
export function testoDimensione(byte: unknown): string {
  const n = numero(byte);
  if (n === null) return "—";
  if (n < KB) return `${n} B`;
  if (n < MB) return `${unDecimale(n / KB)} KB`;
  return `${unDecimale(n / MB)} MB`;
}

/** The title an uploaded file proposes: its name up to its last dot. */
export function titoloDaFile(nome: string): string {
  const i = nome.lastIndexOf(".");
  return i > 0 ? nome.slice(0, i) : nome;
}

/** A fraction as a percentage without the binary noise of the product (0.8765 gives 87.65, not 87.6499…). */
export const percentuale = (frazione: number): number => Number((frazione * 100).toPrecision(15));
