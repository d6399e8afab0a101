// Every key the front end asks for exists in English, hence (by the parity test) in Italian: the literal keys of
// its sources, and the keys its templates build from the table mirror, the view registry, the screens' status
// and action tables and the values the core sends.
import { describe, expect, it } from "vitest";
import { schemaTabelle } from "../entita/schemaTabelle";
import { visteEntita } from "../entita/viste";
import { scalaEnum } from "../entita/widget";
import { AZIONI_DA_CONFERMARE, STATI_DOCUMENTO, azioniDocumento } from "../schermate/documenti/documenti";
import { FASI_FSA, FLUSSO_MOC, FLUSSO_PROGRAMMA, RITARDI_AUDIT, TONI_RIESAME, type Flusso } from "../schermate/registri/registri";
import { AREE_VALIDAZIONE } from "../schermate/uscite/uscite";
import { azioniDocumentoSicurezza } from "../schermate/documenti/editor";
import { SEMAFORI, SOTTOSISTEMI } from "../schermate/sif/sif";
import { ESITI } from "../schermate/sif/Valutazione";
import { RIGHE_CHECKLIST } from "../schermate/sif/Verifiche";
import { STATI_SRS, azioniSrs } from "../schermate/srs/srs";
import { RUOLI } from "../stato/ruoli";
import { argomentiLetterali, assegnati, fileCore, letteraliTs, sorgentiFrontEnd } from "../test/sorgentiCore";
import { dizionari } from "./dizionari";
import { chiaveEsiste } from "./lingua";

// The key families, also those whose texts are still to come, so that a key of theirs is checked as well.
const FAMIGLIE = new Set([
  ...Object.keys(dizionari.en).map((k) => k.split(".")[0]),
  ...["field", "enum", "error", "help", "section", "sif", "library", "docmd", "compliance", "sync", "entity", "srs"],
  ...["placeholder", "documents", "nav", "norvik", "operations", "validation", "common", "ap", "report", "excel"],
  ...["cyber", "devices", "moc", "example", "fsa", "calc", "versions", "lopa", "registers2", "registers"],
  ...["verifications", "shell", "dashboard", "home", "newProject", "audit", "clone", "password", "users"],
  ...["competence", "hazop", "login", "saveVersion", "role", "ce", "project", "app", "riskMatrix"],
]);
const FILE = /\.(pdf|xlsx|zip|csv|json|md|quorvel|qrvlib|png|webp|svg)$/;
const CHIAVE = /^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9_]+)+$/;

const tabelle = Object.keys(schemaTabelle);
const colonne = (t: string) => Object.keys(schemaTabelle[t] ?? {});
const tutte = (valori: Iterable<string>, ...forme: ((v: string) => string)[]) =>
  [...valori].flatMap((v) => forme.map((f) => f(v)));
const unione = (stati: readonly string[], azioni: (s: string) => readonly string[]) => new Set(stati.flatMap(azioni));

/** Labels of stored values: the IN-list values of the mirror and the 1-5 scales. */
function chiaviEnum(): string[] {
  const out: string[] = [];
  for (const t of tabelle)
    for (const [c, col] of Object.entries(schemaTabelle[t])) {
      const scala = scalaEnum(t, c);
      if (scala) for (let n = 1; n <= 5; n++) out.push(`enum.${scala}.${n}`);
      else if (col.tipo === "TEXT") for (const v of col.valori ?? []) if (v !== "") out.push(`enum.${t}.${c}.${v}`);
    }
  return out;
}

const conformita = fileCore("qrv-calc/conformita.cpp");
const scambioZip = fileCore("qrv-db/libreria/scambio_zip.cpp");

// The keys each template builds, by the template with its expressions written `*`. An empty list: the keys are
// looked up only when they exist, or another test checks them.
const DINAMICHE: Record<string, () => Iterable<string>> = {
  "error.*": () => [],
  "help.*.*": () => [],
  "placeholder.*.*": () => [],
  "role.*": () => tutte(RUOLI, (r) => `role.${r}`),
  "entity.*": () => tutte(tabelle, (t) => `entity.${t}`),
  "field.*.*": () => tabelle.flatMap((t) => colonne(t).map((c) => `field.${t}.${c}`)),
  "enum.*.*": chiaviEnum,
  "sif.checklist.*": () => tutte(RIGHE_CHECKLIST.map(([n]) => n), (n) => `sif.checklist.${n}`, (n) => `sif.checklist.${n}Help`),
  "sif.checklist.*Help": () => [],
  "verifications.light.*": () => tutte(SEMAFORI, (l) => `verifications.light.${l}`),
  "sif.subsystem.*": () => tutte(SOTTOSISTEMI, (s) => `sif.subsystem.${s}`),
  "sif.devices.detail.*": () => tutte(SOTTOSISTEMI, (s) => `sif.devices.detail.${s}`),
  // The logic solver has no cause or effect tags to choose.
  "sif.devices.ceTagsHint.*": () => tutte(SOTTOSISTEMI.filter((s) => s !== "logic"), (s) => `sif.devices.ceTagsHint.${s}`),
  "compliance.result.*": () => tutte(ESITI, (e) => `compliance.result.${e}`),
  "compliance.check.*": () => tutte(argomentiLetterali(conformita, "controllo_aggiungi", 1), (c) => `compliance.check.${c}`),
  "compliance.msg.*": () =>
    tutte([...argomentiLetterali(conformita, "controllo_aggiungi", 4), ...assegnati(conformita, "msg")], (m) => `compliance.msg.${m}`),
  "docmd.action.*": () =>
    tutte(
      unione(colonnaValori("safety_document", "status"), azioniDocumentoSicurezza),
      (a) => `docmd.action.${a}`,
      (a) => `docmd.actionHint.${a}`,
      // Every action but the submission takes comments.
      (a) => (a === "submit_review" ? `docmd.actionHint.${a}` : `docmd.actionComment.${a}`),
    ),
  "docmd.actionHint.*": () => [],
  "docmd.actionComment.*": () => [],
  "docmd.placeholder.*": () => {
    const segnaposti = fileCore("qrv-db/documenti_sicurezza/segnaposti.cpp");
    return tutte(
      [...segnaposti.codice.matchAll(/\{\s*"#(\d+)"\s*,\s*(?:true|false)\s*\}/g)].map((m) => segnaposti.letterali[Number(m[1])]),
      (p) => `docmd.placeholder.${p}`,
    );
  },
  "documents.confirm.*": () => tutte(AZIONI_DA_CONFERMARE, (a) => `documents.confirm.${a}`),
  "documents.action.*": () => tutte(unione(STATI_DOCUMENTO, azioniDocumento), (a) => `documents.action.${a}`),
  "documents.access.*": () => tutte(colonnaValori("document_access", "access_type"), (a) => `documents.access.${a}`),
  "srs.action.*": () =>
    tutte(
      unione(STATI_SRS, azioniSrs),
      (a) => `srs.action.${a}`,
      (a) => `srs.actionHint.${a}`,
      (a) => (a === "submit_review" ? `srs.actionHint.${a}` : `srs.actionComment.${a}`),
    ),
  "srs.actionHint.*": () => [],
  "srs.actionComment.*": () => [],
  "library.import.reason.*": () =>
    tutte([...argomentiLetterali(scambioZip, "conflitto", 0), ...assegnati(scambioZip, "motivo")], (m) => `library.import.reason.${m}`),
  "library.import.*": () => tutte(assegnati(scambioZip, "stato"), (s) => `library.import.${s}`),
  "fsa.stageHint.*": () => tutte(FASI_FSA.map(String), (f) => `fsa.stageHint.${f}`),
  "audit.*": () => tutte(RITARDI_AUDIT, (r) => `audit.${r}`),
  "competence.review.*": () => tutte(Object.keys(TONI_RIESAME), (s) => `competence.review.${s}`),
  "moc.action.*": () => tutte(azioniFlusso(FLUSSO_MOC), (a) => `moc.action.${a}`, (a) => `moc.done.${a}`),
  "moc.done.*": () => [],
  // Verify and test open their own dialog; the other program actions ask first.
  "ap.action.*": () =>
    tutte(azioniFlusso(FLUSSO_PROGRAMMA), (a) => `ap.action.${a}`, (a) => `ap.done.${a}`, (a) =>
      a === "verify" || a === "test" ? `ap.done.${a}` : `ap.confirm.${a}`),
  "ap.done.*": () => [],
  "ap.confirm.*": () => [],
  "validation.area.*": () => tutte(AREE_VALIDAZIONE, (a) => `validation.area.${a}`),
  "versions.action.*": () => {
    const versioni = fileCore("qrv-db/versioni.cpp");
    return tutte(
      [...versioni.codice.matchAll(/push_back\(\{\s*\w+\s*,\s*\w+\s*,\s*"#(\d+)"/g)].map((m) => versioni.letterali[Number(m[1])]),
      (a) => `versions.action.${a}`,
    );
  },
};

const azioniFlusso = (f: Flusso) => new Set(Object.values(f.azioni).flat());

function colonnaValori(tabella: string, colonna: string): string[] {
  const valori = schemaTabelle[tabella]?.[colonna]?.valori;
  if (!valori) throw new Error(`no allowed values in the mirror: ${tabella}.${colonna}`);
  return valori.map(String).filter((v) => v !== "");
}

/** The template's keys when its one expression is a name whose values the same file lists. */
function chiaviLocali(codice: string, letterali: { testo: string }[], testo: string, espressione: string): string[] {
  const nome = /^\s*(\w+)\s*$/.exec(espressione)?.[1];
  if (!nome) return [];
  const valori: string[] = [];
  const raccogli = (pezzo: string) => {
    for (const m of pezzo.matchAll(/"#(\d+)"/g)) valori.push(letterali[Number(m[1])].testo);
  };
  // const x = a ? "p" : "q"; the literals a condition compares with are not among the values.
  for (const m of codice.matchAll(new RegExp(`\\bconst\\s+${nome}\\s*=\\s*([^;\\n]*)`, "g")))
    for (const r of m[1].matchAll(/(?:^|\?|:|\?\?|\|\|)\s*("#\d+")/g)) raccogli(r[1]);
  // (["p", "q"] as const).map((x) => ...)
  for (const m of codice.matchAll(new RegExp(`\\[([^\\]]*)\\](?:\\s*as\\s+const)?\\s*\\)?\\.map\\(\\(${nome}\\)`, "g"))) raccogli(m[1]);
  return valori.map((v) => testo.replace("*", v));
}

function chiaviDelleSorgenti() {
  const letterali = new Map<string, string[]>();
  const dinamiche = new Map<string, string[]>();
  const sconosciute: string[] = [];
  for (const [file, sorgente] of Object.entries(sorgentiFrontEnd)) {
    if (file.includes("/i18n/dizionari/")) continue;
    const { codice, letterali: tutti } = letteraliTs(sorgente);
    for (const l of tutti) {
      const famiglia = l.testo.split(".")[0];
      if (!FAMIGLIE.has(famiglia) || !l.testo.includes(".")) continue;
      if (l.espressioni.length === 0) {
        // Not keys: the name of a stored value's scale or column, a file name, and the section help that a
        // form shows only when its text exists.
        const nonChiave =
          /(etichettaEnum\(|defaultPath:)\s*$/.test(l.prima) || FILE.test(l.testo) || l.testo.startsWith("help.section.");
        // The key of a command error made in the front end is looked up under "error.".
        const chiave = /new ErroreComando\(\s*$/.test(l.prima) ? `error.${l.testo}` : l.testo;
        if (CHIAVE.test(l.testo) && !nonChiave) letterali.set(chiave, [...(letterali.get(chiave) ?? []), file]);
        continue;
      }
      if (!/^[a-z][A-Za-z0-9]*\.[A-Za-z0-9_.*]*$/.test(l.testo)) continue;
      const generatore = DINAMICHE[l.testo] ?? (/^field\.\w+\.\*$/.test(l.testo) ? DINAMICHE["field.*.*"] : undefined);
      const locali = l.espressioni.length === 1 ? chiaviLocali(codice, tutti, l.testo, l.espressioni[0]) : [];
      if (generatore) dinamiche.set(l.testo, [...generatore()]);
      else if (locali.length > 0) dinamiche.set(`${file}: ${l.testo}`, locali);
      else sconosciute.push(`${file}: \`${l.testo}\``);
    }
  }
  return { letterali, dinamiche, sconosciute };
}

describe("keys the front end uses", () => {
  const { letterali, dinamiche, sconosciute } = chiaviDelleSorgenti();
  const manca = (k: string) => !chiaveEsiste(k);

  it("are read from the sources", () => {
    expect(letterali.size).toBeGreaterThan(500);
    for (const k of ["shell.saveVersion", "nav.sifs", "common.cancel"]) expect([...letterali.keys()]).toContain(k);
    for (const m of ["field.*.*", "enum.*.*", "role.*", "docmd.placeholder.*", "compliance.msg.*"])
      expect([...dinamiche.keys()]).toContain(m);
  });

  it("as literals, exist", () => {
    const mancanti = [...letterali].filter(([k]) => manca(k)).map(([k, file]) => `${k} (${[...new Set(file)].join(", ")})`);
    expect(mancanti, `keys missing from the English dictionary:\n${mancanti.join("\n")}`).toEqual([]);
  });

  it("built by templates, exist for every value", () => {
    const mancanti = [...dinamiche].flatMap(([modello, chiavi]) => chiavi.filter(manca).map((k) => `${k} (from ${modello})`));
    expect(mancanti, `keys missing from the English dictionary:\n${mancanti.join("\n")}`).toEqual([]);
  });

  it("built by templates, come from values this check knows", () => {
    expect(sconosciute, `templates whose values this check does not know; add them to DINAMICHE:\n${sconosciute.join("\n")}`).toEqual([]);
  });

  it("of the views' titles, sections and columns, exist", () => {
    const chiavi = [...visteEntita.values()].flatMap((v) => [
      v.titolo,
      ...v.colonne.map((c) => `field.${v.tabella}.${c}`),
      ...v.sezioni.flatMap((s) => [...(s.titolo ? [s.titolo] : []), ...s.campi.map((c) => `field.${v.tabella}.${c}`)]),
    ]);
    expect(chiavi.filter(manca)).toEqual([]);
  });
});
