// The SIF screens' rules that need no drawing: tag lists, traffic lights, target SIL and SIL bands, shares,
// stored snapshots, the checklist of a revision and the approval rule.
import type { RigaJson } from "../../comandi/tipi";

export const SOTTOSISTEMI = ["input", "logic", "output"] as const;
export type Sottosistema = (typeof SOTTOSISTEMI)[number];
/** The evaluation's key of each subsystem's detail. */
export const CHIAVE_DETTAGLIO: Record<Sottosistema, "ingresso" | "logica" | "uscita"> = {
  input: "ingresso", logic: "logica", output: "uscita",
};

export const numero = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// ---- tag lists

/** The tags of a tag list: split at commas, semicolons and line breaks, trimmed, empty ones dropped. */
export function leggiTag(testo: unknown): string[] {
  if (typeof testo !== "string") return [];
  return testo.split(/[,;\r\n]/).map((t) => t.trim()).filter((t) => t !== "");
}

export const scriviTag = (tag: string[]): string => tag.join(", ");

/** The chosen tags: the matrix's points in the matrix's order, then the other tags in their order. */
export function ordinaTag(scelti: string[], puntiMatrice: string[]): string[] {
  const insieme = new Set(scelti);
  const inMatrice = puntiMatrice.filter((p) => insieme.has(p));
  const punti = new Set(puntiMatrice);
  return [...inMatrice, ...scelti.filter((t) => !punti.has(t))];
}

// ---- traffic lights of the verification overview

export type Semaforo = "verde" | "giallo" | "rosso" | "grigio";
export const SEMAFORI: Semaforo[] = ["verde", "giallo", "rosso", "grigio"];

export function semaforo(sif: RigaJson, verifica: RigaJson | null | undefined): Semaforo {
  if (!verifica) return "grigio";
  const ottenuto = numero(verifica.sil_achieved);
  const target = numero(sif.sil_target) ?? 0;
  if (ottenuto === null || ottenuto < target) return "rosso";
  return verifica.approved === 1 || verifica.approved === true ? "verde" : "giallo";
}

/** Per SIF id, its current verification: the current row with the highest revision number. */
export function verificheCorrenti(verifiche: RigaJson[]): Map<number, RigaJson> {
  const out = new Map<number, RigaJson>();
  for (const v of verifiche) {
    if (v.is_current !== 1 && v.is_current !== true) continue;
    const sif = Number(v.sif_id);
    const prima = out.get(sif);
    if (!prima || (numero(v.revision_number) ?? 0) > (numero(prima.revision_number) ?? 0)) out.set(sif, v);
  }
  return out;
}

// ---- evaluation

export interface Banda {
  sil: number;
  minimo: number;
  massimo: number;
}

const bandeDa = (limiti: number[]): Banda[] => [1, 2, 3, 4].map((sil) => ({ sil, minimo: limiti[sil], massimo: limiti[sil - 1] }));
export const BANDE_BASSA = bandeDa([0.1, 0.01, 0.001, 0.0001, 0.00001]);
export const BANDE_ALTA = bandeDa([1e-5, 1e-6, 1e-7, 1e-8, 1e-9]);

export type Valutazione = Record<string, unknown> & {
  modalitaDomanda?: string;
  etichettaMetrica?: string;
  unitaMetrica?: string;
  valoreMetrica?: number;
  misuraTarget?: number | null;
  silLoop?: number;
  dettaglio?: Record<string, unknown>;
};

export interface Controllo {
  codice: string;
  esito: string;
  messaggio: string;
  parametri?: Record<string, unknown>;
  riferimento?: string;
  sottosistema?: string | null;
  indiceDispositivo?: number | null;
}

export interface Conformita {
  esito: string;
  controlli: Controllo[];
}

const oggetto = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function eConformita(v: unknown): v is Conformita {
  return oggetto(v) && Array.isArray(v.controlli) && typeof v.esito === "string";
}

export const altaDomanda = (v: Valutazione) => v.modalitaDomanda === "high";

export function bandeDi(v: Valutazione, date?: Banda[] | null): Banda[] {
  return date && date.length > 0 ? date : altaDomanda(v) ? BANDE_ALTA : BANDE_BASSA;
}

/** The given target, else the band whose upper limit is the target measure, else 0. */
export function silTargetDi(v: Valutazione, bande: Banda[], dato?: number | null): number {
  if (typeof dato === "number" && dato > 0) return dato;
  const misura = numero(v.misuraTarget);
  if (misura === null) return 0;
  return bande.find((b) => b.massimo === misura)?.sil ?? 0;
}

/** The band that holds a value: minimum inclusive, maximum exclusive. */
export function bandaDi(valore: unknown, bande: Banda[]): number | null {
  const x = numero(valore);
  if (x === null) return null;
  return bande.find((b) => b.minimo <= x && x < b.massimo)?.sil ?? null;
}

/** A subsystem's share of the total in percent; none when the total is not above 0. */
export function quota(parte: unknown, totale: unknown): number | null {
  const p = numero(parte);
  const t = numero(totale);
  if (p === null || t === null || t <= 0) return null;
  return (p / t) * 100;
}

export function totaleDi(v: Valutazione): number | null {
  const d = v.dettaglio ?? {};
  return numero(altaDomanda(v) ? d.pfhTotale : d.pfdTotale);
}

/** A revision's stored snapshot: an evaluation, and its compliance result when it holds one; null otherwise. */
export function leggiIstantanea(testo: unknown): { valutazione: Valutazione; conformita: Conformita | null } | null {
  if (typeof testo !== "string") return null;
  let v: unknown;
  try {
    v = JSON.parse(testo);
  } catch {
    return null;
  }
  if (!oggetto(v) || !v.dettaglio || numero(v.valoreMetrica) === null) return null;
  return { valutazione: v as Valutazione, conformita: eConformita(v.conformita) ? v.conformita : null };
}

// ---- checklist and approval

const CONFERME = ["probabilisticConstraintConfirmed", "architectureConstraintConfirmed", "deviceDataConfirmed"] as const;
const TESTI_CHECKLIST: [string, string][] = [
  ["probabilisticConstraintNotes", "probabilistic_constraint_notes"],
  ["architectureConstraintNotes", "architecture_constraint_notes"],
  ["deviceDataNotes", "device_data_notes"],
  ["assumptions", "assumptions"],
  ["limitations", "limitations"],
  ["recommendations", "recommendations"],
  ["verificationMethod", "verification_method"],
];
const COLONNE_CONFERME = ["probabilistic_constraint_confirmed", "architecture_constraint_confirmed", "device_data_confirmed"];

export type Checklist = Record<string, boolean | string>;

export function checklistDa(riga: RigaJson): Checklist {
  const out: Checklist = {};
  CONFERME.forEach((k, i) => (out[k] = riga[COLONNE_CONFERME[i]] === 1));
  for (const [k, c] of TESTI_CHECKLIST) out[k] = typeof riga[c] === "string" ? (riga[c] as string) : "";
  return out;
}

export const confermeSpuntate = (c: Checklist) => CONFERME.filter((k) => c[k] === true).length;

/** Why Approve is refused (the dictionary key of its tooltip), or null when it may be pressed. */
export function motivoApprovazioneNegata(c: Checklist, verificatore: unknown, utente: number | null, amministratore: boolean):
  string | null {
  if (confermeSpuntate(c) < 3) return "error.sif.verification_checklist_incomplete";
  if (amministratore) return null;
  if (verificatore === null || verificatore === undefined || verificatore === "") return "sif.verification.notVerified";
  if (utente !== null && Number(verificatore) === utente) return "sif.verification.youAreVerifier";
  return null;
}

// ---- the SIF list's metric

/** The SIF's measure: PFH for high demand, PFDavg otherwise; null when it is not a number. */
export const metricaSif = (sif: RigaJson): number | null => numero(sif.demand_mode === "high" ? sif.pfh_total : sif.pfd_total);

/** The β box's text read as a number after turning its first comma into a point. */
export const betaTesto = (testo: string): string => testo.replace(",", ".");
