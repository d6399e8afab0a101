// The list loader of the generic screens: the rows of a table with optional filters, loaded again when the
// filters change and after every write (the session's data revision).
import { useCallback, useEffect, useState } from "react";
import { entitaElenco } from "../comandi/entita";
import type { RigaJson } from "../comandi/tipi";
import { eseguiConAvviso } from "../stato/errori";
import { usaSessione } from "../stato/sessione";

export function usaElencoEntita(tabella: string, filtri?: Record<string, unknown> | null) {
  const revisione = usaSessione((s) => s.revisione);
  const [righe, setRighe] = useState<RigaJson[]>([]);
  const [caricato, setCaricato] = useState(false);
  const [giro, setGiro] = useState(0);
  // Compared as JSON text: callers pass a new object on every render.
  const chiave = JSON.stringify(filtri ?? null);
  useEffect(() => {
    let attuale = true;
    const f = JSON.parse(chiave) as Record<string, unknown> | null;
    void eseguiConAvviso(() => entitaElenco(tabella, f)).then((r) => {
      // A failure keeps the rows already shown.
      if (!attuale) return;
      if (r !== undefined) setRighe(r);
      setCaricato(true);
    });
    return () => {
      attuale = false;
    };
  }, [tabella, chiave, revisione, giro]);
  const ricarica = useCallback(() => setGiro((g) => g + 1), []);
  return { righe, caricato, ricarica };
}
