// The rules of the output screens that do not draw anything: proposed file names, the catalogue in groups,
// a standard print turned into a selection, presets read back from their stored text, the workbook kinds and
// the validation values as the tables show them.
import type {
  EsitoValidazione, OpzioniReport, Selezione, SezioneScelta, StampaStandard, ValoreValidazione, VoceCatalogo,
} from "../../comandi/uscite";
import { formattaEsponenziale } from "../../i18n/formati";
import type { Lingua } from "../../i18n/lingua";

// Characters that no file system of the three desktop families accepts in a name.
const VIETATI_NEL_NOME = /[\\/:*?"<>|]+/g;

/** The file name proposed for a report: its title, or "report" when it has none, made safe, then ".pdf". */
export function nomeFileReport(titolo: string): string {
  const base = titolo.trim() === "" ? "report" : titolo;
  return `${base.replace(VIETATI_NEL_NOME, "_")}.pdf`;
}

/** The file name proposed for a workbook: its kind's stem and the UTC calendar date of `adesso`. */
export function nomeFileCartella(stem: string, adesso: Date): string {
  const due = (n: number) => String(n).padStart(2, "0");
  const data = `${String(adesso.getUTCFullYear()).padStart(4, "0")}${due(adesso.getUTCMonth() + 1)}${due(adesso.getUTCDate())}`;
  return `${stem}_${data}.xlsx`;
}

export const NOME_FILE_VALIDAZIONE = "tool-validation.pdf";

export function opzioniPredefinite(lingua: Lingua): OpzioniReport {
  return { titolo: "", sottotitolo: "", copertina: true, indice: true, filigrana: null, orizzontale: false, lingua };
}

export interface GruppoCatalogo {
  gruppo: string;
  voci: VoceCatalogo[];
}

/** The sections the user may add, grouped by their group in the order the groups first appear. */
export function gruppiCatalogo(catalogo: readonly VoceCatalogo[]): GruppoCatalogo[] {
  const gruppi: GruppoCatalogo[] = [];
  for (const v of catalogo) {
    if (!v.consentita) continue;
    let g = gruppi.find((x) => x.gruppo === v.gruppo);
    if (!g) gruppi.push((g = { gruppo: v.gruppo, voci: [] }));
    g.voci.push(v);
  }
  return gruppi;
}

/**
 * The selection a standard print stands for. With a row chosen for the print's parameter, each section whose
 * catalogue entry takes a parameter of that name gets that row; every other section keeps the print's own
 * parameters.
 */
export function selezioneDaStampa(stampa: StampaStandard, scelta: number | null, catalogo: readonly VoceCatalogo[]): Selezione {
  const nome = stampa.parametro?.nome;
  const sezioni = stampa.selezione.sezioni.map((s): SezioneScelta => {
    const voce = catalogo.find((v) => v.id === s.id);
    if (nome !== undefined && scelta !== null && voce?.parametri.some((p) => p.nome === nome))
      return { id: s.id, params: { [nome]: scelta } };
    return { id: s.id, params: { ...s.params } };
  });
  return { sezioni, opzioni: { ...stampa.selezione.opzioni } };
}

const oggetto = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * A preset's stored selection, or null when it cannot be used: not JSON, no list of sections, or a section
 * without an id. Presets may come from another workstation through the hub, so nothing of their shape is
 * taken on trust; options that are missing or of the wrong type take their default.
 */
export function presetLeggi(testo: unknown, lingua: Lingua): Selezione | null {
  if (typeof testo !== "string") return null;
  let valore: unknown;
  try {
    valore = JSON.parse(testo);
  } catch {
    return null;
  }
  if (!oggetto(valore) || !Array.isArray(valore.sezioni)) return null;
  const sezioni: SezioneScelta[] = [];
  for (const s of valore.sezioni) {
    if (!oggetto(s) || typeof s.id !== "string" || s.id === "") return null;
    if (s.params !== undefined && s.params !== null && !oggetto(s.params)) return null;
    sezioni.push({ id: s.id, params: oggetto(s.params) ? { ...s.params } : {} });
  }
  const o = oggetto(valore.opzioni) ? valore.opzioni : {};
  const d = opzioniPredefinite(lingua);
  const testoO = (v: unknown, def: string) => (typeof v === "string" ? v : def);
  const siNo = (v: unknown, def: boolean) => (typeof v === "boolean" ? v : def);
  const opzioni: OpzioniReport = {
    titolo: testoO(o.titolo, d.titolo),
    sottotitolo: testoO(o.sottotitolo, d.sottotitolo),
    copertina: siNo(o.copertina, d.copertina),
    indice: siNo(o.indice, d.indice),
    filigrana: typeof o.filigrana === "string" && o.filigrana !== "" ? o.filigrana : null,
    orizzontale: siNo(o.orizzontale, d.orizzontale),
    lingua: o.lingua === "it" || o.lingua === "en" ? o.lingua : d.lingua,
  };
  return { sezioni, opzioni };
}

/** A workbook kind of the export screen, in card order. */
export interface TipoCartella {
  tipo: string;
  titolo: string;
  descrizione: string;
  stem: string;
  parametro: { nome: string; tabella: string; etichetta: string } | null;
}

export const TIPI_CARTELLA: readonly TipoCartella[] = [
  { tipo: "hazards", titolo: "excel.hazards", descrizione: "excel.hazardsHint", stem: "Hazards", parametro: { nome: "hazard", tabella: "hazard", etichetta: "excel.onlyHazard" } },
  { tipo: "ce", titolo: "excel.ce", descrizione: "excel.ceHint", stem: "CauseEffect", parametro: { nome: "matrix", tabella: "ce_matrix", etichetta: "excel.onlyMatrix" } },
  { tipo: "sif", titolo: "excel.sif", descrizione: "excel.sifHint", stem: "SIF", parametro: { nome: "sif", tabella: "sif", etichetta: "excel.onlySif" } },
  { tipo: "srs", titolo: "excel.srs", descrizione: "excel.srsHint", stem: "SRS", parametro: { nome: "srs", tabella: "srs", etichetta: "excel.onlySrs" } },
  { tipo: "documents", titolo: "excel.documents", descrizione: "excel.documentsHint", stem: "Documents", parametro: null },
  { tipo: "proof_tests", titolo: "excel.proofTests", descrizione: "excel.proofTestsHint", stem: "ProofTests", parametro: null },
  { tipo: "operations", titolo: "excel.operations", descrizione: "excel.operationsHint", stem: "OperationMaintenance", parametro: { nome: "sif", tabella: "sif", etichetta: "excel.onlySif" } },
  { tipo: "cybersecurity", titolo: "excel.cybersecurity", descrizione: "excel.cybersecurityHint", stem: "Cybersecurity", parametro: null },
  { tipo: "application_programs", titolo: "excel.applicationPrograms", descrizione: "excel.applicationProgramsHint", stem: "ApplicationPrograms", parametro: null },
  { tipo: "audits", titolo: "excel.audits", descrizione: "excel.auditsHint", stem: "FSM_Audits", parametro: null },
];

/** The export's parameters: the chosen row under the kind's parameter name, or null when none is chosen. */
export function parametriCartella(tipo: TipoCartella, scelta: number | null): Record<string, number> | null {
  return tipo.parametro && scelta !== null ? { [tipo.parametro.nome]: scelta } : null;
}

/** Validation areas in display order. */
export const AREE_VALIDAZIONE = [
  "pfd", "pfh", "sif", "unita", "bande", "architettura", "lopa", "rischio", "conformita", "esteso", "spurio",
] as const;

export interface AreaValidazione {
  area: string;
  esiti: EsitoValidazione[];
  superati: number;
}

/** The cases by area in display order; areas without cases are left out, unknown areas come last. */
export function esitiPerArea(esiti: readonly EsitoValidazione[]): AreaValidazione[] {
  const ordine = [...AREE_VALIDAZIONE, ...esiti.map((e) => e.area).filter((a) => !(AREE_VALIDAZIONE as readonly string[]).includes(a))];
  const viste = new Set<string>();
  const out: AreaValidazione[] = [];
  for (const area of ordine) {
    if (viste.has(area)) continue;
    viste.add(area);
    const proprie = esiti.filter((e) => e.area === area);
    if (proprie.length > 0) out.push({ area, esiti: proprie, superati: proprie.filter((e) => e.superato).length });
  }
  return out;
}

/**
 * An expected or obtained value as the table shows it: a number in exponent form with 6 decimals, the text
 * "not allowed" in the interface's language, any other text as written, no value as "—".
 */
export function testoValore(v: ValoreValidazione | null, nonAmmesso: string, lingua: Lingua): string {
  if (v === null) return "—";
  if (v.tipo === "numero") return typeof v.valore === "number" && Number.isFinite(v.valore) ? formattaEsponenziale(v.valore, 6, lingua) : "—";
  return v.valore === "not allowed" ? nonAmmesso : v.valore;
}

/** A deviation in exponent form with 1 decimal, or "—". */
export function testoScarto(scarto: number | null, lingua: Lingua): string {
  return typeof scarto === "number" && Number.isFinite(scarto) ? formattaEsponenziale(scarto, 1, lingua) : "—";
}
