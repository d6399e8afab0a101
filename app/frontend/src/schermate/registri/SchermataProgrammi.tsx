// The `applicationPrograms` screen: program versions with their status counters, the SIFs in validation or
// operation without a released program, the workflow buttons of the chosen version (release and supersede ask
// first, verify and test ask for their notes), a new version, the status chain and the linked SIFs. A released
// or superseded version is read-only, and so are its links.
import { useMemo, useState } from "react";
import { X } from "lucide-react";
import { entitaCrea, entitaElimina } from "../../comandi/entita";
import { programmaNuovaVersione, programmaTransizione } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaRiepilogoRegistri } from "../../stato/riepilogoRegistri";
import { usaSessione } from "../../stato/sessione";
import { CatenaStati } from "../../ui/CatenaStati";
import { CampoData } from "../../ui/CampoData";
import { Button, FieldLabel, PageHeader, Select, Textarea } from "../../ui/elementi";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { BadgeStatoTono, Contatori, DialogoAzione, PulsantiFlusso, eseguiAzione, oggiUtc, type RiepilogoRegistri } from "./comuni";
import { FLUSSO_PROGRAMMA, contatori, programmaChiuso, tonoEsitoTest, tonoFlusso } from "./registri";

const TABELLA = "application_program";
const ESITI_TEST = ["passed", "passed_with_remarks", "failed"];
const etichettaStato = (s: unknown) => etichettaEnum(`${TABELLA}.status`, s);
const testo = (v: unknown) => (typeof v === "string" ? v : "");

interface DatiDialogo {
  azione: "verify" | "test";
  data: string;
  note: string;
  esito: string;
}

function PulsantiProgramma(props: { riga: RigaJson }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const r = props.riga;
  const id = Number(r.id);
  const [dialogo, setDialogo] = useState<DatiDialogo | null>(null);
  const [inCorso, setInCorso] = useState(false);

  const esegui = (azione: string, dati: RigaJson = {}) =>
    eseguiAzione(() => programmaTransizione(id, azione, dati), t(`ap.done.${azione}`, { code: r.code, version: r.version }));

  const premi = async (azione: string) => {
    if (azione === "verify") {
      setDialogo({ azione, data: testo(r.verification_date) || oggiUtc(), note: testo(r.verification_notes), esito: "" });
    } else if (azione === "test") {
      setDialogo({ azione, data: testo(r.test_date) || oggiUtc(), note: testo(r.test_notes), esito: testo(r.test_result) });
    } else if (await conferma(t(`ap.confirm.${azione}`))) {
      await esegui(azione);
    }
  };
  const confermaDialogo = async () => {
    if (!dialogo) return;
    const dati = { note: dialogo.note, esito: dialogo.azione === "test" ? dialogo.esito : null, data: dialogo.data || null };
    if (await esegui(dialogo.azione, dati)) setDialogo(null);
  };
  const nuovaVersione = async () => {
    setInCorso(true);
    const nuova = await eseguiConAvviso(() => programmaNuovaVersione(id));
    setInCorso(false);
    if (nuova === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("ap.newVersionCreated", { code: r.code }));
    usaSchermata.getState().vai("applicationPrograms", Number((nuova as RigaJson).id));
  };
  const imposta = (m: Partial<DatiDialogo>) => setDialogo((d) => (d ? { ...d, ...m } : d));
  const pronto = !!dialogo && dialogo.note.trim() !== "" && (dialogo.azione !== "test" || dialogo.esito !== "");

  return (
    <>
      <PulsantiFlusso flusso={FLUSSO_PROGRAMMA} stato={r.status} prefisso="ap" onPremi={(a) => void premi(a)}
        variante={(a) => (a === "supersede" ? "outline" : "secondary")} />
      {haRuolo(attore, ruoliSicurezza) && r.status !== "development" && (
        <Button variant="secondary" title={t("ap.help.newVersion")} disabled={inCorso} onClick={() => void nuovaVersione()}
          data-testid="ap-action-newVersion">
          {t("ap.action.newVersion")}
        </Button>
      )}
      <DialogoAzione aperto={dialogo !== null} titolo={dialogo ? t(`ap.action.${dialogo.azione}`) : ""} pronto={pronto}
        onChiudi={() => setDialogo(null)} onConferma={confermaDialogo} data-testid="ap-action-dialog">
        {dialogo?.azione === "test" && (
          <div>
            <FieldLabel obbligatorio htmlFor="ap-esito">{t(`field.${TABELLA}.test_result`)}</FieldLabel>
            <Select id="ap-esito" required value={dialogo.esito} onChange={(e) => imposta({ esito: e.target.value })}
              data-testid="ap-action-result">
              <option value="">{t("common.select")}</option>
              {ESITI_TEST.map((x) => <option key={x} value={x}>{etichettaEnum(`${TABELLA}.test_result`, x)}</option>)}
            </Select>
          </div>
        )}
        {dialogo && (
          <>
            <div>
              <FieldLabel htmlFor="ap-data">{t(`field.${TABELLA}.${dialogo.azione === "test" ? "test_date" : "verification_date"}`)}</FieldLabel>
              <CampoData id="ap-data" valore={dialogo.data} onChange={(v) => imposta({ data: v ?? "" })} data-testid="ap-action-date" />
            </div>
            <div>
              <FieldLabel obbligatorio htmlFor="ap-note">{t(`field.${TABELLA}.${dialogo.azione === "test" ? "test_notes" : "verification_notes"}`)}</FieldLabel>
              <Textarea id="ap-note" required rows={4} value={dialogo.note}
                placeholder={t(dialogo.azione === "test" ? "ap.testHint" : "ap.verifyHint")}
                onChange={(e) => imposta({ note: e.target.value })} data-testid="ap-action-notes" />
            </div>
          </>
        )}
      </DialogoAzione>
    </>
  );
}

function RiquadroProgramma(props: { riga: RigaJson }) {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const r = props.riga;
  const moc = r.modification_request_id;
  return (
    <section className="riquadro-registro" data-testid="ap-workflow">
      <h3>{t("ap.workflow")}</h3>
      {r.status === "superseded" ? (
        <div><BadgeStatoTono tabella={TABELLA} stato={r.status} tono="grigio" /></div>
      ) : (
        <CatenaStati nome={t("ap.workflow")} corrente={testo(r.status)}
          stati={FLUSSO_PROGRAMMA.catena.map((id) => ({ id, etichetta: etichettaStato(id) }))} />
      )}
      <p className="muted piccolo" data-testid="ap-workflow-note">{t(programmaChiuso(r) ? "ap.releasedNote" : "ap.workflowNote")}</p>
      {moc !== null && moc !== undefined && moc !== "" && (
        <div>
          <Button variant="outline" size="sm" onClick={() => vai("modifications", Number(moc))} data-testid="ap-open-moc">
            {t("ap.openMoc")}
          </Button>
        </div>
      )}
    </section>
  );
}

/** A SIF's code and title, the non-empty ones joined. */
const nomeSif = (s: RigaJson) => [testo(s.sif_id), testo(s.title)].filter((x) => x !== "").join(" — ");

function SifCollegate(props: { riga: RigaJson }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const vai = usaSchermata((s) => s.vai);
  const id = Number(props.riga.id);
  const { righe: collegamenti } = usaElencoEntita("application_program_sif", { application_program_id: id });
  const { righe: sif } = usaElencoEntita("sif");
  const [scelta, setScelta] = useState("");
  const modificabile = haRuolo(attore, ruoliSicurezza) && !programmaChiuso(props.riga);
  const perId = new Map(sif.map((s) => [Number(s.id), s]));
  const collegate = new Set(collegamenti.map((c) => Number(c.sif_id)));
  const libere = sif.filter((s) => !collegate.has(Number(s.id)));

  const scollega = async (collegamento: RigaJson) => {
    if ((await eseguiConAvviso(() => entitaElimina("application_program_sif", Number(collegamento.id)))) === undefined) return;
    usaSessione.getState().dopoScrittura();
  };
  const collega = async () => {
    const dati = { application_program_id: id, sif_id: Number(scelta) };
    if ((await eseguiConAvviso(() => entitaCrea("application_program_sif", dati))) === undefined) return;
    setScelta("");
    usaSessione.getState().dopoScrittura();
  };

  return (
    <section className="riquadro-registro" data-testid="ap-linked-sifs">
      <h3>{t("ap.linkedSifs")}</h3>
      {collegamenti.length === 0 ? (
        <p className="muted piccolo" data-testid="ap-no-linked-sifs">{t("ap.noLinkedSifs")}</p>
      ) : (
        <ul className="collegamenti-sif">
          {collegamenti.map((c) => {
            const s = perId.get(Number(c.sif_id));
            return (
              <li key={String(c.id)} className="collegamento-sif" data-testid="ap-linked-sif" data-sif={String(c.sif_id)}>
                <Button variant="ghost" size="sm" onClick={() => vai("sifs", Number(c.sif_id))} data-testid="ap-linked-sif-open">
                  <strong>{s ? testo(s.sif_id) || `#${String(c.sif_id)}` : `#${String(c.sif_id)}`}</strong>
                  {s && testo(s.title) !== "" && <span>{testo(s.title)}</span>}
                  {s && <span className="muted">{etichettaEnum("sif.status", s.status)}</span>}
                </Button>
                {modificabile && (
                  <Button variant="ghost" size="icon" title={t("ap.unlinkSif")} aria-label={t("ap.unlinkSif")}
                    onClick={() => void scollega(c)} data-testid="ap-unlink-sif">
                    <X />
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {modificabile && (
        <div className="nuovo-collegamento">
          <Select value={scelta} aria-label={t("ap.linkSif")} onChange={(e) => setScelta(e.target.value)} data-testid="ap-link-sif-select">
            <option value="">{t("ap.linkSif")}</option>
            {libere.map((s) => <option key={String(s.id)} value={String(s.id)}>{nomeSif(s)}</option>)}
          </Select>
          <Button size="sm" disabled={scelta === ""} onClick={() => void collega()} data-testid="ap-link-sif">{t("ap.linkSifButton")}</Button>
        </div>
      )}
    </section>
  );
}

export function SchermataProgrammi() {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const { righe } = usaElencoEntita(TABELLA);
  const riepilogo = usaRiepilogoRegistri<RiepilogoRegistri>();
  const senza = riepilogo?.sifSenzaProgramma ?? [];
  const extra = useMemo<ColonnaExtra[]>(() => [
    {
      id: "ap-status", titolo: t(`field.${TABELLA}.status`), dopo: "language_type", ordina: (r) => r.status,
      cella: (r) => <BadgeStatoTono tabella={TABELLA} stato={r.status} tono={tonoFlusso(FLUSSO_PROGRAMMA, r.status)} />,
    },
    {
      id: "ap-test-result", titolo: t(`field.${TABELLA}.test_result`), dopo: "language_type", ordina: (r) => r.test_result,
      cella: (r) => {
        const tono = tonoEsitoTest(r);
        return tono && <BadgeStatoTono tabella={TABELLA} colonna="test_result" stato={r.test_result} tono={tono} />;
      },
    },
  ], [t]);
  return (
    <div className="schermata-registro" data-testid="application-programs-screen">
      <PageHeader titolo={t("nav.applicationPrograms")} sottotitolo={t("ap.subtitle")} />
      <Contatori data-testid="ap-counters" etichetta={etichettaStato}
        voci={contatori(righe, FLUSSO_PROGRAMMA.stati, (s) => tonoFlusso(FLUSSO_PROGRAMMA, s))} />
      {senza.length > 0 && (
        <div className="banda-avviso" role="status" data-testid="ap-sif-without-program">
          <span>{t("ap.sifWithoutProgram", { count: senza.length })}</span>
          {senza.map((s) => (
            <Button key={s.sifId} variant="outline" size="sm" title={etichettaEnum("sif.status", s.stato)}
              onClick={() => vai("sifs", s.sifId)} data-testid="ap-sif-without-program-open">
              {s.codice}
            </Button>
          ))}
        </div>
      )}
      <SchermataEntita tabella={TABELLA} apriDaNavigazione extra={extra} bloccata={programmaChiuso}
        colonne={["code", "name", "version", "logic_solver", "language_type", "release_date"]}
        predefiniti={{ language_type: "lvl" }}
        azioniDettaglio={(r) => <PulsantiProgramma riga={r} />}
        dettaglio={(r) => (
          <>
            <RiquadroProgramma riga={r} />
            <SifCollegate key={String(r.id)} riga={r} />
          </>
        )} />
    </div>
  );
}
