// The rules of the SRS screen that hold without a window: statuses, actions per status, editability, the
// summary counts, the list filter and the target of a SIL.
import type { RigaJson } from "../../comandi/tipi";

export const STATI_SRS = ["draft", "review", "approved", "implemented", "obsolete"] as const;

/** The workflow actions an SRS in `stato` offers. */
export function azioniSrs(stato: unknown): readonly string[] {
  if (stato === "draft") return ["submit_review"];
  if (stato === "review") return ["review", "approve"];
  if (stato === "approved") return ["implement"];
  return [];
}

/** An SRS can be edited while in draft or review. */
export const srsModificabile = (stato: unknown) => stato === "draft" || stato === "review";

export function riepilogoSrs(righe: RigaJson[]) {
  const conta = (s: string) => righe.filter((r) => r.status === s).length;
  return { total: righe.length, draft: conta("draft"), review: conta("review"), approved: conta("approved"), implemented: conta("implemented") };
}

/** The SRS whose title, number or SIF code holds the text (case-insensitive) and whose status matches. */
export function filtraSrs(righe: RigaJson[], testo: string, stato: string, codiciSif: Map<number, string>): RigaJson[] {
  const q = testo.trim().toLowerCase();
  return righe.filter((r) => {
    if (stato !== "" && r.status !== stato) return false;
    if (q === "") return true;
    const testi = [r.title, r.document_number, codiciSif.get(Number(r.sif_id))];
    return testi.some((x) => typeof x === "string" && x.toLowerCase().includes(q));
  });
}

export interface Bersaglio {
  sil: number;
  target: number;
}

/** The target of the SIL chosen in the form when it differs from the entered one; otherwise none. */
export function bersaglioDaUsare(bersagli: Bersaglio[] | undefined, sil: unknown, attuale: unknown): number | null {
  const b = bersagli?.find((x) => x.sil === Number(sil));
  if (!b || b.target === attuale) return null;
  return b.target;
}
