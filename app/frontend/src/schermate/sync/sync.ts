// The pull's choices as the screen keeps them: a side per conflict and the rows left out, turned into the
// command's `risoluzioni` and `escludi`, and the rule that enables Apply.
import type { ConflittoSync, EntitaEsclusa, LatoConflitto, Risoluzione } from "../../comandi/sync";

/** The key of a row: its table and global id. */
export const chiaveRiga = (r: { entity: string; entityGlobalUid: string }) => `${r.entity}\u0000${r.entityGlobalUid}`;

/** The key of a conflict: its row, and the column for a field conflict (one row may hold several). */
export function chiaveConflitto(c: ConflittoSync): string {
  return c.tipo.tipo === "campoDiverso" ? `${chiaveRiga(c)}\u0000${c.tipo.campo}` : chiaveRiga(c);
}

export interface Scelte {
  lati: Record<string, LatoConflitto>;
  escluse: EntitaEsclusa[];
}

export const eEsclusa = (scelte: Scelte, r: { entity: string; entityGlobalUid: string }) =>
  scelte.escluse.some((e) => chiaveRiga(e) === chiaveRiga(r));

/** The sides chosen for conflicts whose row still takes part in the pull. */
export function risoluzioni(conflitti: ConflittoSync[], scelte: Scelte): Risoluzione[] {
  const fuori: Risoluzione[] = [];
  for (const c of conflitti) {
    const lato = scelte.lati[chiaveConflitto(c)];
    if (!lato || eEsclusa(scelte, c)) continue;
    fuori.push({
      entity: c.entity,
      entityGlobalUid: c.entityGlobalUid,
      ...(c.tipo.tipo === "campoDiverso" ? { campo: c.tipo.campo } : {}),
      lato,
    });
  }
  return fuori;
}

/** Apply may be sent once every conflict has a side or its row is left out. */
export function sceltePronte(conflitti: ConflittoSync[], scelte: Scelte): boolean {
  return conflitti.every((c) => eEsclusa(scelte, c) || scelte.lati[chiaveConflitto(c)] !== undefined);
}
