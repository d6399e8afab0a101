// Reference options of the selects and cells: one load per table and data revision, shared by the whole
// front end. Users come from the users list; any other table from its rows, named by its view.
import { useEffect, useState } from "react";
import { entitaElenco } from "../comandi/entita";
import { utentiElenco } from "../comandi/sessione";
import { usaSessione } from "../stato/sessione";
import { vistaOpzionale } from "./viste";

export interface OpzioneRiferimento {
  id: number;
  testo: string;
}

const cache = new Map<string, { revisione: number; promessa: Promise<OpzioneRiferimento[]> }>();

async function carica(tabella: string): Promise<OpzioneRiferimento[]> {
  if (tabella === "user_profile") return (await utentiElenco()).map((u) => ({ id: u.id, testo: u.nome }));
  const v = vistaOpzionale(tabella);
  return (await entitaElenco(tabella)).map((r) => ({ id: Number(r.id), testo: v ? v.etichetta(r) : String(r.id) }));
}

/**
 * The options of a table at the current data revision. A failed load gives an empty list without a notice and
 * is not kept, so the next request loads again.
 */
export function opzioniRiferimento(tabella: string): Promise<OpzioneRiferimento[]> {
  const revisione = usaSessione.getState().revisione;
  const voce = cache.get(tabella);
  if (voce && voce.revisione === revisione) return voce.promessa;
  const nuova = {
    revisione,
    promessa: carica(tabella).catch(() => {
      if (cache.get(tabella) === nuova) cache.delete(tabella);
      return [];
    }),
  };
  cache.set(tabella, nuova);
  return nuova.promessa;
}

/** Empties the cache (tests start from nothing). */
export function svuotaOpzioniRiferimento(): void {
  cache.clear();
}

/** For components: the options of a table (none while loading or without a table), reloaded with the data. */
export function usaOpzioniRiferimento(tabella: string | undefined): OpzioneRiferimento[] | undefined {
  const revisione = usaSessione((s) => s.revisione);
  const [opzioni, setOpzioni] = useState<OpzioneRiferimento[] | undefined>(undefined);
  useEffect(() => {
    if (!tabella) return;
    let attuale = true;
    void opzioniRiferimento(tabella).then((o) => {
      if (attuale) setOpzioni(o);
    });
    return () => {
      attuale = false;
    };
  }, [tabella, revisione]);
  return opzioni;
}
