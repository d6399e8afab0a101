// For the dictionary tests: the sources of the core and of the front end, read as text, and small scanners that
// find their string literals and the arguments of calls without compiling them.

/** The core's sources (libraries, command handlers, window shell, command runner), tests left out. */
export const sorgentiCore = import.meta.glob(
  [
    "../../../../qrv-*/**/*.{cpp,h}",
    "../../../../app/{core,shell}/**/*.{cpp,h}",
    "../../../../tools/qrv-invoke/**/*.{cpp,h}",
    "!**/tests/**",
  ],
  { query: "?raw", import: "default", eager: true },
) as Record<string, string>;

/** The core's source file whose path ends with `fine`, simplified; a missing file fails the caller's test. */
export function fileCore(fine: string): { codice: string; letterali: string[] } {
  const nome = Object.keys(sorgentiCore).find((n) => n.endsWith(fine));
  if (!nome) throw new Error(`core source not found: ${fine}`);
  return semplifica(sorgentiCore[nome]);
}

/** The string literals at argument `posizione` of every call of `funzione` in a simplified file. */
export function argomentiLetterali(file: { codice: string; letterali: string[] }, funzione: string, posizione: number): string[] {
  const out: string[] = [];
  for (const m of file.codice.matchAll(new RegExp(`\\b${funzione}\\s*\\(`, "g"))) {
    const arg = argomenti(racchiuso(file.codice, m.index + m[0].length - 1)[0])[posizione] ?? "";
    for (const l of arg.matchAll(/"#(\d+)"/g)) out.push(file.letterali[Number(l[1])]);
  }
  return out;
}

/** The literals assigned anywhere in a simplified file to a name (`nome = "x"`, also a member's default). */
export function assegnati(file: { codice: string; letterali: string[] }, nome: string): string[] {
  const out: string[] = [];
  for (const m of file.codice.matchAll(new RegExp(`\\b${nome}\\s*=(?!=)\\s*([^;]*);`, "g")))
    for (const l of m[1].matchAll(/"#(\d+)"/g)) out.push(file.letterali[Number(l[1])]);
  return out;
}

/** The code without comments, each string literal replaced by `"#n"`, and the literals' texts. */
export function semplifica(s: string): { codice: string; letterali: string[] } {
  let codice = "";
  const letterali: string[] = [];
  let i = 0;
  while (i < s.length) {
    if (s.startsWith("//", i)) {
      const fine = s.indexOf("\n", i);
      i = fine < 0 ? s.length : fine;
    } else if (s.startsWith("/*", i)) {
      i = s.indexOf("*/", i + 2) + 2;
    } else if (s[i] === "R" && s[i + 1] === '"' && !/\w/.test(s[i - 1] ?? "")) {
      const aperta = s.indexOf("(", i);
      const chiusa = `)${s.slice(i + 2, aperta)}"`;
      const fine = s.indexOf(chiusa, aperta);
      letterali.push(s.slice(aperta + 1, fine));
      codice += `"#${letterali.length - 1}"`;
      i = fine + chiusa.length;
    } else if (s[i] === '"') {
      let j = i + 1;
      while (s[j] !== '"') j += s[j] === "\\" ? 2 : 1;
      letterali.push(s.slice(i + 1, j));
      codice += `"#${letterali.length - 1}"`;
      i = j + 1;
    } else if (s[i] === "'" && !/[0-9A-Za-z]/.test(s[i - 1] ?? "")) {
      let j = i + 1;
      while (s[j] !== "'") j += s[j] === "\\" ? 2 : 1;
      codice += "' '";
      i = j + 1;
    } else {
      codice += s[i++];
    }
  }
  return { codice, letterali };
}

/** The text between the bracket at `apre` and its partner, and the index after the partner. */
export function racchiuso(c: string, apre: number): [string, number] {
  const coppie: Record<string, string> = { "(": ")", "{": "}" };
  const chiude = coppie[c[apre]];
  let profondita = 0;
  for (let i = apre; i < c.length; i++) {
    if (c[i] === c[apre]) profondita++;
    else if (c[i] === chiude && --profondita === 0) return [c.slice(apre + 1, i), i + 1];
  }
  return [c.slice(apre + 1), c.length];
}

/** The arguments of a call, split at the commas outside brackets. */
export function argomenti(testo: string): string[] {
  const out: string[] = [];
  let profondita = 0;
  let inizio = 0;
  for (let i = 0; i < testo.length; i++) {
    if ("([{<".includes(testo[i]) && !(testo[i] === "<" && testo[i + 1] === "<")) profondita++;
    else if (")]}>".includes(testo[i]) && testo[i - 1] !== "-") profondita--;
    else if (testo[i] === "," && profondita === 0) {
      out.push(testo.slice(inizio, i));
      inizio = i + 1;
    }
  }
  out.push(testo.slice(inizio));
  return out.map((a) => a.trim());
}


/** The front end's own sources, tests and test support left out. */
export const sorgentiFrontEnd = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../test/**"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

export interface LetteraleTs {
  /** The text; in a template, each `${...}` becomes `*`. */
  testo: string;
  /** The expressions of a template's `${...}`, in order. */
  espressioni: string[];
  /** The code just before the literal, in the same expression. */
  prima: string;
}

/**
 * The string literals of a TypeScript source, and the code with each literal replaced by `"#n"` (templates
 * nested in a template's expressions count as literals of their own).
 */
export function letteraliTs(s: string): { codice: string; letterali: LetteraleTs[] } {
  const letterali: LetteraleTs[] = [];
  let i = 0;
  // Reads code up to the end of the text or a `}` that closes an expression of an enclosing template.
  const codice = (annidato: boolean): string => {
    let out = "";
    let graffe = 0;
    while (i < s.length) {
      const c = s[i];
      if (s.startsWith("//", i)) {
        while (i < s.length && s[i] !== "\n") i++;
      } else if (s.startsWith("/*", i)) {
        i = s.indexOf("*/", i + 2) + 2;
      } else if (c === '"' || c === "'") {
        let j = i + 1;
        while (s[j] !== c && s[j] !== "\n") j += s[j] === "\\" ? 2 : 1;
        letterali.push({ testo: s.slice(i + 1, j), espressioni: [], prima: out.slice(-40) });
        out += `"#${letterali.length - 1}"`;
        i = j + 1;
      } else if (c === "`") {
        const prima = out.slice(-40);
        i++;
        let testo = "";
        const espressioni: string[] = [];
        while (i < s.length && s[i] !== "`") {
          if (s[i] === "\\") {
            testo += s.slice(i, i + 2);
            i += 2;
          } else if (s.startsWith("${", i)) {
            i += 2;
            espressioni.push(codice(true));
            testo += "*";
          } else {
            testo += s[i++];
          }
        }
        i++;
        letterali.push({ testo, espressioni, prima });
        out += `"#${letterali.length - 1}"`;
      } else if (c === "{") {
        graffe++;
        out += s[i++];
      } else if (c === "}") {
        if (annidato && graffe === 0) {
          i++;
          return out;
        }
        graffe--;
        out += s[i++];
      } else {
        out += s[i++];
      }
    }
    return out;
  };
  return { codice: codice(false), letterali };
}
