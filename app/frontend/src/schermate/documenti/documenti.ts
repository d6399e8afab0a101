// The rules of the document register that hold without a window: filter values, workflow actions per status,
// the summary counts, the register's filter and the byte-size text.
import type { RigaJson } from "../../comandi/tipi";

export const TIPI_DOCUMENTO = [
  "procedure", "fsmp", "io_list", "certificate", "manual", "drawing", "p_id", "photo", "specification", "datasheet",
  "calculation", "report", "standard", "other",
] as const;

export const STATI_DOCUMENTO = ["draft", "review", "approved", "active", "archived", "obsolete"] as const;

const AZIONI: Record<string, readonly string[]> = {
  draft: ["submit_review", "obsolete"],
  review: ["review", "reject", "approve", "obsolete"],
  approved: ["activate", "archive", "new_revision", "obsolete"],
  active: ["archive", "new_revision", "obsolete"],
  archived: ["new_revision", "obsolete"],
  obsolete: [],
};

/** The workflow actions a document in `stato` offers; none for an unknown status. */
export function azioniDocumento(stato: unknown): readonly string[] {
  return typeof stato === "string" ? (AZIONI[stato] ?? []) : [];
}

/** The actions whose comment box text travels with them. */
export const AZIONI_CON_COMMENTI: ReadonlySet<string> = new Set(["review", "reject", "approve"]);
/** The actions that ask before they run. */
export const AZIONI_DA_CONFERMARE: ReadonlySet<string> = new Set(["obsolete", "new_revision"]);

/** The button style of a workflow action. */
export function varianteAzione(azione: string): "default" | "destructive" | "outline" {
  if (azione === "approve" || azione === "submit_review" || azione === "activate") return "default";
  if (azione === "obsolete" || azione === "reject") return "destructive";
  return "outline";
}

export interface FiltriDocumenti {
  testo: string;
  tipo: string;
  stato: string;
  categoria: string;
}

export const FILTRI_VUOTI: FiltriDocumenti = { testo: "", tipo: "", stato: "", categoria: "" };

const CAMPI_RICERCA = ["document_number", "title", "description", "keywords"];

/** The documents that pass every filter set; the search looks at number, title, description and keywords. */
export function filtraDocumenti(righe: RigaJson[], f: FiltriDocumenti): RigaJson[] {
  const q = f.testo.trim().toLowerCase();
  return righe.filter((r) => {
    if (f.tipo !== "" && r.document_type !== f.tipo) return false;
    if (f.stato !== "" && r.status !== f.stato) return false;
    if (f.categoria !== "" && Number(r.category_id) !== Number(f.categoria)) return false;
    if (q === "") return true;
    return CAMPI_RICERCA.some((c) => typeof r[c] === "string" && (r[c] as string).toLowerCase().includes(q));
  });
}

/** The counts of the register's subtitle, over all documents. */
export function riepilogoDocumenti(righe: RigaJson[]) {
  const conta = (s: string) => righe.filter((r) => r.status === s).length;
  return { total: righe.length, draft: conta("draft"), review: conta("review"), approved: conta("approved"), active: conta("active") };
}

/** A byte count as text: B below 1024, then KB, then MB with one decimal; nothing for a value that is no number. */
export function testoDimensione(v: unknown): string {
  if (typeof v !== "number" || !Number.isFinite(v)) return "";
  if (v < 1024) return `${v} B`;
  if (v < 1048576) return `${(v / 1024).toFixed(1)} KB`;
  return `${(v / 1048576).toFixed(1)} MB`;
}

/** Two id sets are equal when they have the same size and the same members, in any order. */
export function stessiId(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  const s = new Set(a);
  return b.every((x) => s.has(x));
}

/** The name a save dialog proposes for a file: its stored name, else the fallback. */
export function nomeProposto(nome: unknown, riserva: string): string {
  return typeof nome === "string" && nome.trim() !== "" ? nome : riserva;
}
