// A detail action that asks one required date (preset to today each time it opens) and runs with it; the
// dialog closes only when the action reports success.
import { useState } from "react";
import { CalendarCheck } from "lucide-react";
import { useTraduci } from "../../i18n/lingua";
import { CampoData } from "../../ui/CampoData";
import { Button, FieldLabel } from "../../ui/elementi";
import { DialogoAzione, oggiUtc } from "../registri/comuni";

export function DialogoData(props: {
  /** The key of the button's text, also the dialog's title. */
  testo: string;
  /** The key of the date's label. */
  campo: string;
  /** Runs with the chosen date; true when it succeeded. */
  azione: (data: string) => Promise<boolean>;
  "data-testid": string;
}) {
  const t = useTraduci();
  const id = props["data-testid"];
  const [aperto, setAperto] = useState(false);
  const [data, setData] = useState("");

  return (
    <>
      <Button variant="secondary" onClick={() => {
        setData(oggiUtc());
        setAperto(true);
      }} data-testid={id}>
        <CalendarCheck />
        {t(props.testo)}
      </Button>
      <DialogoAzione aperto={aperto} titolo={t(props.testo)} pronto={data !== ""} onChiudi={() => setAperto(false)}
        onConferma={async () => {
          if (await props.azione(data)) setAperto(false);
        }} data-testid={`${id}-dialog`}>
        <div>
          <FieldLabel htmlFor={`${id}-date`} obbligatorio>{t(props.campo)}</FieldLabel>
          <CampoData id={`${id}-date`} required valore={data} onChange={(v) => setData(v ?? "")} data-testid={`${id}-date`} />
        </div>
      </DialogoAzione>
    </>
  );
}
