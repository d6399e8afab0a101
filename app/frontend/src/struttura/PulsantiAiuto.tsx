// The two help entries as buttons; a window that cannot be opened gives an error toast.
import { apriAiuto } from "../aiuto/apriAiuto";
import { traduci, useTraduci } from "../i18n/lingua";
import { usaAvvisi } from "../stato/avvisi";
import { Button } from "../ui/elementi";
import { vociAiuto } from "./navigazione";
import type { IdDocumento } from "../aiuto/documenti";

function messaggio(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Opens a help document at its beginning in the interface language; a failure is the toast help.openError. */
export function apriAiutoConAvviso(doc: IdDocumento): void {
  apriAiuto(doc).catch((e) => {
    usaAvvisi.getState().mostra("errore", traduci("help.openError", { error: messaggio(e) }));
  });
}

export function PulsantiAiuto(props: { variant?: "outline" | "ghost" }) {
  const t = useTraduci();
  const ghost = props.variant === "ghost";
  return (
    <>
      {vociAiuto.map((v) => (
        <Button
          key={v.doc}
          variant={ghost ? "ghost" : "outline"}
          size={ghost ? "sm" : "default"}
          onClick={() => apriAiutoConAvviso(v.doc)}
          data-testid={`help-${v.doc}`}
        >
          <v.icona />
          {t(v.titolo)}
        </Button>
      ))}
    </>
  );
}
