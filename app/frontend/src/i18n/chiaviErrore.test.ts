// Every error key that the core can raise has its text, read from the core's own sources: the keys given to the
// error constructor, directly or through the helpers that pass a key on to it.
import { describe, expect, it } from "vitest";
import { argomenti, racchiuso, semplifica, sorgentiCore as sorgenti } from "../test/sorgentiCore";
import { dizionari } from "./dizionari";
import { chiaveEsiste } from "./lingua";

// Keys the core raises that reach the user through the generic text, with the key as its detail.
const GENERICHE = [
  "db.constraint",
  "db.error",
  "db.unknown_entity",
  "db.unknown_field",
  "db.unknown_table",
  "json.error",
  "json.object_expected",
  "user.unknown_role",
  "io.invalid_path",
];

// Texts of keys that travel outside an error value: the Norvik import names this one in its warnings.
const FUORI_DAGLI_ERRORI = ["norvik.no_free_code"];

const CHIAVE = /^[a-z][a-z0-9_]*\.[a-z][a-z0-9_]*$/;
const PAROLE_RISERVATE = new Set(["if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"]);

interface Funzione {
  nome: string;
  parametri: string[];
  corpo: string;
  file: string;
}

function funzioni(file: string, c: string): Funzione[] {
  const out: Funzione[] = [];
  const definizione = /\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>, ]+?\s*)?\{/g;
  for (const m of c.matchAll(definizione)) {
    if (PAROLE_RISERVATE.has(m[1])) continue;
    const parametri = m[2]
      .split(",")
      .map((p) => /(\w+)\s*$/.exec(p.replace(/=.*$/, "").trim())?.[1] ?? "")
      .filter((p) => p !== "");
    const [corpo] = racchiuso(c, m.index + m[0].length - 1);
    out.push({ nome: m[1], parametri, corpo, file });
  }
  return out;
}

function chiamate(corpo: string, nome: string): string[][] {
  const out: string[][] = [];
  for (const m of corpo.matchAll(new RegExp(`\\b${nome}\\s*\\(`, "g"))) {
    if (/[.>]$/.test(corpo.slice(0, m.index).trimEnd()) && nome !== "errore_crea") continue;
    out.push(argomenti(racchiuso(corpo, m.index + m[0].length - 1)[0]));
  }
  return out;
}

/** The last name in an argument ("chiave" of `std::move(chiave)`), and whether it is a member of a record. */
function ultimoNome(arg: string): { nome: string; membro: boolean } {
  const m = /(->|\.)?\s*(\w+)\W*$/.exec(arg);
  return { nome: m?.[2] ?? "", membro: m?.[1] !== undefined };
}

/** The error keys of the core's sources, and the key arguments the scan could not follow. */
function chiaviDelCore(): { chiavi: Set<string>; irrisolti: string[] } {
  const file = Object.entries(sorgenti).map(([nome, testo]) => ({ nome, ...semplifica(testo) }));
  const perNome = new Map(file.map((f) => [f.nome, f]));
  const tutte = file.flatMap((f) => funzioni(f.nome, f.codice));
  // The helpers that hand one of their parameters on as a key, with the positions of those parameters.
  const aiutanti = new Map<string, Set<number>>([["errore_crea", new Set([0])]]);
  for (let cambiato = true; cambiato; ) {
    cambiato = false;
    for (const f of tutte) {
      for (const [aiutante, posizioni] of [...aiutanti]) {
        for (const args of chiamate(f.corpo, aiutante)) {
          for (const p of posizioni) {
            const passato = args[p] === undefined ? undefined : ultimoNome(args[p]);
            f.parametri.forEach((par, i) => {
              if (passato?.nome !== par || passato.membro) return;
              const pos = aiutanti.get(f.nome) ?? new Set<number>();
              if (!pos.has(i)) {
                pos.add(i);
                aiutanti.set(f.nome, pos);
                cambiato = true;
              }
            });
          }
        }
      }
    }
  }
  const chiavi = new Set<string>();
  const irrisolti: string[] = [];
  const raccogli = (testo: string, letterali: string[]) => {
    let trovate = 0;
    for (const m of testo.matchAll(/"#(\d+)"/g)) {
      const v = letterali[Number(m[1])];
      if (CHIAVE.test(v)) {
        chiavi.add(v);
        trovate++;
      }
    }
    return trovate;
  };
  for (const f of tutte) {
    const { codice, letterali } = perNome.get(f.file)!;
    for (const [aiutante, posizioni] of aiutanti) {
      for (const args of chiamate(f.corpo, aiutante)) {
        for (const p of posizioni) {
          const arg = args[p] ?? "";
          if (raccogli(arg, letterali) > 0) continue;
          const { nome, membro } = ultimoNome(arg);
          // A parameter: its callers give the key, and they are helpers' calls themselves.
          if (!membro && f.parametri.includes(nome)) continue;
          let trovate = 0;
          if (membro) {
            // A member of a record: the keys come from the file's table of such records, from the member's
            // default or from the records that name it.
            for (const m of codice.matchAll(/\{\s*"#\d+"(?:\s*,\s*"#\d+")+\s*\}/g)) trovate += raccogli(m[0], letterali);
            for (const g of file)
              for (const m of g.codice.matchAll(new RegExp(`\\b${nome}\\s*=\\s*("#\\d+")`, "g"))) trovate += raccogli(m[1], g.letterali);
          } else {
            for (const m of f.corpo.matchAll(new RegExp(`\\b${nome}\\s*=\\s*([^;]*);`, "g"))) trovate += raccogli(m[1], letterali);
          }
          if (trovate === 0) irrisolti.push(`${f.file}: ${aiutante}(${args.join(", ")})`);
        }
      }
    }
  }
  return { chiavi, irrisolti };
}

describe("error keys of the core", () => {
  const { chiavi, irrisolti } = chiaviDelCore();

  it("are found in the sources, directly and through the helpers", () => {
    expect(Object.keys(sorgenti).length).toBeGreaterThan(100);
    expect(irrisolti).toEqual([]);
    // One of each way a key reaches the constructor: directly, through a helper's parameter, from a variable
    // chosen between two, and from a table of records.
    for (const k of ["auth.forbidden", "moc.not_editable", "application_program.not_deletable", "db.foreign_key",
      "validation.pfh_negative", "sif.missing_pfh", "sync.no_secret", "norvik.zip_invalid"])
      expect([...chiavi]).toContain(k);
  });

  it("each have a text, or go to the generic one", () => {
    const senzaTesto = [...chiavi].filter((k) => !chiaveEsiste(`error.${k}`) && !GENERICHE.includes(k)).sort();
    expect(senzaTesto, `keys without an error.<key> text: ${senzaTesto.join(", ")}`).toEqual([]);
  });

  it("leave no error text that the core never raises", () => {
    // A text of a key's variant (`<key>.<kind>`) or of a code in its list parameter (`<key>.<param>.<code>`)
    // belongs to the key when the core writes each of those names.
    const letterali = new Set(Object.values(sorgenti).flatMap((t) => semplifica(t).letterali));
    const diChiave = (k: string) => {
      const [famiglia, nome, ...resto] = k.split(".");
      return resto.length > 0 && resto.every((r) => letterali.has(r)) ? `${famiglia}.${nome}` : k;
    };
    const stantie = Object.keys(dizionari.en)
      .filter((k) => k.startsWith("error.") && k !== "error.generic")
      // A text written in plural forms belongs to the key without the form.
      .map((k) => diChiave(k.slice("error.".length).replace(/\.(zero|one|two|few|many|other)$/, "")))
      .filter((k) => !chiavi.has(k) && !FUORI_DAGLI_ERRORI.includes(k))
      .filter((k, i, tutte) => tutte.indexOf(k) === i)
      .sort();
    expect(stantie, `error texts of no core key: ${stantie.join(", ")}`).toEqual([]);
  });
});
