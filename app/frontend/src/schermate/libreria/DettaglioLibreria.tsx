// The detail panel of the library screen: a library device's calculated values, its form (computed columns
// read-only), a composite's members and architecture, and the device's attached documents.
import { useEffect, useState } from "react";
import { Calculator, Download, ExternalLink, Pencil, Plus, Trash2, Upload } from "lucide-react";
import {
  libreriaAggiorna, libreriaComponenteAggiorna, libreriaComponenteCrea, libreriaComponenteElimina, libreriaComponenti,
  libreriaCrea, libreriaDettaglioComposito, libreriaDocumenti, libreriaDocumentoAggiorna, libreriaDocumentoApri,
  libreriaDocumentoCarica, libreriaDocumentoElimina, libreriaDocumentoEsporta, libreriaElenco, libreriaElimina, libreriaLeggi,
} from "../../comandi/libreria";
import type { RigaJson } from "../../comandi/tipi";
import { formattaData, formattaNumero, nomeFile } from "../../i18n/formati";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { conferma, scegliFileDaAprire, scegliFileDaSalvare, type FiltroFile } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { Dialog } from "../../ui/Dialog";
import { Button, Card, FieldLabel, Input, RigaErrore, Select, Textarea } from "../../ui/elementi";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { CampoData } from "../../ui/CampoData";
import { colonnaCalcolata, flagAttivo, PREDEFINITI_DISPOSITIVO, testoDimensione, titoloDaFile } from "../dispositivi/dispositivi";
import { SchedaArchitettura, SchedaValoriCalcolati } from "../dispositivi/SchedeDispositivo";
import "../dispositivi/dispositivi.css";

const testo = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export const ESTENSIONI_DOCUMENTI = ["pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "dwg", "dxf", "png", "jpg", "jpeg", "txt", "csv"];

export type StatoDettaglio = { tipo: "nuova" } | { tipo: "riga"; riga: RigaJson };

export function PannelloLibreria(props: {
  stato: StatoDettaglio;
  onChiudi: () => void;
  /** A saved or re-read row: the panel shows it and the screen reloads. */
  onRiga: (riga: RigaJson) => void;
  onEliminato: (id: number) => void;
  onCambio: () => void;
}) {
  const t = useTraduci();
  const riga = props.stato.tipo === "riga" ? props.stato.riga : null;
  const id = riga ? Number(riga.id) : null;

  const elimina = async () => {
    if (id === null || !(await conferma(t("library.confirmDelete")))) return;
    if ((await eseguiConAvviso(() => libreriaElimina(id))) === undefined) return;
    props.onEliminato(id);
  };
  const rileggi = async () => {
    if (id === null) return;
    const r = await eseguiConAvviso(() => libreriaLeggi(id));
    if (r !== undefined) props.onRiga(r);
  };

  return (
    <div className="dettaglio-entita pannello-libreria" data-testid="library-detail">
      <div className="testa-dettaglio">
        <h2 data-testid="library-detail-title">
          {riga ? `${testo(riga.manufacturer)} ${testo(riga.model)}`.trim() : t("library.newDevice")}
        </h2>
        {riga && (
          <Button variant="destructive" size="sm" onClick={() => void elimina()} data-testid="library-delete">
            <Trash2 />{t("common.delete")}
          </Button>
        )}
      </div>
      {riga && <SchedaValoriCalcolati riga={riga} />}
      <ModuloEntita key={riga ? String(riga.id) : "nuova"} tabella="device" riga={riga} predefiniti={PREDEFINITI_DISPOSITIVO}
        salvataggio={(dati, nuova) => (nuova ? libreriaCrea(dati) : libreriaAggiorna(id!, dati))}
        calcolato={colonnaCalcolata}
        onSalvato={props.onRiga} onAnnulla={props.onChiudi}
        nota={(v) => <p className="muted piccolo" data-testid="library-form-hint">
          {t(flagAttivo(v.is_composite) ? "library.compositeHint" : "library.pfdHint")}
        </p>}
        azioniValori={(v, cambia) => !flagAttivo(v.is_composite) && (
          <Button variant="outline" title={t("library.recalculateHint")} onClick={() => cambia({ pfd_value: null, pfh_value_hdm: null })}
            data-testid="library-recalculate">
            <Calculator />{t("library.recalculate")}
          </Button>
        )} />
      {riga && flagAttivo(riga.is_composite) && (
        <>
          <SchedaMembri composito={riga} onCambio={() => void rileggi()} />
          <SchedaArchitettura carica={() => libreriaDettaglioComposito(id!)} riga={riga}
            chiave={`${testo(riga.id)}|${testo(riga.updated_at)}`} />
        </>
      )}
      {riga && <SchedaDocumenti deviceId={id!} onCambio={props.onCambio} />}
    </div>
  );
}

/** Manufacturer, model, " — " and the label of the type of a member choice. */
const voceDispositivo = (d: RigaJson) =>
  `${testo(d.manufacturer)} ${testo(d.model)} — ${etichettaEnum("device.device_type", d.device_type)}`;

function SchedaMembri(props: { composito: RigaJson; onCambio: () => void }) {
  const t = useTraduci();
  const padre = Number(props.composito.id);
  const [membri, setMembri] = useState<RigaJson[]>([]);
  const [semplici, setSemplici] = useState<RigaJson[]>([]);
  const [giro, setGiro] = useState(0);
  const [dialogo, setDialogo] = useState<RigaJson | null>(null);
  useEffect(() => {
    void eseguiConAvviso(() => libreriaComponenti(padre)).then((r) => r !== undefined && setMembri(r));
  }, [padre, testo(props.composito.updated_at), giro]);
  useEffect(() => {
    void eseguiConAvviso(() => libreriaElenco({ soloSemplici: true })).then(
      (r) => r !== undefined && setSemplici(r.filter((d) => d.id !== padre)),
    );
  }, [padre]);

  const cambiato = () => {
    setGiro((g) => g + 1);
    props.onCambio();
  };
  const elimina = async (m: RigaJson) => {
    if (!(await conferma(t("library.confirmDeleteComponent")))) return;
    if ((await eseguiConAvviso(() => libreriaComponenteElimina(Number(m.id)))) === undefined) return;
    cambiato();
  };
  const nuovo = (): RigaJson => ({ device_id: null, quantity: 1, voting: "1oo1", beta_factor: 0.05, sort_order: membri.length });

  return (
    <Card titolo={t("library.components")} data-testid="library-components"
      azioni={<Button size="sm" variant="secondary" onClick={() => setDialogo(nuovo())} data-testid="library-component-add">
        <Plus />{t("common.add")}
      </Button>}>
      <p className="muted piccolo">{t(membri.length > 0 ? "library.componentsHint" : "library.noComponents")}</p>
      {membri.length > 0 && (
        <div className="tabella-bordata">
          <table className="tabella">
            <thead>
              <tr>
                <th>#</th><th>{t("field.library_component.device_id")}</th><th>{t("field.library_component.quantity")}</th>
                <th>{t("field.library_component.voting")}</th><th>{t("field.library_component.beta_factor")}</th><th />
              </tr>
            </thead>
            <tbody>
              {membri.map((m) => (
                <tr key={String(m.id)} data-testid="library-component-row">
                  <td>{testo(m.sort_order)}</td>
                  <td>{`${testo(m.device_manufacturer)} ${testo(m.device_model)} — ${etichettaEnum("device.device_type", m.device_device_type)}`}</td>
                  <td>{testo(m.quantity)}</td>
                  <td>{testo(m.voting)}</td>
                  <td className="cifre">{formattaNumero(m.beta_factor, 3)}</td>
                  <td className="azioni-riga">
                    <Button size="icon" variant="ghost" aria-label={t("common.edit")} title={t("common.edit")}
                      onClick={() => setDialogo(m)} data-testid="library-component-edit"><Pencil /></Button>
                    <Button size="icon" variant="ghost" aria-label={t("common.delete")} title={t("common.delete")}
                      onClick={() => void elimina(m)} data-testid="library-component-delete"><Trash2 /></Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {dialogo && (
        <DialogoMembro membro={dialogo} padre={padre} semplici={semplici} onChiudi={() => setDialogo(null)}
          onSalvato={() => {
            setDialogo(null);
            cambiato();
          }} />
      )}
    </Card>
  );
}

/** A number box's value: an emptied box gives null. */
const numeroDa = (testoCampo: string): number | null => (testoCampo.trim() === "" ? null : Number(testoCampo));

function DialogoMembro(props: { membro: RigaJson; padre: number; semplici: RigaJson[]; onChiudi: () => void; onSalvato: () => void }) {
  const t = useTraduci();
  const [v, setV] = useState<RigaJson>({ ...props.membro });
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const imposta = (campo: string, valore: unknown) => setV((p) => ({ ...p, [campo]: valore }));
  const campi = { device_id: v.device_id, quantity: v.quantity, voting: v.voting, beta_factor: v.beta_factor, sort_order: v.sort_order };
  const salva = async () => {
    setInCorso(true);
    try {
      if (props.membro.id !== undefined) await libreriaComponenteAggiorna(Number(props.membro.id), campi);
      else await libreriaComponenteCrea({ ...campi, parent_id: props.padre });
      props.onSalvato();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  const numerico = (campo: string, attr: Record<string, string | number>) => (
    <Input type="number" value={testo(v[campo])} {...attr} onChange={(e) => imposta(campo, numeroDa(e.target.value))}
      data-testid={`library-component-${campo}`} />
  );
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("entity.device_component")} larghezza="36rem" data-testid="library-component-dialog"
      piede={<>
        <Button variant="outline" onClick={props.onChiudi}>{t("common.cancel")}</Button>
        <Button disabled={inCorso} onClick={() => void salva()} data-testid="library-component-save">{t("common.save")}</Button>
      </>}>
      <div className="griglia-dialogo">
        <label className="intera">
          <FieldLabel obbligatorio>{t("field.library_component.device_id")}</FieldLabel>
          <Select required value={testo(v.device_id)} onChange={(e) => imposta("device_id", e.target.value === "" ? null : Number(e.target.value))}
            data-testid="library-component-device">
            <option value="">{t("common.select")}</option>
            {props.semplici.map((d) => <option key={String(d.id)} value={String(d.id)}>{voceDispositivo(d)}</option>)}
          </Select>
        </label>
        <label><FieldLabel>{t("field.library_component.quantity")}</FieldLabel>{numerico("quantity", { min: 1, step: 1 })}</label>
        <label>
          <FieldLabel>{t("field.library_component.voting")}</FieldLabel>
          <Input value={testo(v.voting)} placeholder="1oo1" onChange={(e) => imposta("voting", e.target.value)}
            data-testid="library-component-voting" />
        </label>
        <label><FieldLabel>β</FieldLabel>{numerico("beta_factor", { min: 0, max: 1, step: "any" })}</label>
        <label><FieldLabel>{t("field.library_component.sort_order")}</FieldLabel>{numerico("sort_order", { min: 0, step: 1 })}</label>
      </div>
      <RigaErrore testo={errore} data-testid="library-component-error" />
    </Dialog>
  );
}

function SchedaDocumenti(props: { deviceId: number; onCambio: () => void }) {
  const t = useTraduci();
  const [documenti, setDocumenti] = useState<RigaJson[]>([]);
  const [giro, setGiro] = useState(0);
  const [dialogo, setDialogo] = useState<{ percorso: string | null; riga: RigaJson } | null>(null);
  useEffect(() => {
    void eseguiConAvviso(() => libreriaDocumenti(props.deviceId)).then((r) => r !== undefined && setDocumenti(r));
  }, [props.deviceId, giro]);
  const cambiato = () => {
    setGiro((g) => g + 1);
    props.onCambio();
  };
  const filtri: FiltroFile[] = [{ name: t("library.documents"), extensions: ESTENSIONI_DOCUMENTI }];

  const carica = async () => {
    const percorso = await scegliFileDaAprire({ title: t("library.upload"), filters: filtri });
    if (!percorso) return;
    setDialogo({ percorso, riga: { document_type: "certificate", title: titoloDaFile(nomeFile(percorso)) } });
  };
  const salvaCome = async (d: RigaJson) => {
    const percorso = await scegliFileDaSalvare({ title: t("library.saveAs"), defaultPath: testo(d.file_name) || "document" });
    if (!percorso) return;
    if ((await eseguiConAvviso(() => libreriaDocumentoEsporta(Number(d.id), percorso))) !== undefined) avvisoOk(t("common.saved"));
  };
  const elimina = async (d: RigaJson) => {
    if (!(await conferma(t("library.confirmDeleteDocument")))) return;
    if ((await eseguiConAvviso(() => libreriaDocumentoElimina(Number(d.id)))) !== undefined) cambiato();
  };

  return (
    <Card titolo={t("library.documents")} data-testid="library-documents"
      azioni={<Button size="sm" variant="secondary" onClick={() => void carica()} data-testid="library-document-upload">
        <Upload />{t("library.upload")}
      </Button>}>
      {documenti.length === 0 ? (
        <p className="muted" data-testid="library-documents-none">{t("library.noDocuments")}</p>
      ) : (
        <ul className="elenco-documenti">
          {documenti.map((d) => (
            <li key={String(d.id)} data-testid="library-document" data-id={String(d.id)}>
              <div>
                <div className="forte" data-testid="library-document-title">{testo(d.title)}</div>
                <div className="muted piccolo" data-testid="library-document-facts">
                  {[
                    etichettaEnum("library_document.document_type", d.document_type), testo(d.file_name), testoDimensione(d.file_size),
                    ...(testo(d.valid_until) !== "" ? [`${t("field.library_document.valid_until")} ${formattaData(d.valid_until)}`] : []),
                  ].join(" · ")}
                </div>
              </div>
              <div className="azioni-riga">
                <Button size="sm" variant="outline" onClick={() => void eseguiConAvviso(() => libreriaDocumentoApri(Number(d.id)))}
                  data-testid="library-document-open"><ExternalLink />{t("common.open")}</Button>
                <Button size="sm" variant="outline" onClick={() => void salvaCome(d)} data-testid="library-document-save-as">
                  <Download />{t("library.saveAs")}
                </Button>
                <Button size="icon" variant="ghost" aria-label={t("common.edit")} title={t("common.edit")}
                  onClick={() => setDialogo({ percorso: null, riga: d })} data-testid="library-document-edit"><Pencil /></Button>
                <Button size="icon" variant="ghost" aria-label={t("common.delete")} title={t("common.delete")}
                  onClick={() => void elimina(d)} data-testid="library-document-delete"><Trash2 /></Button>
              </div>
            </li>
          ))}
        </ul>
      )}
      {dialogo && (
        <DialogoDocumento deviceId={props.deviceId} percorso={dialogo.percorso} riga={dialogo.riga} onChiudi={() => setDialogo(null)}
          onSalvato={() => {
            setDialogo(null);
            avvisoOk(t("common.saved"));
            cambiato();
          }} />
      )}
    </Card>
  );
}

const CAMPI_CERTIFICATO = ["certificate_number", "issuing_authority", "issue_date", "valid_until"];

function DialogoDocumento(props: {
  deviceId: number;
  percorso: string | null;
  riga: RigaJson;
  onChiudi: () => void;
  onSalvato: () => void;
}) {
  const t = useTraduci();
  const [v, setV] = useState<RigaJson>({ ...props.riga });
  const [errore, setErrore] = useState<string | null>(null);
  const [inCorso, setInCorso] = useState(false);
  const imposta = (campo: string, valore: unknown) => setV((p) => ({ ...p, [campo]: valore }));
  const manuale = v.document_type === "manual";
  const salva = async () => {
    setInCorso(true);
    try {
      if (props.percorso !== null) await libreriaDocumentoCarica(props.deviceId, props.percorso, v);
      else await libreriaDocumentoAggiorna(Number(props.riga.id), v);
      props.onSalvato();
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  const campoTesto = (campo: string, data = false) => (
    <label key={campo}>
      <FieldLabel>{t(`field.library_document.${campo}`)}</FieldLabel>
      {data ? (
        <CampoData valore={v[campo]} onChange={(d) => imposta(campo, d)} data-testid={`library-document-${campo}`} />
      ) : (
        <Input value={testo(v[campo])} onChange={(e) => imposta(campo, e.target.value === "" ? null : e.target.value)}
          data-testid={`library-document-${campo}`} />
      )}
    </label>
  );
  return (
    <Dialog aperto onChiudi={props.onChiudi} larghezza="40rem" data-testid="library-document-dialog"
      titolo={props.percorso !== null ? nomeFile(props.percorso) : t("library.document")}
      piede={<>
        <Button variant="outline" onClick={props.onChiudi}>{t("common.cancel")}</Button>
        <Button disabled={inCorso || testo(v.title).trim() === ""} onClick={() => void salva()} data-testid="library-document-save">
          {t("common.save")}
        </Button>
      </>}>
      <div className="griglia-dialogo">
        <label>
          <FieldLabel>{t("field.library_document.document_type")}</FieldLabel>
          <Select value={testo(v.document_type)} onChange={(e) => imposta("document_type", e.target.value)} data-testid="library-document-type">
            {["certificate", "manual"].map((x) => <option key={x} value={x}>{etichettaEnum("library_document.document_type", x)}</option>)}
          </Select>
        </label>
        <label>
          <FieldLabel obbligatorio>{t("field.library_document.title")}</FieldLabel>
          <Input value={testo(v.title)} onChange={(e) => imposta("title", e.target.value)} data-testid="library-document-title-input" />
        </label>
        <label className="intera">
          <FieldLabel>{t("field.library_document.description")}</FieldLabel>
          <Textarea value={testo(v.description)} onChange={(e) => imposta("description", e.target.value)} data-testid="library-document-description" />
        </label>
        {!manuale && CAMPI_CERTIFICATO.map((c) => campoTesto(c, c.endsWith("date") || c === "valid_until"))}
      </div>
      <RigaErrore testo={errore} data-testid="library-document-error" />
    </Dialog>
  );
}
