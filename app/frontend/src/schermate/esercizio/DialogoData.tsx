// A detail action that asks one required date (preset to today each time it opens) and runs with it; the
// dialog closes only when the action reports success, and its buttons stay disabled while the action runs.
import { useState } from "react";
import { CalendarCheck } from "lucide-react";
import { useTraduci } from "../../i18n/lingua";
import { Dialog } from "../../ui/Dialog";
import { Button, FieldLabel, Input } from "../../ui/elementi";
import { oggiEOrizzonte } from "../analisi/cruscotto";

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
  const [inCorso, setInCorso] = useState(false);

  const apri = () => {
    setData(oggiEOrizzonte(Date.now()).oggi);
    setAperto(true);
  };
  const conferma = async () => {
    setInCorso(true);
    try {
      if (await props.azione(data)) setAperto(false);
    } finally {
      setInCorso(false);
    }
  };

  return (
    <>
      <Button variant="secondary" onClick={apri} data-testid={id}>
        <CalendarCheck />
        {t(props.testo)}
      </Button>
      <Dialog aperto={aperto} onChiudi={() => !inCorso && setAperto(false)} titolo={t(props.testo)} data-testid={`${id}-dialog`}
        piede={
          <>
            <Button variant="outline" disabled={inCorso} onClick={() => setAperto(false)} data-testid={`${id}-cancel`}>
              {t("common.cancel")}
            </Button>
            <Button disabled={inCorso || data === ""} onClick={() => void conferma()} data-testid={`${id}-confirm`}>
              {inCorso ? t("operations.working") : t("registers.confirm")}
            </Button>
          </>
        }>
        <FieldLabel htmlFor={`${id}-date`} obbligatorio>{t(props.campo)}</FieldLabel>
        <Input id={`${id}-date`} type="date" required value={data} onChange={(e) => setData(e.target.value)}
          data-testid={`${id}-date`} />
      </Dialog>
    </>
  );
}
