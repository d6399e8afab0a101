// A dialog whose button runs one writing command: a failure stays inside the dialog; success tells the session
// that the project changed, shows its toast ("Saved" unless given) and hands the command's reply on, or closes.
import { useState, type ReactNode } from "react";
import { useTraduci } from "../i18n/lingua";
import { avvisoOk, testoErrore } from "../stato/errori";
import { usaSessione } from "../stato/sessione";
import { Dialog } from "./Dialog";
import { Button, RigaErrore } from "./elementi";

export function DialogoComando<T>(props: {
  titolo: string;
  testid: string;
  etichetta: string;
  esegui: () => Promise<T>;
  onChiudi: () => void;
  /** Takes the reply on success; without it the dialog closes. */
  onFatto?: (risposta: T) => void;
  avviso?: string;
  distruttivo?: boolean;
  disabilitato?: boolean;
  children: ReactNode;
}) {
  const t = useTraduci();
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const vai = async () => {
    setInCorso(true);
    try {
      const risposta = await props.esegui();
      usaSessione.getState().dopoScrittura();
      avvisoOk(props.avviso ?? t("common.saved"));
      if (props.onFatto) props.onFatto(risposta);
      else props.onChiudi();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={props.titolo} data-testid={props.testid} piede={<>
      <Button variant="outline" onClick={props.onChiudi} data-testid={`${props.testid}-cancel`}>{t("common.cancel")}</Button>
      <Button variant={props.distruttivo ? "destructive" : "default"} disabled={inCorso || props.disabilitato}
        onClick={() => void vai()} data-testid={`${props.testid}-confirm`}>{props.etichetta}</Button>
    </>}>
      <div className="modulo-entita">
        {props.children}
        <RigaErrore testo={errore} data-testid={`${props.testid}-error`} />
      </div>
    </Dialog>
  );
}
