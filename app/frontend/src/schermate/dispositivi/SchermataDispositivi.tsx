// The project devices screen: the device list and form, devices added from the library, a copied device
// compared with and updated from its library device, its library documents imported, its calculated values
// and, for a composite, its members and architecture.
import { useEffect, useMemo, useState } from "react";
import { BookOpen, FileInput, GitCompare, Plus } from "lucide-react";
import {
  dispositivoAggiornaDaLibreria, dispositivoConfrontaLibreria, dispositivoDaLibreria, dispositivoDettaglioComposito,
  dispositivoImportaDocumenti,
} from "../../comandi/libreria";
import type { RigaJson } from "../../comandi/tipi";
import { formattaData } from "../../i18n/formati";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliProgetto, ruoliSicurezza } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Badge, Button, Card, Input, PageHeader, Select } from "../../ui/elementi";
import { CellaEntita } from "../../entita/CellaEntita";
import { ElencoEntita, type ColonnaExtra } from "../../entita/ElencoEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { tipoWidget } from "../../entita/widget";
import { usaRicercaLibreria } from "../libreria/ricerca";
import { flagAttivo, PREDEFINITI_DISPOSITIVO } from "./dispositivi";
import { SchedaArchitettura, SchedaValoriCalcolati } from "./SchedeDispositivo";
import "../sif/sif.css";

const testo = (v: unknown) => (v === null || v === undefined ? "" : String(v));
export const TIPI_DISPOSITIVO = ["input", "logic", "output"];
const COLONNE_AGGIUNTA = ["device_type", "manufacturer", "model", "sil_capable", "systematic_capability", "pfd_value"];

export function SchermataDispositivi() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const revisione = usaSessione((s) => s.revisione);
  const [aggiungi, setAggiungi] = useState(false);
  const [confronto, setConfronto] = useState<RigaJson | null>(null);

  const extra: ColonnaExtra[] = useMemo(() => [{
    id: "origine", titolo: t("devices.origin"), cella: (r) => (
      <>
        {testo(r.library_uid) !== "" && <Badge>{t("devices.fromLibrary")}</Badge>}
        {flagAttivo(r.is_composite) && <> <Badge>{t("library.composite")}</Badge></>}
      </>
    ),
  }], [t]);

  const importaDocumenti = async (r: RigaJson) => {
    const esito = (await eseguiConAvviso(() => dispositivoImportaDocumenti(Number(r.id)))) as
      { importati?: number; giaPresenti?: number } | undefined;
    if (esito === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("devices.documentsImported", { imported: esito.importati ?? 0, present: esito.giaPresenti ?? 0 }));
  };

  return (
    <div className="schermata-sif" data-testid="devices-screen">
      <PageHeader titolo={t("nav.devices")} sottotitolo={t("devices.subtitle")} azioni={haRuolo(attore, ruoliSicurezza) && (
        <Button variant="secondary" onClick={() => setAggiungi(true)} data-testid="devices-add-from-library">
          <BookOpen />{t("devices.addFromLibrary")}
        </Button>
      )} />
      <SchermataEntita tabella="device" predefiniti={PREDEFINITI_DISPOSITIVO} extra={extra} apriDaNavigazione
        azioniTestata={(r) => testo(r.library_uid) !== "" && (
          <>
            <Button variant="outline" size="sm" onClick={() => setConfronto(r)} data-testid="device-compare">
              <GitCompare />{t("devices.compare")}
            </Button>
            {haRuolo(attore, ruoliProgetto) && (
              <Button variant="outline" size="sm" onClick={() => void importaDocumenti(r)} data-testid="device-import-documents">
                <FileInput />{t("devices.importDocuments")}
              </Button>
            )}
          </>
        )}
        dettaglio={(r) => (
          <>
            <SchedaValoriCalcolati riga={r} />
            {flagAttivo(r.is_composite) && (
              <>
                <Card titolo={t("library.components")} data-testid="device-components">
                  <p className="muted piccolo">{t("library.componentsHint")}</p>
                  <SchermataEntita tabella="device_component" compatto vincoli={{ parent_id: r.id }}
                    predefiniti={{ quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: 0 }} />
                </Card>
                <SchedaArchitettura carica={() => dispositivoDettaglioComposito(Number(r.id))} riga={r}
                  chiave={`${testo(r.id)}|${testo(r.updated_at)}|${revisione}`} />
              </>
            )}
          </>
        )} />
      {aggiungi && <DialogoAggiungiDaLibreria onChiudi={() => setAggiungi(false)} />}
      {confronto && <DialogoConfronto dispositivo={confronto} onChiudi={() => setConfronto(null)} />}
    </div>
  );
}

/** The library search and a row per library device with Add; it stays open for further additions. */
export function DialogoAggiungiDaLibreria(props: { onChiudi: () => void }) {
  const t = useTraduci();
  const [ricerca, setRicerca] = useState("");
  const [tipo, setTipo] = useState("");
  const [inCorso, setInCorso] = useState(false);
  const righe = usaRicercaLibreria({ ricerca, tipo: tipo === "" ? null : tipo }, 0);
  const extra: ColonnaExtra[] = useMemo(() => [
    { id: "composito", titolo: "", dopo: "model", cella: (r) => (flagAttivo(r.is_composite) ? `(${t("library.composite")})` : null) },
    {
      id: "aggiungi", titolo: "", cella: (r) => (
        <Button size="sm" disabled={inCorso} onClick={(e) => {
          e.stopPropagation();
          void aggiungi(r);
        }} data-testid="devices-library-add" data-uid={testo(r.global_uid)}>
          <Plus />{t("common.add")}
        </Button>
      ),
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
  ], [t, inCorso]);

  const aggiungi = async (r: RigaJson) => {
    setInCorso(true);
    try {
      const esito = await eseguiConAvviso(() => dispositivoDaLibreria(testo(r.global_uid)));
      if (esito === undefined) return;
      usaSessione.getState().dopoScrittura();
      avvisoOk(t("devices.added", { name: `${testo(r.manufacturer)} ${testo(r.model)}` }));
    } finally {
      setInCorso(false);
    }
  };

  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("devices.addFromLibraryTitle")} larghezza="60rem"
      data-testid="devices-library-dialog">
      <div className="barra-filtri">
        <Input autoFocus placeholder={t("library.searchPlaceholder")} value={ricerca} onChange={(e) => setRicerca(e.target.value)}
          data-testid="devices-library-search" />
        <Select value={tipo} onChange={(e) => setTipo(e.target.value)} data-testid="devices-library-type">
          <option value="">{t("library.allTypes")}</option>
          {TIPI_DISPOSITIVO.map((x) => <option key={x} value={x}>{etichettaEnum("device.device_type", x)}</option>)}
        </Select>
      </div>
      {righe === null ? (
        <p className="muted">{t("common.loading")}</p>
      ) : righe.length === 0 ? (
        <p className="muted" data-testid="devices-library-empty">{t("devices.libraryEmpty")}</p>
      ) : (
        // The list of the library screen: a large library draws only the rows in sight.
        <div data-testid="devices-library-list">
          <ElencoEntita tabella="device" righe={righe} colonne={COLONNE_AGGIUNTA} extra={extra} ricerca={false} />
        </div>
      )}
    </Dialog>
  );
}

interface Confronto {
  inLibreria: boolean;
  librarySyncedAt: string | null;
  libraryUpdatedAt: string | null;
  differenze: { campo: string; progetto: unknown; libreria: unknown }[];
  componentiDiversi: boolean;
}

/** The differences between a copied device and its library device, with Update from library when they differ. */
export function DialogoConfronto(props: { dispositivo: RigaJson; onChiudi: () => void }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const d = props.dispositivo;
  const [confronto, setConfronto] = useState<Confronto | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const id = Number(d.id);
  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => dispositivoConfrontaLibreria(id)).then((c) => {
      if (attuale && c !== undefined) setConfronto(c as Confronto);
    });
    return () => {
      attuale = false;
    };
  }, [id]);

  const identico = !!confronto && confronto.differenze.length === 0 && !confronto.componentiDiversi;
  const aggiorna = async () => {
    if (!(await conferma(t("devices.confirmUpdate")))) return;
    setInCorso(true);
    const esito = await eseguiConAvviso(() => dispositivoAggiornaDaLibreria(id));
    setInCorso(false);
    if (esito === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("devices.updated"));
    props.onChiudi();
  };
  const date = confronto && [
    confronto.librarySyncedAt && t("devices.syncedAt", { date: formattaData(confronto.librarySyncedAt) }),
    confronto.libraryUpdatedAt && t("devices.libraryUpdatedAt", { date: formattaData(confronto.libraryUpdatedAt) }),
  ].filter(Boolean).join(" · ");

  return (
    <Dialog aperto onChiudi={props.onChiudi} larghezza="52rem" data-testid="device-compare-dialog"
      titolo={`${t("devices.compareTitle")} — ${testo(d.manufacturer)} ${testo(d.model)}`}
      piede={<>
        <Button variant="outline" onClick={props.onChiudi} data-testid="device-compare-close">{t("common.close")}</Button>
        {confronto?.inLibreria && !identico && haRuolo(attore, ruoliSicurezza) && (
          <Button disabled={inCorso} onClick={() => void aggiorna()} data-testid="device-update-from-library">
            {t("devices.updateFromLibrary")}
          </Button>
        )}
      </>}>
      {!confronto ? (
        <p className="muted">{t("common.loading")}</p>
      ) : (
        <div className="schermata-sif">
          {date && <p className="muted piccolo" data-testid="device-compare-dates">{date}</p>}
          {!confronto.inLibreria && <p className="testo-rosso" data-testid="device-not-in-library">{t("devices.notInLibrary")}</p>}
          {confronto.inLibreria && identico && (
            <p className="testo-verde" data-testid="device-no-differences">{t("devices.noDifferences")}</p>
          )}
          {confronto.componentiDiversi && <p className="nota-avviso" data-testid="device-components-differ">{t("devices.componentsDiffer")}</p>}
          {confronto.differenze.length > 0 && (
            <div className="tabella-bordata">
              <table className="tabella">
                <thead>
                  <tr><th>{t("devices.field")}</th><th>{t("devices.projectValue")}</th><th>{t("devices.libraryValue")}</th></tr>
                </thead>
                <tbody>
                  {confronto.differenze.map((x) => (
                    <tr key={x.campo} data-testid="device-difference" data-field={x.campo}>
                      <td>{t(`field.device.${x.campo}`)}</td>
                      {/* The column's own kind: the form shows λD read-only, here it needs its exponent form. */}
                      <td><CellaEntita tabella="device" colonna={x.campo} valore={x.progetto} widget={tipoWidget(x.campo)} /></td>
                      <td><CellaEntita tabella="device" colonna={x.campo} valore={x.libreria} widget={tipoWidget(x.campo)} /></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </Dialog>
  );
}
