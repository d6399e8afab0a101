// Pieces the register screens share: the register summary, status counters, the status badge of a workflow,
// the dialog of a workflow action and the runner that sends an action and reports its outcome.
import { useState, type ReactNode } from "react";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { BadgeTono } from "../../ui/BadgeTono";
import { Dialog } from "../../ui/Dialog";
import { Button, type VarianteButton } from "../../ui/elementi";
import { oggiEOrizzonte, type Tono } from "../../ui/toni";
import { azioniPermesse, type Contatore, type Flusso } from "./registri";
import "./registri.css";

/** One involvement of an assessor in the work they assess. */
export interface Coinvolgimento {
  entita: string;
  id: number;
  codice: string;
  ruolo: string;
}

export interface IndipendenzaFsa {
  fsaId: number;
  utente: string;
  daNome: boolean;
  coinvolgimenti: Coinvolgimento[];
}

/** The parts of the register summary these screens read. */
export interface RiepilogoRegistri {
  indipendenza: IndipendenzaFsa[];
  sifSenzaProgramma: { sifId: number; codice: string; titolo: string; stato: string }[];
}

/** A row of status counters: each the status label, ": " and its number, in the counter's tone. */
export function Contatori(props: { voci: Contatore[]; etichetta: (stato: string) => string; "data-testid": string }) {
  return (
    <div className="contatori-registro" data-testid={props["data-testid"]}>
      {props.voci.map((c) => (
        <BadgeTono key={c.stato} tono={c.tono} data-testid={`counter-${c.stato}`}>
          <span data-count={c.numero}>{`${props.etichetta(c.stato)}: ${c.numero}`}</span>
        </BadgeTono>
      ))}
    </div>
  );
}

/** A stored status as a badge in its tone, labelled from the table's status values. */
export function BadgeStatoTono(props: { tabella: string; colonna?: string; stato: unknown; tono: Tono; suggerimento?: string }) {
  const colonna = props.colonna ?? "status";
  return (
    <BadgeTono tono={props.tono} suggerimento={props.suggerimento} data-testid={`badge-${colonna}`}>
      <span data-status={String(props.stato ?? "")}>{etichettaEnum(`${props.tabella}.${colonna}`, props.stato)}</span>
    </BadgeTono>
  );
}

/** The buttons of the actions that the row's status offers to the signed-in user's roles. */
export function PulsantiFlusso(props: {
  flusso: Flusso;
  stato: unknown;
  /** The text family: `<prefisso>.action.<a>` labels a button, `<prefisso>.help.<a>` is its tooltip. */
  prefisso: string;
  variante: (azione: string) => VarianteButton;
  onPremi: (azione: string) => void;
}) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  return azioniPermesse(props.flusso, props.stato, attore).map((a) => (
    <Button key={a} variant={props.variante(a)} title={t(`${props.prefisso}.help.${a}`)} onClick={() => props.onPremi(a)}
      data-testid={`${props.prefisso}-action-${a}`}>
      {t(`${props.prefisso}.action.${a}`)}
    </Button>
  ));
}

/**
 * Sends a workflow action; on success refreshes the screens, shows the toast and answers true. A refusal of the
 * core shows the error toast and answers false, so the caller's dialog stays open.
 */
export async function eseguiAzione(invio: () => Promise<unknown>, avviso: string): Promise<boolean> {
  if ((await eseguiConAvviso(invio)) === undefined) return false;
  usaSessione.getState().dopoScrittura();
  avvisoOk(avviso);
  return true;
}

/** The dialog of a workflow action: its fields, Cancel, and Confirm while the fields are filled in. */
export function DialogoAzione(props: {
  aperto: boolean;
  titolo: string;
  pronto: boolean;
  onChiudi: () => void;
  onConferma: () => Promise<void>;
  children: ReactNode;
  "data-testid": string;
}) {
  const t = useTraduci();
  const [inCorso, setInCorso] = useState(false);
  const conferma = async () => {
    setInCorso(true);
    try {
      await props.onConferma();
    } finally {
      setInCorso(false);
    }
  };
  return (
    <Dialog aperto={props.aperto} onChiudi={props.onChiudi} titolo={props.titolo} data-testid={props["data-testid"]}
      piede={(
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="action-cancel">{t("common.cancel")}</Button>
          <Button disabled={!props.pronto || inCorso} onClick={() => void conferma()} data-testid="action-confirm">
            {inCorso ? t("registers.working") : t("registers.confirm")}
          </Button>
        </>
      )}>
      <form className="modulo-azione" onSubmit={(e) => {
        e.preventDefault();
        if (props.pronto && !inCorso) void conferma();
      }}>
        {props.children}
      </form>
    </Dialog>
  );
}

/** Today as a UTC calendar date, the preset of the date fields of the workflow dialogs. */
export const oggiUtc = () => oggiEOrizzonte(Date.now()).oggi;
