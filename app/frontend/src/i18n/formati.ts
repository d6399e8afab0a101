// Our own formats of dates and numbers in the two languages. They do not go through the platform's locale
// data, so the webview and the tests show exactly the same texts.
import { usaLingua, type Lingua } from "./lingua";

function linguaCorrente(lingua?: Lingua): Lingua {
  return lingua ?? usaLingua.getState().lingua;
}

const due = (n: number) => String(n).padStart(2, "0");

function giorniDelMese(anno: number, mese: number): number {
  return new Date(anno, mese, 0).getDate();
}

const DATA = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATA_ORA =
  /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:?\d{2})?$/i;

function dataValida(a: number, m: number, g: number): boolean {
  return m >= 1 && m <= 12 && g >= 1 && g <= giorniDelMese(a, m);
}

/** Reads a date and time; without a zone it is local time. Null when the text is not one. */
function leggiDataOra(testo: string): Date | null {
  const r = DATA_ORA.exec(testo);
  if (!r) return null;
  const [a, m, g, hh, mm] = [1, 2, 3, 4, 5].map((i) => Number(r[i]));
  const ss = r[6] ? Number(r[6]) : 0;
  const ms = r[7] ? Number(r[7].slice(0, 3).padEnd(3, "0")) : 0;
  if (!dataValida(a, m, g) || hh > 23 || mm > 59 || ss > 59) return null;
  const zona = r[8];
  if (!zona) return new Date(a, m - 1, g, hh, mm, ss, ms);
  let scarto = 0;
  if (zona.toUpperCase() !== "Z") {
    const segno = zona[0] === "-" ? -1 : 1;
    const cifre = zona.slice(1).replace(":", "");
    const zh = Number(cifre.slice(0, 2));
    const zm = Number(cifre.slice(2, 4));
    if (zh > 23 || zm > 59) return null;
    scarto = segno * (zh * 60 + zm);
  }
  return new Date(Date.UTC(a, m - 1, g, hh, mm, ss, ms) - scarto * 60000);
}

// Both languages write a date day first with two-digit day and month and the full year, as the date field
// does, so a list, a title and the field of one date read alike and no year is left to guess.
function dataCompleta(anno: number, mese: number, giorno: number): string {
  return `${due(giorno)}/${due(mese)}/${String(anno).padStart(4, "0")}`;
}

/**
 * A calendar date (exactly 10 characters) as dd/mm/yyyy; any other text read as a date and time and shown in
 * local time as dd/mm/yyyy, hh:mm; a text that is no date comes back unchanged; anything that is not text
 * gives "". The form is the same in both languages.
 */
export function formattaData(valore: unknown): string {
  if (typeof valore !== "string" || valore === "") return "";
  if (valore.length === 10) {
    const r = DATA.exec(valore);
    if (!r) return valore;
    const [a, m, g] = [1, 2, 3].map((i) => Number(r[i]));
    if (!dataValida(a, m, g)) return valore;
    return dataCompleta(a, m, g);
  }
  const d = leggiDataOra(valore);
  if (!d) return valore;
  return `${dataCompleta(d.getFullYear(), d.getMonth() + 1, d.getDate())}, ${due(d.getHours())}:${due(d.getMinutes())}`;
}

/**
 * A stored calendar date (its first 10 characters, yyyy-mm-dd) as a date field shows it, in the order of both
 * interface languages: dd/mm/yyyy. Anything that is not such a date gives "".
 */
export function dataInCampo(valore: unknown): string {
  if (typeof valore !== "string") return "";
  const r = DATA.exec(valore.slice(0, 10));
  if (!r) return "";
  const [a, m, g] = [1, 2, 3].map((i) => Number(r[i]));
  return dataValida(a, m, g) ? `${r[3]}/${r[2]}/${r[1]}` : "";
}

const DATA_DIGITATA = /^(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{4})$/;

/**
 * What was typed in a date field: day, month and a four-digit year separated by "/", "." or "-" (15/12/2026,
 * 5.3.2026), or a stored date yyyy-mm-dd. Gives the stored form yyyy-mm-dd, "" for an empty field, and null for
 * text that is not a calendar date (31/02/2026, 12/15/2026, 1/2/26).
 */
export function leggiDataCampo(testo: string): string | null {
  const t = testo.trim();
  if (t === "") return "";
  const iso = DATA.exec(t);
  const r = iso ? [iso[3], iso[2], iso[1]] : DATA_DIGITATA.exec(t)?.slice(1, 4);
  if (!r) return null;
  const [g, m, a] = r.map(Number);
  return a >= 1000 && dataValida(a, m, g) ? `${a}-${due(m)}-${due(g)}` : null;
}

/** The decimal digits of a finite number from its shortest round-trip text: integer part and fraction. */
function cifre(x: number): { intere: string; frazione: string } {
  const testo = String(Math.abs(x));
  const e = testo.indexOf("e");
  if (e < 0) {
    const [i, f = ""] = testo.split(".");
    return { intere: i, frazione: f };
  }
  const esponente = Number(testo.slice(e + 1));
  const [i, f = ""] = testo.slice(0, e).split(".");
  const tutte = i + f;
  const punto = i.length + esponente;
  if (punto <= 0) return { intere: "0", frazione: "0".repeat(-punto) + tutte };
  if (punto >= tutte.length) return { intere: tutte + "0".repeat(punto - tutte.length), frazione: "" };
  return { intere: tutte.slice(0, punto), frazione: tutte.slice(punto) };
}

/** Adds one to a string of decimal digits. */
function piuUno(digits: string): string {
  const a = digits.split("");
  let i = a.length - 1;
  while (i >= 0) {
    if (a[i] === "9") {
      a[i] = "0";
      i--;
    } else {
      a[i] = String(Number(a[i]) + 1);
      return a.join("");
    }
  }
  return "1" + a.join("");
}

function raggruppa(intere: string, separatore: string): string {
  let out = "";
  for (let i = 0; i < intere.length; i++) {
    if (i > 0 && (intere.length - i) % 3 === 0) out += separatore;
    out += intere[i];
  }
  return out;
}

/**
 * A number in the current language's convention (grouping and decimal mark) with at most `digits` fraction
 * digits, rounded half away from zero on the decimal text of the number; not a finite number gives "".
 */
export function formattaNumero(valore: unknown, digits = 2, lingua?: Lingua): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  const l = linguaCorrente(lingua);
  const n = Math.max(0, Math.floor(digits));
  let { intere, frazione } = cifre(valore);
  if (frazione.length > n) {
    const arrotonda = frazione.charCodeAt(n) >= 53; // "5"
    frazione = frazione.slice(0, n);
    if (arrotonda) {
      const somma = piuUno(intere + frazione);
      intere = somma.slice(0, somma.length - n);
      frazione = somma.slice(somma.length - n);
    }
  }
  frazione = frazione.replace(/0+$/, "");
  const zero = /^0*$/.test(intere) && frazione === "";
  const segno = valore < 0 && !zero ? "-" : "";
  const [gruppo, decimale] = l === "it" ? [".", ","] : [",", "."];
  const testo = raggruppa(intere.replace(/^0+(?=\d)/, ""), gruppo);
  return segno + testo + (frazione ? decimale + frazione : "");
}

/** A number in exponent form: 1.23E-05 (1,23E-05 in Italian); 0 gives "0"; not a finite number gives "". */
export function formattaEsponenziale(valore: unknown, digits = 2, lingua?: Lingua): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  if (valore === 0) return "0";
  const l = linguaCorrente(lingua);
  const testo = valore.toExponential(Math.max(0, Math.min(100, Math.floor(digits))));
  const [mantissa, esponente] = testo.split("e");
  const segno = esponente[0] === "-" ? "-" : "+";
  const grandezza = esponente.replace(/^[+-]/, "").padStart(2, "0");
  return `${l === "it" ? mantissa.replace(".", ",") : mantissa}E${segno}${grandezza}`;
}

/** The part of a path after its last "/" or "\", or the whole text. */
export function nomeFile(percorso: string): string {
  const i = Math.max(percorso.lastIndexOf("/"), percorso.lastIndexOf("\\"));
  return i < 0 ? percorso : percorso.slice(i + 1);
}
