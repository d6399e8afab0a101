// The list-and-detail screen of a table: New, the list, and for the chosen row its form, history, Delete and
// the detail the caller adds (child lists, panels). Compact screens show the detail in a dialog.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { History, Plus, Trash2 } from "lucide-react";
import { entitaElimina } from "../comandi/entita";
import type { RigaJson } from "../comandi/tipi";
import { useTraduci } from "../i18n/lingua";
import { conferma } from "../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../stato/errori";
import { haRuolo } from "../stato/ruoli";
import { usaSchermata } from "../stato/schermata";
import { usaSessione } from "../stato/sessione";
import { Dialog } from "../ui/Dialog";
import { Button } from "../ui/elementi";
import { ElencoEntita, type ColonnaExtra } from "./ElencoEntita";
import { ModuloEntita } from "./ModuloEntita";
import { StoriaModifiche } from "./StoriaModifiche";
import { usaElencoEntita } from "./usaElencoEntita";
import { vista } from "./viste";
import "./entita.css";

export interface PropsSchermata {
  tabella: string;
  vincoli?: RigaJson;
  colonne?: string[];
  extra?: ColonnaExtra[];
  dettaglio?: (riga: RigaJson) => ReactNode;
  azioniDettaglio?: (riga: RigaJson) => ReactNode;
  /** Actions on the chosen row as a whole, shown in the detail's header beside History. */
  azioniTestata?: (riga: RigaJson) => ReactNode;
  predefiniti?: RigaJson;
  compatto?: boolean;
  apriDaNavigazione?: boolean;
  bloccata?: (riga: RigaJson) => boolean;
}

type Stato = { tipo: "niente" } | { tipo: "nuova" } | { tipo: "riga"; riga: RigaJson };

export function SchermataEntita(props: PropsSchermata) {
  const t = useTraduci();
  const v = vista(props.tabella);
  const attore = usaSessione((s) => s.attore);
  const apriId = usaSchermata((s) => s.apriId);
  const { righe } = usaElencoEntita(props.tabella, props.vincoli ?? null);
  const [stato, setStato] = useState<Stato>({ tipo: "niente" });
  const [storiaAperta, setStoriaAperta] = useState(false);
  const puoScrivere = haRuolo(attore, v.ruoli);

  // Every reload replaces the chosen row with its new copy, or closes it when the row is gone.
  useEffect(() => {
    setStato((s) => {
      if (s.tipo !== "riga") return s;
      const nuova = righe.find((r) => r.id === s.riga.id);
      return nuova ? { tipo: "riga", riga: nuova } : { tipo: "niente" };
    });
  }, [righe]);

  // A row named by the navigation is opened once the list holds it; until then the id waits.
  useEffect(() => {
    if (!props.apriDaNavigazione || apriId === null) return;
    const riga = righe.find((r) => r.id === apriId);
    if (!riga) return;
    setStato({ tipo: "riga", riga });
    usaSchermata.setState({ apriId: null });
  }, [props.apriDaNavigazione, apriId, righe]);

  const seleziona = useCallback((riga: RigaJson) => setStato({ tipo: "riga", riga }), []);
  const chiudi = () => setStato({ tipo: "niente" });

  const elimina = async (riga: RigaJson) => {
    if (!(await conferma(t("common.confirmDelete")))) return;
    const esito = await eseguiConAvviso(() => entitaElimina(props.tabella, Number(riga.id)));
    if (esito === undefined) return;
    setStato({ tipo: "niente" });
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };

  const riga = stato.tipo === "riga" ? stato.riga : null;
  const bloccata = riga ? !!props.bloccata?.(riga) : false;
  const titoloDettaglio = riga ? v.etichetta(riga) || t(v.titolo) : t("common.new");

  const dettaglio = stato.tipo !== "niente" && (
    <div className="dettaglio-entita" data-testid={`entity-detail-${props.tabella}`}>
      <div className="testa-dettaglio">
        <h2 data-testid={`entity-detail-title-${props.tabella}`}>{titoloDettaglio}</h2>
      </div>
      {riga && (
        <div className="azioni-dettaglio">
          <Button variant="outline" size="sm" onClick={() => setStoriaAperta(true)} data-testid={`entity-history-${props.tabella}`}>
            <History />
            {t("common.history")}
          </Button>
          {props.azioniTestata?.(riga)}
          {puoScrivere && !bloccata && (
            <Button variant="destructive" size="sm" onClick={() => void elimina(riga)} data-testid={`entity-delete-${props.tabella}`}>
              <Trash2 />
              {t("common.delete")}
            </Button>
          )}
        </div>
      )}
      <ModuloEntita
        key={riga ? String(riga.id) : "nuova"}
        tabella={props.tabella}
        riga={riga}
        vincoli={props.vincoli}
        predefiniti={props.predefiniti}
        solaLettura={bloccata}
        onSalvato={(salvata) => setStato({ tipo: "riga", riga: salvata })}
        onAnnulla={chiudi}
        azioniExtra={riga ? props.azioniDettaglio?.(riga) : undefined}
      />
      {riga && props.dettaglio?.(riga)}
    </div>
  );

  return (
    <div className={props.compatto ? "schermata-entita compatta" : "schermata-entita"} data-testid={`entity-screen-${props.tabella}`}>
      <div className="colonna-elenco">
        {puoScrivere && (
          <div className="barra-elenco">
            <Button size="sm" onClick={() => setStato({ tipo: "nuova" })} data-testid={`entity-new-${props.tabella}`}>
              <Plus />
              {t("common.new")}
            </Button>
          </div>
        )}
        <ElencoEntita
          tabella={props.tabella}
          righe={righe}
          colonne={props.colonne}
          extra={props.extra}
          selezionata={riga ? Number(riga.id) : null}
          onSeleziona={seleziona}
          ricerca={!props.compatto}
        />
      </div>
      {props.compatto ? (
        <Dialog aperto={stato.tipo !== "niente"} onChiudi={chiudi} titolo={t(v.titolo)} larghezza="56rem"
          data-testid={`entity-dialog-${props.tabella}`}>
          {dettaglio}
        </Dialog>
      ) : (
        dettaglio
      )}
      {riga && (
        <Dialog aperto={storiaAperta} onChiudi={() => setStoriaAperta(false)} titolo={t("common.history")} larghezza="48rem"
          data-testid="history-dialog">
          <StoriaModifiche tabella={props.tabella} id={Number(riga.id)} />
        </Dialog>
      )}
    </div>
  );
}
