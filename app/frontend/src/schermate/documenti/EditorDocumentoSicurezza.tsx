// The editor of the two Markdown safety documents (the safety management plan and the overall SRS): title,
// number, text with toolbar and placeholder menu, live preview expanded by the core, workflow, template
// restore, history and print. Unsaved text is never dropped silently: leaving the screen, signing out and closing
// the project ask first.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Bold, Heading2, History, Italic, List, Printer, RotateCcw, Save, Table } from "lucide-react";
import {
  docmdEspandi, docmdLeggi, docmdRipristinaModello, docmdSalva, docmdSegnaposti, docmdTransizione,
} from "../../comandi/documenti";
import { reportStampeStandard } from "../../comandi/uscite";
import { traduci, useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliAmministratore, ruoliProgetto, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { DialogoComando } from "../../ui/DialogoComando";
import { DialogoStampa } from "../../ui/DialogoStampa";
import { MarkdownSicuro } from "../../ui/MarkdownSicuro";
import { Button, FieldLabel, Input, PageHeader, RigaErrore, Select, Textarea } from "../../ui/elementi";
import { StoriaModifiche } from "../../entita/StoriaModifiche";
import { BadgeStato } from "./comuni";
import {
  avvolgi, azioniDocumentoSicurezza, bloccoTabella, inserisciBlocco, inserisciInLinea, nomeStampa, prefissaRighe,
  prossimaRevisione, selezioneStampa, type TestoSelezione,
} from "./editor";
import "./documenti.css";

export interface DocumentoSicurezza {
  id: number;
  kind: string;
  documentNumber: string;
  title: string;
  revision: string;
  status: string;
  language: string;
  content: string;
  reviewedBy: string | null;
  reviewDate: string | null;
  reviewComments: string;
  approvedBy: string | null;
  approvalDate: string | null;
  approvalComments: string;
  updatedAt: string;
  updatedBy: string | null;
}

interface Segnaposto {
  nome: string;
  blocco: boolean;
}

interface Testi {
  contenuto: string;
  titolo: string;
  numero: string;
}

const testiDi = (d: DocumentoSicurezza): Testi => ({ contenuto: d.content, titolo: d.title, numero: d.documentNumber });
const diversi = (a: Testi, d: DocumentoSicurezza) => a.contenuto !== d.content || a.titolo !== d.title || a.numero !== d.documentNumber;

/** How long the preview waits after the last keystroke before it asks the core to expand the text. */
export const ATTESA_ANTEPRIMA_MS = 400;

/**
 * While `attiva` holds, navigation through the screen store and the sign-out and close buttons ask `domanda`
 * first; a confirmed answer lets everything through until the guard goes.
 */
function usaGuardiaUscita(attiva: boolean, domanda: string) {
  useEffect(() => {
    if (!attiva) return;
    const stato = usaSchermata.getState();
    const vaiPrima = stato.vai;
    const lasciaPrima = stato.puoLasciare;
    let liberata = false;
    const puoLasciare = async () => {
      if (liberata) return true;
      liberata = await conferma(domanda);
      return liberata;
    };
    usaSchermata.setState({
      puoLasciare,
      vai: (schermata, apriId) => {
        void puoLasciare().then((ok) => {
          if (ok) vaiPrima(schermata, apriId);
        });
      },
    });
    return () => usaSchermata.setState({ vai: vaiPrima, puoLasciare: lasciaPrima });
  }, [attiva, domanda]);
}

export function EditorDocumentoSicurezza(props: { tipo: "fsmp" | "srs_overall" }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const revisione = usaSessione((s) => s.revisione);
  const tipo = props.tipo;
  const scrive = haRuolo(attore, tipo === "fsmp" ? ruoliProgetto : ruoliSicurezza);
  const amministra = haRuolo(attore, ruoliAmministratore);

  const [doc, setDoc] = useState<DocumentoSicurezza | null>(null);
  const [testi, setTesti] = useState<Testi>({ contenuto: "", titolo: "", numero: "" });
  const [segnaposti, setSegnaposti] = useState<Segnaposto[]>([]);
  const [anteprima, setAnteprima] = useState<string | null>(null);
  const [aggiorna, setAggiorna] = useState(false);
  const [erroreAnteprima, setErroreAnteprima] = useState<string | null>(null);
  const [salvando, setSalvando] = useState(false);
  const [azione, setAzione] = useState<string | null>(null);
  const [ripristino, setRipristino] = useState(false);
  const [storia, setStoria] = useState(false);
  const [stampa, setStampa] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const nonSalvato = doc !== null && diversi(testi, doc);
  const nonSalvatoRef = useRef(nonSalvato);
  nonSalvatoRef.current = nonSalvato;

  usaGuardiaUscita(nonSalvato, t("docmd.unsavedConfirm"));

  /** A document from the core: the stored one always, the texts too unless `soloArchivio`. */
  const prendi = useCallback((d: DocumentoSicurezza, soloArchivio = false) => {
    setDoc(d);
    if (!soloArchivio) setTesti(testiDi(d));
  }, []);

  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => docmdLeggi(tipo)).then((d) => {
      if (attuale && d !== undefined) prendi(d as DocumentoSicurezza, nonSalvatoRef.current);
    });
    return () => {
      attuale = false;
    };
  }, [tipo, revisione, prendi]);

  useEffect(() => {
    void eseguiConAvviso(docmdSegnaposti).then((s) => {
      if (s !== undefined) setSegnaposti(s as Segnaposto[]);
    });
  }, []);

  // One expansion 400 ms after the last change of the text; a newer text makes an older reply stale.
  const giro = useRef(0);
  useEffect(() => {
    if (doc === null) return;
    const mio = ++giro.current;
    const timer = setTimeout(() => {
      setAggiorna(true);
      docmdEspandi(tipo, testi.contenuto).then(
        (r) => {
          if (giro.current !== mio) return;
          setAnteprima(String(r));
          setErroreAnteprima(null);
        },
        (e) => {
          if (giro.current === mio) setErroreAnteprima(testoErrore(e));
        },
      ).finally(() => {
        if (giro.current === mio) setAggiorna(false);
      });
    }, ATTESA_ANTEPRIMA_MS);
    return () => clearTimeout(timer);
  }, [tipo, testi.contenuto, doc, revisione]);

  const salva = async () => {
    if (!doc || salvando) return;
    const prima = doc.revision;
    setSalvando(true);
    try {
      const d = await eseguiConAvviso(() => docmdSalva(tipo, { titolo: testi.titolo, numero: testi.numero, contenuto: testi.contenuto }));
      if (d === undefined) return;
      const nuovo = d as DocumentoSicurezza;
      prendi(nuovo);
      usaSessione.getState().dopoScrittura();
      avvisoOk(nuovo.revision !== prima ? t("docmd.newRevision", { revision: nuovo.revision }) : t("docmd.saved"));
    } finally {
      setSalvando(false);
    }
  };

  const modifica = (f: (s: TestoSelezione) => TestoSelezione) => {
    const el = area.current;
    if (!el) return;
    const r = f({ testo: testi.contenuto, inizio: el.selectionStart, fine: el.selectionEnd });
    setTesti((x) => ({ ...x, contenuto: r.testo }));
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(r.inizio, r.fine);
    });
  };

  const tasto = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
      e.preventDefault();
      if (scrive && nonSalvato) void salva();
    }
  };

  if (!doc) return <p className="muted" data-testid="docmd-loading">{t("common.loading")}</p>;

  const azioni = scrive ? azioniDocumentoSicurezza(doc.status) : [];
  const persona = (chiave: string, nome: string | null, data: string | null, note: string) =>
    nome ? `${t(chiave, { name: nome, date: formattaData(data) })}${note ? ` — ${note}` : ""}` : null;
  const righeFlusso = [
    persona("docmd.reviewed", doc.reviewedBy, doc.reviewDate, doc.reviewComments),
    persona("docmd.approved", doc.approvedBy, doc.approvalDate, doc.approvalComments),
  ].filter((x): x is string => x !== null);

  return (
    <div className="editor-documento" data-testid="docmd-editor" data-kind={tipo}>
      <PageHeader
        titolo={doc.title}
        sottotitolo={
          <span className="riga-badge" data-testid="docmd-subtitle">
            <BadgeStato tabella="safety_document" stato={doc.status} />
            <span>{doc.documentNumber}</span>
            <span>{t("field.safety_document.revision")} <span data-testid="docmd-revision">{doc.revision}</span></span>
            {doc.updatedBy && <span>· {t("docmd.updated", { name: doc.updatedBy, date: formattaData(doc.updatedAt) })}</span>}
            {nonSalvato && <span data-testid="docmd-unsaved">· {t("docmd.unsaved")}</span>}
          </span>
        }
        azioni={<>
          {azioni.map((a) => (
            <Button key={a} size="sm" variant={a === "submit_review" || a === "approve" ? "default" : "outline"}
              onClick={() => setAzione(a)} data-testid={`docmd-action-${a}`}>{t(`docmd.action.${a}`)}</Button>
          ))}
          <Button size="sm" variant="outline" onClick={() => setStampa(true)} data-testid="docmd-print"><Printer />{t("docmd.print")}</Button>
          <Button size="sm" variant="outline" onClick={() => setStoria(true)} data-testid="docmd-history"><History />{t("common.history")}</Button>
          {amministra && (
            <Button size="sm" variant="outline" onClick={() => setRipristino(true)} data-testid="docmd-restore"><RotateCcw />{t("docmd.restore")}</Button>
          )}
          {scrive && (
            <Button size="sm" disabled={!nonSalvato || salvando} onClick={() => void salva()} data-testid="docmd-save"><Save />{t("docmd.save")}</Button>
          )}
        </>}
      />
      <div className="campi-documento">
        <div className="campo-entita">
          <FieldLabel obbligatorio htmlFor="docmd-title">{t("field.safety_document.title")}</FieldLabel>
          <Input id="docmd-title" value={testi.titolo} disabled={!scrive} onChange={(e) => setTesti((x) => ({ ...x, titolo: e.target.value }))}
            data-testid="docmd-title" />
        </div>
        <div className="campo-entita">
          <FieldLabel htmlFor="docmd-number">{t("field.safety_document.document_number")}</FieldLabel>
          <Input id="docmd-number" value={testi.numero} disabled={!scrive} onChange={(e) => setTesti((x) => ({ ...x, numero: e.target.value }))}
            data-testid="docmd-number" />
        </div>
      </div>
      {righeFlusso.map((r) => <p key={r} className="muted piccolo" data-testid="docmd-workflow-line">{r}</p>)}
      {!scrive && <p className="muted piccolo" data-testid="docmd-read-only">{t("docmd.readOnly")}</p>}
      {scrive && doc.status === "approved" && (
        <p className="avviso-documento" data-testid="docmd-approved-notice">{t("docmd.approvedNotice", { revision: prossimaRevisione(doc.revision) })}</p>
      )}
      <div className="corpo-editor">
        <div className="colonna-editor">
          {scrive && (
            <div className="barra-editor" role="toolbar">
              <Button size="icon" variant="ghost" title={t("docmd.tool.bold")} aria-label={t("docmd.tool.bold")}
                onClick={() => modifica((s) => avvolgi(s, "**", t("docmd.tool.text")))} data-testid="docmd-tool-bold"><Bold /></Button>
              <Button size="icon" variant="ghost" title={t("docmd.tool.italic")} aria-label={t("docmd.tool.italic")}
                onClick={() => modifica((s) => avvolgi(s, "*", t("docmd.tool.text")))} data-testid="docmd-tool-italic"><Italic /></Button>
              <Button size="icon" variant="ghost" title={t("docmd.tool.heading")} aria-label={t("docmd.tool.heading")}
                onClick={() => modifica((s) => prefissaRighe(s, "titolo"))} data-testid="docmd-tool-heading"><Heading2 /></Button>
              <Button size="icon" variant="ghost" title={t("docmd.tool.list")} aria-label={t("docmd.tool.list")}
                onClick={() => modifica((s) => prefissaRighe(s, "elenco"))} data-testid="docmd-tool-list"><List /></Button>
              <Button size="icon" variant="ghost" title={t("docmd.tool.table")} aria-label={t("docmd.tool.table")}
                onClick={() => modifica((s) => inserisciBlocco(s, bloccoTabella(t("docmd.tool.column"))))} data-testid="docmd-tool-table"><Table /></Button>
              <Select value="" aria-label={t("docmd.tool.placeholder")} data-testid="docmd-placeholder"
                onChange={(e) => {
                  const p = segnaposti.find((x) => x.nome === e.target.value);
                  if (!p) return;
                  const testo = `{{${p.nome}}}`;
                  modifica((s) => (p.blocco ? inserisciBlocco(s, testo) : inserisciInLinea(s, testo)));
                }}>
                <option value="">{t("docmd.tool.placeholder")}</option>
                {([["docmd.tool.placeholderBlocks", true], ["docmd.tool.placeholderValues", false]] as const).map(([g, blocco]) => (
                  <optgroup key={g} label={t(g)}>
                    {segnaposti.filter((p) => p.blocco === blocco).map((p) => (
                      <option key={p.nome} value={p.nome}>{`${t(`docmd.placeholder.${p.nome}`)} — {{${p.nome}}}`}</option>
                    ))}
                  </optgroup>
                ))}
              </Select>
            </div>
          )}
          <Textarea ref={area} className="testo-editor" aria-label={t("docmd.editor")} spellCheck={false} readOnly={!scrive}
            value={testi.contenuto} onChange={(e) => setTesti((x) => ({ ...x, contenuto: e.target.value }))} onKeyDown={tasto}
            data-testid="docmd-content" />
          <p className="muted piccolo">{t("docmd.placeholderHint")}</p>
        </div>
        <div className="colonna-anteprima" data-testid="docmd-preview">
          <div className="testa-anteprima">
            <h2 className="titolo-sezione">{t("docmd.preview")}</h2>
            {aggiorna && <span className="muted piccolo" data-testid="docmd-preview-updating">{t("docmd.previewUpdating")}</span>}
          </div>
          <RigaErrore testo={erroreAnteprima} data-testid="docmd-preview-error" />
          <h1 className="titolo-anteprima">{testi.titolo}</h1>
          {anteprima !== null && <MarkdownSicuro testo={anteprima} soloImmaginiIncorporate />}
        </div>
      </div>
      {azione && (
        <DialogoAzione tipo={tipo} azione={azione} nonSalvato={nonSalvato} onChiudi={() => setAzione(null)} onFatto={(d) => {
          prendi(d);
          setAzione(null);
        }} />
      )}
      {ripristino && (
        <DialogoRipristino tipo={tipo} lingua={doc.language} onChiudi={() => setRipristino(false)} onFatto={(d) => {
          prendi(d);
          setRipristino(false);
        }} />
      )}
      {stampa && (
        <DialogoStampa titolo={t("docmd.printTitle", { title: doc.title })} nomeFile={nomeStampa(doc.documentNumber, tipo, doc.revision)}
          onChiudi={() => setStampa(false)}
          nota={nonSalvato && <p className="avviso-documento" data-testid="docmd-print-unsaved">{t("docmd.printUnsaved")}</p>}
          selezione={async () => {
            // The print speaks the document's language, whatever the interface's.
            const lingua = doc.language === "it" ? "it" : "en";
            const stampe = await reportStampeStandard(lingua);
            return selezioneStampa(stampe, tipo, { ...doc, language: lingua }, traduci("docmd.watermarkDraft", undefined, lingua));
          }} />
      )}
      <Dialog aperto={storia} onChiudi={() => setStoria(false)} titolo={t("common.history")} larghezza="48rem" data-testid="history-dialog">
        {storia && <StoriaModifiche tabella="safety_document" id={doc.id} />}
      </Dialog>
    </div>
  );
}

function DialogoAzione(props: {
  tipo: string;
  azione: string;
  nonSalvato: boolean;
  onChiudi: () => void;
  onFatto: (d: DocumentoSicurezza) => void;
}) {
  const t = useTraduci();
  const [commenti, setCommenti] = useState("");
  const conCommenti = props.azione !== "submit_review";
  return (
    <DialogoComando titolo={t(`docmd.action.${props.azione}`)} testid="docmd-action-dialog" onChiudi={props.onChiudi}
      esegui={() => docmdTransizione(props.tipo, props.azione, conCommenti ? commenti : null)} onFatto={(d) => props.onFatto(d as DocumentoSicurezza)}
      avviso={t("common.saved")} etichetta={t(`docmd.action.${props.azione}`)} disabilitato={props.nonSalvato}>
      <p className="muted">{t(`docmd.actionHint.${props.azione}`)}</p>
      {props.nonSalvato && <p className="riga-errore" data-testid="docmd-save-first">{t("docmd.saveFirst")}</p>}
      {conCommenti && (
        <Textarea value={commenti} placeholder={t(`docmd.actionComment.${props.azione}`)} onChange={(e) => setCommenti(e.target.value)}
          data-testid="docmd-action-comments" />
      )}
    </DialogoComando>
  );
}

function DialogoRipristino(props: { tipo: string; lingua: string; onChiudi: () => void; onFatto: (d: DocumentoSicurezza) => void }) {
  const t = useTraduci();
  const [lingua, setLingua] = useState(props.lingua === "it" ? "it" : "en");
  return (
    <DialogoComando titolo={t("docmd.restore")} testid="docmd-restore-dialog" onChiudi={props.onChiudi}
      esegui={() => docmdRipristinaModello(props.tipo, lingua)} onFatto={(d) => props.onFatto(d as DocumentoSicurezza)} avviso={t("docmd.restored")}
      etichetta={t("docmd.restore")} distruttivo>
      <p className="muted">{t("docmd.restoreHint")}</p>
      <FieldLabel htmlFor="docmd-restore-language">{t("docmd.restoreLanguage")}</FieldLabel>
      <Select id="docmd-restore-language" value={lingua} onChange={(e) => setLingua(e.target.value)} data-testid="docmd-restore-language">
        <option value="en">English</option>
        <option value="it">Italiano</option>
      </Select>
    </DialogoComando>
  );
}

