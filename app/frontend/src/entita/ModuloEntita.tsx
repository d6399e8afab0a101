// The generic form: a row's fields by section, Save through the generic entity commands, the core's refusal
// shown in the form with the typed values kept, and the section help boxes.
import { useEffect, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { entitaAggiorna, entitaCrea } from "../comandi/entita";
import type { RigaJson } from "../comandi/tipi";
import { chiaveEsiste, useTraduci } from "../i18n/lingua";
import { avvisoOk, testoErrore } from "../stato/errori";
import { haRuolo } from "../stato/ruoli";
import { usaSessione } from "../stato/sessione";
import { Button, RigaErrore } from "../ui/elementi";
import { CampoEntita } from "./CampoEntita";
import { vista, type SezioneModulo } from "./viste";
import type { TipoWidget } from "./widget";

export type ControlloCampo = (valore: unknown, disabled: boolean, onChange: (v: unknown) => void) => ReactNode;

export interface PropsModulo {
  tabella: string;
  riga?: RigaJson | null;
  vincoli?: RigaJson;
  predefiniti?: RigaJson;
  sezioni?: SezioneModulo[];
  widget?: Record<string, TipoWidget>;
  onSalvato?: (riga: RigaJson) => void;
  onAnnulla?: () => void;
  azioniExtra?: ReactNode;
  solaLettura?: boolean;
  controlli?: Record<string, ControlloCampo>;
  /** Saves through other commands than the generic ones (no project write); only fields with a value are sent. */
  salvataggio?: (dati: RigaJson, nuova: boolean) => Promise<RigaJson>;
  /** A field the current values make read-only (a value the core computes). */
  calcolato?: (colonna: string, valori: RigaJson) => boolean;
  /** A note under the sections, from the values being edited. */
  nota?: (valori: RigaJson) => ReactNode;
  /** Buttons beside Save that read or change the values being edited. */
  azioniValori?: (valori: RigaJson, cambia: (modifiche: RigaJson) => void) => ReactNode;
  /** Sends an existing row's values in place of the generic update (records with a command of their own). */
  invia?: (dati: RigaJson) => Promise<RigaJson>;
  /** The toast after a save, from the row before and the saved one; "Saved" when absent. */
  testoSalvato?: (prima: RigaJson, salvata: RigaJson) => string;
  /** Shown above the sections with the current values, a setter and whether they differ from the row. */
  intestazione?: (stato: { valori: RigaJson; imposta: (colonna: string, valore: unknown) => void; modificato: boolean }) => ReactNode;
}

const assente = (v: unknown) => v === null || v === undefined;

/** Whether any of `campi` differs between the values and the row; null and absent count as equal. */
export function valoriModificati(valori: RigaJson, riga: RigaJson, campi: string[]): boolean {
  return campi.some((c) => !(assente(valori[c]) && assente(riga[c])) && valori[c] !== riga[c]);
}

const CHIAVE_SEZIONI_CHIUSE = "qrv.aiuti.sezioniChiuse";

/** The closed section help boxes; unreadable content counts as none closed. */
export function sezioniChiuse(): string[] {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(CHIAVE_SEZIONI_CHIUSE) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

function ricordaSezioniChiuse(chiavi: string[]): void {
  try {
    localStorage.setItem(CHIAVE_SEZIONI_CHIUSE, JSON.stringify(chiavi));
  } catch {
    // A storage that refuses only costs the remembered state.
  }
}

/** A section's help box, which the user may close; closed boxes stay closed on every form. */
export function AiutoSezione(props: { chiave: string }) {
  const t = useTraduci();
  const [chiusa, setChiusa] = useState(() => sezioniChiuse().includes(props.chiave));
  const imposta = (c: boolean) => {
    const altre = sezioniChiuse().filter((k) => k !== props.chiave);
    ricordaSezioniChiuse(c ? [...altre, props.chiave] : altre);
    setChiusa(c);
  };
  if (chiusa)
    return (
      <button type="button" className="collegamento piccolo" onClick={() => imposta(false)} data-testid="section-help-show">
        {t("help.showSection")}
      </button>
    );
  return (
    <div className="aiuto-sezione" data-testid="section-help">
      <p>{t(props.chiave)}</p>
      <button type="button" className="btn btn-ghost btn-icon" aria-label={t("help.hideSection")} title={t("help.hideSection")}
        onClick={() => imposta(true)} data-testid="section-help-hide">
        <X />
      </button>
    </div>
  );
}

export function ModuloEntita(props: PropsModulo) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const v = vista(props.tabella);
  const sezioni = props.sezioni ?? v.sezioni;
  const nuova = !props.riga;
  const iniziali = (): RigaJson => (props.riga ? { ...props.riga } : { ...props.predefiniti, ...props.vincoli });
  const [valori, setValori] = useState<RigaJson>(iniziali);
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);

  // A reload hands a new object with the same values: only a row whose values differ restarts the form, so
  // what the user is typing survives a save made elsewhere on the screen.
  const firma = JSON.stringify(props.riga ?? null);
  const [firmaMostrata, setFirmaMostrata] = useState(firma);
  useEffect(() => {
    if (firma === firmaMostrata) return;
    setFirmaMostrata(firma);
    setValori(iniziali());
    setErrore(null);
  }, [firma]);

  const puoScrivere = !props.solaLettura && haRuolo(attore, v.ruoli);
  const vincoli = props.vincoli ?? {};
  const campi = sezioni.flatMap((s) => s.campi);

  const salva = async () => {
    const dati: RigaJson = nuova ? { ...props.predefiniti } : {};
    for (const c of campi) {
      if (nuova || props.salvataggio) {
        if (valori[c] !== undefined) dati[c] = valori[c];
      } else dati[c] = valori[c] ?? null;
    }
    Object.assign(dati, vincoli);
    setInCorso(true);
    try {
      const salvata = props.salvataggio
        ? await props.salvataggio(dati, nuova)
        : nuova
          ? await entitaCrea(props.tabella, dati)
          : props.invia
            ? await props.invia(dati)
            : await entitaAggiorna(props.tabella, Number(props.riga!.id), dati);
      setErrore(null);
      if (!props.salvataggio) usaSessione.getState().dopoScrittura();
      avvisoOk(props.testoSalvato && props.riga ? props.testoSalvato(props.riga, salvata) : t("common.saved"));
      setValori({ ...salvata });
      setFirmaMostrata(JSON.stringify(salvata));
      props.onSalvato?.(salvata);
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };

  return (
    <form
      className="modulo-entita"
      onSubmit={(e) => {
        e.preventDefault();
        if (puoScrivere && !inCorso) void salva();
      }}
      data-testid={`entity-form-${props.tabella}`}
    >
      {props.intestazione?.({
        valori,
        imposta: (c, v) => setValori((prima) => ({ ...prima, [c]: v })),
        modificato: props.riga ? valoriModificati(valori, props.riga, campi) : true,
      })}
      {sezioni.map((sezione, i) => (
        <fieldset key={i} className="sezione-modulo">
          {sezione.titolo && <legend className="titolo-sezione">{t(sezione.titolo)}</legend>}
          {sezione.aiuto && chiaveEsiste(sezione.aiuto) && <AiutoSezione chiave={sezione.aiuto} />}
          <div className="griglia-modulo">
            {sezione.campi.map((c) => {
              const disabilitato = !puoScrivere || c in vincoli || !!props.calcolato?.(c, valori);
              const cambia = (nuovo: unknown) => setValori((prima) => ({ ...prima, [c]: nuovo }));
              const personale = props.controlli?.[c];
              return personale ? (
                <div key={c} className="campo-entita">{personale(valori[c], disabilitato, cambia)}</div>
              ) : (
                <CampoEntita
                  key={c}
                  tabella={props.tabella}
                  colonna={c}
                  valore={valori[c]}
                  onChange={cambia}
                  widget={props.widget?.[c]}
                  disabled={disabilitato}
                />
              );
            })}
          </div>
        </fieldset>
      ))}
      {props.nota?.(valori)}
      <RigaErrore testo={errore} data-testid={`entity-error-${props.tabella}`} />
      <div className="azioni-modulo">
        {puoScrivere && (
          <Button type="submit" disabled={inCorso} data-testid={`entity-save-${props.tabella}`}>
            {nuova ? t("common.create") : t("common.save")}
          </Button>
        )}
        {props.onAnnulla && (
          <Button variant="outline" onClick={props.onAnnulla} data-testid={`entity-cancel-${props.tabella}`}>
            {t("common.cancel")}
          </Button>
        )}
        {puoScrivere && props.azioniValori?.(valori, (m) => setValori((prima) => ({ ...prima, ...m })))}
        {props.azioniExtra}
      </div>
    </form>
  );
}
