// The library search of the library screen and of the add-from-library dialog: one call 200 ms after the
// last change of the filter, and only the newest call's reply shown.
import { useEffect, useRef, useState } from "react";
import { libreriaElenco, type FiltroLibreria } from "../../comandi/libreria";
import type { RigaJson } from "../../comandi/tipi";
import { eseguiConAvviso } from "../../stato/errori";

export const ATTESA_RICERCA_MS = 200;

/**
 * The library rows of the latest search: a call 200 ms after the last change of the filter or of `giro` (a
 * newer change cancels a pending one); a reply to an older call never replaces the rows of a newer one, and
 * a failure keeps the rows. Null until the first reply.
 */
export function usaRicercaLibreria(filtro: FiltroLibreria, giro: number): RigaJson[] | null {
  const [righe, setRighe] = useState<RigaJson[] | null>(null);
  const ultima = useRef(0);
  const chiave = JSON.stringify(filtro);
  useEffect(() => {
    const numero = ++ultima.current;
    const timer = setTimeout(() => {
      void eseguiConAvviso(() => libreriaElenco(JSON.parse(chiave) as FiltroLibreria)).then((r) => {
        if (r !== undefined && numero === ultima.current) setRighe(r);
      });
    }, ATTESA_RICERCA_MS);
    return () => clearTimeout(timer);
  }, [chiave, giro]);
  return righe;
}
