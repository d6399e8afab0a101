// The register summary as the screens read it: loaded on opening and after every write (the session's data
// revision); a failure leaves it absent without a notice, so a screen simply shows no summary.
import { useEffect, useState } from "react";
import { registri2Riepilogo } from "../comandi/registri";
import { usaSessione } from "./sessione";

/** The summary, typed as the parts the caller reads; null until loaded and after a failure. */
export function usaRiepilogoRegistri<T>(): T | null {
  const revisione = usaSessione((s) => s.revisione);
  const [riepilogo, setRiepilogo] = useState<T | null>(null);
  useEffect(() => {
    let attuale = true;
    registri2Riepilogo().then(
      (r) => attuale && setRiepilogo(r as T),
      () => attuale && setRiepilogo(null),
    );
    return () => {
      attuale = false;
    };
  }, [revisione]);
  return riepilogo;
}
