// The calculation and verification tabs of the SIF page (live preview, New verification, revision card with
// checklist, approval and revocation), the validation actions, and the verification, validation and proof
// test registers.
import { useEffect, useMemo, useState } from "react";
import { Calculator } from "lucide-react";
import { sifAnteprimaCalcolo, sifCalcolaVerifica, sifValidazioneStato, sifVerificaApprova, sifVerificaAggiorna, sifVerificaRevoca }
  from "../../comandi/sif";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { formattaData, formattaEsponenziale } from "../../i18n/formati";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSchermata } from "../../stato/schermata";
import { usaSessione } from "../../stato/sessione";
import { Badge, Button, Card, Checkbox, Input, PageHeader, RigaErrore, Select, Textarea } from "../../ui/elementi";
import { ElencoEntita } from "../../entita/ElencoEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { usaOpzioniRiferimento } from "../../entita/riferimenti";
import {
  checklistDa, eConformita, leggiIstantanea, motivoApprovazioneNegata, numero, semaforo, SEMAFORI, verificheCorrenti,
  type Banda, type Checklist, type Conformita, type Semaforo, type Valutazione,
} from "./sif";
import { DisplayValutazione } from "./Valutazione";

interface Anteprima {
  silTarget?: number;
  valutazione: Valutazione;
  conformita?: unknown;
  bande?: Banda[];
  rrf?: number;
}

/** New verification: freezes the calculation as a revision; yields its id, or undefined on failure. */
async function nuovaVerifica(t: ReturnType<typeof useTraduci>, sifId: number): Promise<number | undefined> {
  const r = await eseguiConAvviso(() => sifCalcolaVerifica(sifId));
  if (r === undefined) return undefined;
  const esito = (r ?? {}) as Record<string, unknown>;
  const v = (esito.valutazione ?? {}) as Valutazione;
  usaSessione.getState().dopoScrittura();
  avvisoOk(t("sif.verification.created", {
    rev: esito.revisione, metric: v.etichettaMetrica, value: formattaEsponenziale(v.valoreMetrica, 2), sil: v.silLoop,
  }));
  if (esito.approvazioneInvalidata === true) avvisoOk(t("sif.verification.approvalInvalidated"));
  const c = esito.conformita;
  if (eConformita(c) && (c.esito === "non_conforme" || c.esito === "avviso")) avvisoOk(t("compliance.verificationIssues"));
  return numero(esito.verificaId) ?? undefined;
}

function PulsanteNuovaVerifica(props: { sifId: number; disabled?: boolean; onCreata?: (id: number) => void }) {
  const t = useTraduci();
  const [inCorso, setInCorso] = useState(false);
  const premi = async () => {
    setInCorso(true);
    const id = await nuovaVerifica(t, props.sifId);
    setInCorso(false);
    if (id !== undefined) props.onCreata?.(id);
  };
  return (
    <Button disabled={props.disabled || inCorso} onClick={() => void premi()} data-testid="sif-new-verification">
      <Calculator />{t("sif.verification.new")}
    </Button>
  );
}

export function SchedaCalcolo(props: { sif: RigaJson }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const attore = usaSessione((s) => s.attore);
  const sifId = Number(props.sif.id);
  const [esito, setEsito] = useState<{ ok: Anteprima } | { errore: unknown } | null>(null);
  useEffect(() => {
    let attuale = true;
    sifAnteprimaCalcolo(sifId).then(
      (v) => attuale && setEsito({ ok: v as Anteprima }),
      (e) => attuale && setEsito({ errore: e }),
    );
    return () => {
      attuale = false;
    };
  }, [sifId, revisione]);
  const fallita = esito !== null && "errore" in esito;
  return (
    <div data-testid="sif-calculation">
      <div className="barra-calcolo">
        <p className="muted piccolo">{t("sif.calc.liveNote")}</p>
        {haRuolo(attore, ruoliSicurezza) && <PulsanteNuovaVerifica sifId={sifId} disabled={fallita || esito === null} />}
      </div>
      {esito === null ? (
        <p className="muted">{t("common.loading")}</p>
      ) : "errore" in esito ? (
        <p className="riquadro-errore" data-testid="sif-calculation-error">{testoErrore(esito.errore)}</p>
      ) : (
        <DisplayValutazione valutazione={esito.ok.valutazione} silTarget={esito.ok.silTarget} bande={esito.ok.bande}
          rrf={esito.ok.rrf} conformita={eConformita(esito.ok.conformita) ? esito.ok.conformita : null} />
      )}
    </div>
  );
}

export function SchedaVerifiche(props: { sif: RigaJson }) {
  const attore = usaSessione((s) => s.attore);
  const sifId = Number(props.sif.id);
  const righe = usaElencoEntita("sil_verification", { sif_id: sifId }).righe;
  const [scelta, setScelta] = useState<number | null>(null);
  const riga = righe.find((r) => r.id === scelta) ?? righe.find((r) => r.is_current === 1) ?? righe[0];
  return (
    <div data-testid="sif-verifications">
      {haRuolo(attore, ruoliSicurezza) && (
        <div className="barra-elenco"><PulsanteNuovaVerifica sifId={sifId} onCreata={setScelta} /></div>
      )}
      <ElencoEntita tabella="sil_verification" righe={righe} ricerca={false} selezionata={riga ? Number(riga.id) : null}
        onSeleziona={(r) => setScelta(Number(r.id))} />
      {riga && <CartaRevisione sif={props.sif} riga={riga} />}
    </div>
  );
}

export const RIGHE_CHECKLIST = [
  ["probabilistic", "probabilisticConstraintConfirmed", "probabilisticConstraintNotes"],
  ["architecture", "architectureConstraintConfirmed", "architectureConstraintNotes"],
  ["deviceData", "deviceDataConfirmed", "deviceDataNotes"],
] as const;

export function CartaRevisione(props: { sif: RigaJson; riga: RigaJson }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const utenti = usaOpzioniRiferimento("user_profile");
  const r = props.riga;
  const [valori, setValori] = useState<Checklist>(() => checklistDa(r));
  const [errore, setErrore] = useState<string | null>(null);
  // The card restarts only when the row's values changed, so notes being typed survive unrelated reloads.
  const firma = JSON.stringify(r);
  const [firmaMostrata, setFirmaMostrata] = useState(firma);
  useEffect(() => {
    if (firma === firmaMostrata) return;
    setFirmaMostrata(firma);
    setValori(checklistDa(r));
    setErrore(null);
  }, [firma]);

  const corrente = r.is_current === 1;
  const approvata = r.approved === 1;
  const modificabile = corrente && haRuolo(attore, ruoliSicurezza);
  const amministratore = haRuolo(attore, ["amministratore"]);
  const utente = attore ? attore.id : null;
  const verificatore = r.verified_by;
  const senzaVerificatore = verificatore === null || verificatore === undefined || verificatore === "";
  const sonoVerificatore = !senzaVerificatore && Number(verificatore) === utente;
  const negata = motivoApprovazioneNegata(valori, verificatore, utente, amministratore);
  const nomeUtente = (id: unknown) => (utenti ?? []).find((u) => u.id === Number(id))?.testo ?? (id === null || id === undefined ? "" : `#${String(id)}`);
  const codice = props.sif.sif_id;

  const esegui = async (op: () => Promise<unknown>, dopo: string) => {
    try {
      await op();
      setErrore(null);
      usaSessione.getState().dopoScrittura();
      avvisoOk(t(dopo, { sif: codice }));
    } catch (e) {
      setErrore(testoErrore(e));
    }
  };
  const revoca = async () => {
    if (!(await conferma(t("sif.verification.confirmRevoke")))) return;
    await esegui(() => sifVerificaRevoca(Number(r.id)), "sif.verification.revokedMsg");
  };
  const istantanea = leggiIstantanea(r.calculation_breakdown_snapshot);
  const imposta = (k: string, v: boolean | string) => setValori((p) => ({ ...p, [k]: v }));

  return (
    <Card data-testid="revision-card"
      titolo={<>
        {t("sif.verification.revision", { rev: r.revision_number })}{" "}
        {corrente && <Badge>{t("sif.verification.current")}</Badge>}{" "}
        {approvata ? <Badge className="semaforo-verde">{t("sif.verification.approved")}</Badge> : <Badge>{t("sif.verification.notApproved")}</Badge>}
      </>}>
      <dl className="fatti-revisione piccolo">
        <dt>{t("sif.verification.date")}</dt><dd>{formattaData(r.verification_date)}</dd>
        <dt>{t("field.sil_verification.verified_by")}</dt><dd>{nomeUtente(verificatore)}</dd>
        <dt>{t("field.sil_verification.approved_by")}</dt>
        <dd>{nomeUtente(r.approved_by)}{r.approved_date ? ` · ${formattaData(r.approved_date)}` : ""}</dd>
        <dt>{t("field.sil_verification.verification_method")}</dt><dd>{String(r.verification_method ?? "")}</dd>
      </dl>
      {!corrente && <p className="muted" data-testid="revision-historical">{t("sif.verification.historical")}</p>}
      {corrente && !approvata && sonoVerificatore && (
        <p className="nota-avviso" data-testid="revision-rule">
          {t(amministratore ? "sif.verification.youAreVerifierAdmin" : "sif.verification.youAreVerifier")}
        </p>
      )}
      {corrente && !approvata && senzaVerificatore && (
        <p className="nota-avviso" data-testid="revision-rule">{t("sif.verification.notVerified")}</p>
      )}
      <fieldset className="sezione-modulo">
        <legend className="titolo-sezione">{t("section.checklist")}</legend>
        {RIGHE_CHECKLIST.map(([nome, conferma_, note]) => (
          <div key={nome} className="riga-checklist">
            <Checkbox checked={valori[conferma_] === true} disabled={!modificabile} onChange={(v) => imposta(conferma_, v)}
              label={<><span>{t(`sif.checklist.${nome}`)}</span> <span className="muted piccolo">{t(`sif.checklist.${nome}Help`)}</span></>}
              data-testid={`checklist-${nome}`} />
            <Input placeholder={t("common.notes")} value={String(valori[note])} disabled={!modificabile}
              onChange={(e) => imposta(note, e.target.value)} data-testid={`checklist-${nome}-notes`} />
          </div>
        ))}
        {(["assumptions", "limitations", "recommendations"] as const).map((k) => (
          <label key={k} className="campo-entita">
            <span className="etichetta-campo">{t(`field.sil_verification.${k}`)}</span>
            <Textarea value={String(valori[k])} disabled={!modificabile} onChange={(e) => imposta(k, e.target.value)}
              data-testid={`checklist-${k}`} />
          </label>
        ))}
      </fieldset>
      <RigaErrore testo={errore} data-testid="revision-error" />
      {modificabile && (
        <div className="azioni-modulo">
          <Button onClick={() => void esegui(() => sifVerificaAggiorna(Number(r.id), valori), "common.saved")}
            data-testid="revision-save">{t("common.save")}</Button>
          {!approvata ? (
            <>
              <span title={negata ? t(negata) : undefined} data-testid="revision-approve-wrap">
                <Button variant="secondary" disabled={negata !== null}
                  onClick={() => void esegui(() => sifVerificaApprova(Number(r.id), valori), "sif.verification.approvedMsg")}
                  data-testid="revision-approve">{t("sif.verification.approve")}</Button>
              </span>
              <span className="muted piccolo">{t("sif.verification.approverNote")}</span>
            </>
          ) : (
            <Button variant="destructive" onClick={() => void revoca()} data-testid="revision-revoke">
              {t("sif.verification.revoke")}
            </Button>
          )}
        </div>
      )}
      <details className="derivazione" data-testid="revision-snapshot">
        <summary>{t("sif.verification.snapshot")}</summary>
        {istantanea ? (
          <DisplayValutazione valutazione={istantanea.valutazione} conformita={istantanea.conformita} />
        ) : (
          <div data-testid="revision-no-snapshot">
            <p className="muted">{t("sif.verification.noSnapshot")}</p>
            <dl className="fatti-revisione cifre">
              {["pfd_input", "pfd_logic", "pfd_output", "pfd_calculated"].map((c) => (
                <div key={c}>
                  <dt>{t(`field.sil_verification.${c}`)}</dt>
                  <dd data-testid={`revision-stored-${c}`}>{formattaEsponenziale(r[c], 3)}</dd>
                </div>
              ))}
            </dl>
          </div>
        )}
      </details>
    </Card>
  );
}

/** Start, Complete and Mark as failed of a validation, by its status. */
export function AzioniValidazione(props: { riga: RigaJson }) {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  if (!haRuolo(attore, ruoliSicurezza)) return null;
  const passa = async (nuovo: string) => {
    const esito = await eseguiConAvviso(() => sifValidazioneStato(Number(props.riga.id), nuovo));
    if (esito === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("sif.validation.updated"));
  };
  if (props.riga.status === "pending")
    return <Button variant="secondary" onClick={() => void passa("in_progress")} data-testid="validation-start">{t("sif.validation.start")}</Button>;
  if (props.riga.status === "in_progress")
    return (
      <>
        <Button variant="secondary" title={t("sif.validation.completeHelp")} onClick={() => void passa("completed")}
          data-testid="validation-complete">{t("sif.validation.complete")}</Button>
        <Button variant="destructive" title={t("sif.validation.failHelp")} onClick={() => void passa("failed")}
          data-testid="validation-fail">{t("sif.validation.fail")}</Button>
      </>
    );
  return null;
}

export function SchedaValidazione(props: { sif: RigaJson }) {
  return (
    <SchermataEntita tabella="sil_validation" compatto vincoli={{ sif_id: props.sif.id }}
      colonne={["status", "validation_date", "validated_by", "validation_result"]}
      predefiniti={{ status: "pending" }}
      azioniDettaglio={(r) => <AzioniValidazione riga={r} />} />
  );
}

export function SchedaProofTest(props: { sif: RigaJson }) {
  const attore = usaSessione((s) => s.attore);
  return (
    <SchermataEntita tabella="proof_test" compatto vincoli={{ sif_id: props.sif.id }}
      colonne={["test_date", "next_test_date", "test_result", "performed_by"]}
      predefiniti={{ performed_by: attore?.id ?? null }} />
  );
}

export function SchermataValidazioni() {
  const t = useTraduci();
  return (
    <div className="schermata-sif" data-testid="validations-screen">
      <PageHeader titolo={t("nav.validations")} />
      <SchermataEntita tabella="sil_validation" predefiniti={{ status: "pending" }} azioniDettaglio={(r) => <AzioniValidazione riga={r} />} />
    </div>
  );
}

export function SchermataProofTest() {
  const t = useTraduci();
  return (
    <div className="schermata-sif" data-testid="proof-tests-screen">
      <PageHeader titolo={t("nav.proofTests")} />
      <SchermataEntita tabella="proof_test" apriDaNavigazione />
    </div>
  );
}

// ---- verification overview

export function SchermataVerifiche() {
  const t = useTraduci();
  const vai = usaSchermata((s) => s.vai);
  const sif = usaElencoEntita("sif").righe;
  const verifiche = usaElencoEntita("sil_verification", { is_current: 1 }).righe;
  const utenti = usaOpzioniRiferimento("user_profile");
  const [query, setQuery] = useState("");
  const [filtro, setFiltro] = useState<Semaforo | "">("");
  const correnti = useMemo(() => verificheCorrenti(verifiche), [verifiche]);
  const voci = sif.map((s) => {
    const v = correnti.get(Number(s.id)) ?? null;
    return { s, v, luce: semaforo(s, v) };
  });
  const conteggio = (l: Semaforo) => voci.filter((x) => x.luce === l).length;
  const q = query.trim().toLowerCase();
  const mostrate = voci.filter((x) =>
    (filtro === "" || x.luce === filtro) &&
    (q === "" || [x.s.sif_id, x.s.title].some((c) => typeof c === "string" && c.toLowerCase().includes(q))));
  const nome = (id: unknown) => (id === null || id === undefined ? "" : (utenti ?? []).find((u) => u.id === Number(id))?.testo ?? `#${String(id)}`);
  return (
    <div className="schermata-sif" data-testid="verifications-screen">
      <PageHeader titolo={t("nav.verifications")} sottotitolo={t("verifications.subtitle")} />
      <div className="barra-filtri">
        <Input placeholder={t("common.search")} value={query} onChange={(e) => setQuery(e.target.value)} data-testid="verifications-search" />
        <Select value={filtro} onChange={(e) => setFiltro(e.target.value as Semaforo | "")} data-testid="verifications-filter">
          <option value="">{t("common.all")}</option>
          {SEMAFORI.map((l) => (
            <option key={l} value={l}>{t(`verifications.light.${l}`)} ({conteggio(l)})</option>
          ))}
        </Select>
      </div>
      <div className="tabella-bordata">
        <table className="tabella" data-testid="verifications-table">
          <thead>
            <tr>
              <th>{t("verifications.light")}</th><th>{t("field.sif.sif_id")}</th><th>{t("field.sif.title")}</th>
              <th>{t("field.sif.sil_target")}</th><th>{t("verifications.metric")}</th><th>{t("verifications.silProbability")}</th>
              <th>{t("verifications.silArchitecture")}</th><th>{t("verifications.silAchieved")}</th>
              <th>{t("field.sil_verification.governing_constraint")}</th><th>{t("verifications.revision")}</th>
              <th>{t("field.sil_verification.verified_by")}</th><th>{t("field.sil_verification.approved")}</th>
              <th>{t("field.sil_verification.approved_by")}</th>
            </tr>
          </thead>
          <tbody>
            {mostrate.length === 0 ? (
              <tr><td colSpan={13} className="muted" data-testid="entity-empty">{t("common.empty")}</td></tr>
            ) : mostrate.map(({ s, v, luce }) => {
              const alta = v?.demand_mode === "high";
              const valore = numero(v?.probability_metric_value) ?? numero(v?.pfd_calculated);
              const arch = numero(v?.sil_architecture);
              return (
                <tr key={String(s.id)} onClick={() => vai("sifs", Number(s.id))} data-testid="verifications-row"
                  data-id={String(s.id)} data-luce={luce}>
                  <td><span className={`punto-semaforo semaforo-${luce}`} title={t(`verifications.light.${luce}`)} /></td>
                  <td>{String(s.sif_id ?? "")}</td>
                  <td>{String(s.title ?? "")}</td>
                  <td>{String(s.sil_target ?? "")}</td>
                  <td className="cifre">{v && `${alta ? "PFH" : "PFDavg"} ${formattaEsponenziale(valore, 2)}${alta ? " /h" : ""}`}</td>
                  <td>{v ? numero(v.sil_by_probability) ?? "—" : ""}</td>
                  <td>{v && (arch === 0 ? t("validation.notAllowed") : arch ?? "")}</td>
                  <td className={luce === "rosso" ? "forte testo-rosso" : "forte"} data-testid="verifications-sil">
                    {v ? String(v.sil_achieved ?? "") : ""}
                  </td>
                  <td>{v && etichettaEnum("sil_verification.governing_constraint", v.governing_constraint)}</td>
                  <td>{v ? `rev. ${String(v.revision_number ?? "")} ${formattaData(v.verification_date)}` : t("verifications.never")}</td>
                  <td>{v && nome(v.verified_by)}</td>
                  <td>{v && (v.approved === 1
                    ? <Badge className="semaforo-verde">{t("common.yes")}</Badge> : <Badge>{t("common.no")}</Badge>)}</td>
                  <td>{v && nome(v.approved_by)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}

export type { Conformita };
