// The `modifications` screen: modification requests with their status counters, the workflow buttons of the
// chosen request (reject asks first, implement and verify ask for their date or notes) and its status chain.
import { useMemo, useState } from "react";
import { mocTransizione } from "../../comandi/registri";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { conferma } from "../../ponte/shell";
import { usaSessione } from "../../stato/sessione";
import { CatenaStati } from "../../ui/CatenaStati";
import { CampoData } from "../../ui/CampoData";
import { FieldLabel, PageHeader, Textarea } from "../../ui/elementi";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import type { ColonnaExtra } from "../../entita/ElencoEntita";
import { BadgeStatoTono, Contatori, DialogoAzione, PulsantiFlusso, eseguiAzione, oggiUtc } from "./comuni";
import { FLUSSO_MOC, contatori, tonoFlusso } from "./registri";

const TABELLA = "modification_request";
const etichettaStato = (s: unknown) => etichettaEnum(`${TABELLA}.status`, s);

function PulsantiMoc(props: { riga: RigaJson }) {
  const t = useTraduci();
  const r = props.riga;
  const [dialogo, setDialogo] = useState<"implement" | "verify" | null>(null);
  const [data, setData] = useState("");
  const [note, setNote] = useState("");

  const esegui = (azione: string, d: string | null = null, n: string | null = null) =>
    eseguiAzione(() => mocTransizione(Number(r.id), azione, d, n), t(`moc.done.${azione}`, { number: r.request_number }));

  const premi = async (azione: string) => {
    if (azione === "implement") {
      setData(oggiUtc());
      setDialogo("implement");
    } else if (azione === "verify") {
      setNote(typeof r.verification_notes === "string" ? r.verification_notes : "");
      setDialogo("verify");
    } else if (azione !== "reject" || (await conferma(t("moc.confirmReject")))) {
      await esegui(azione);
    }
  };
  const confermaDialogo = async () => {
    const ok = dialogo === "implement" ? await esegui("implement", data, null) : await esegui("verify", null, note);
    if (ok) setDialogo(null);
  };

  return (
    <>
      <PulsantiFlusso flusso={FLUSSO_MOC} stato={r.status} prefisso="moc" onPremi={(a) => void premi(a)}
        variante={(a) => (a === "reject" ? "destructive" : "secondary")} />
      <DialogoAzione aperto={dialogo !== null} titolo={dialogo ? t(`moc.action.${dialogo}`) : ""} onChiudi={() => setDialogo(null)}
        pronto={dialogo === "implement" ? data !== "" : note.trim() !== ""} onConferma={confermaDialogo}
        data-testid="moc-action-dialog">
        {dialogo === "implement" ? (
          <div>
            <FieldLabel obbligatorio htmlFor="moc-data">{t(`field.${TABELLA}.implementation_date`)}</FieldLabel>
            <CampoData id="moc-data" required valore={data} onChange={(v) => setData(v ?? "")} data-testid="moc-action-date" />
          </div>
        ) : (
          <div>
            <FieldLabel obbligatorio htmlFor="moc-note">{t(`field.${TABELLA}.verification_notes`)}</FieldLabel>
            <Textarea id="moc-note" required rows={4} value={note} placeholder={t("moc.verifyHint")}
              onChange={(e) => setNote(e.target.value)} data-testid="moc-action-notes" />
          </div>
        )}
      </DialogoAzione>
    </>
  );
}

function RiquadroMoc(props: { riga: RigaJson }) {
  const t = useTraduci();
  const stato = props.riga.status;
  return (
    <section className="riquadro-registro" data-testid="moc-workflow">
      <h3>{t("moc.workflow")}</h3>
      {stato === "rejected" ? (
        <div><BadgeStatoTono tabella={TABELLA} stato={stato} tono="rosso" /></div>
      ) : (
        <CatenaStati nome={t("moc.workflow")} corrente={String(stato ?? "")}
          stati={FLUSSO_MOC.catena.map((id) => ({ id, etichetta: etichettaStato(id) }))} />
      )}
      {(stato === "requested" || stato === "analysis") && <p className="muted piccolo" data-testid="moc-approval-note">{t("moc.approvalNote")}</p>}
    </section>
  );
}

export function SchermataModifiche() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const { righe } = usaElencoEntita(TABELLA);
  const extra = useMemo<ColonnaExtra[]>(() => [{
    id: "moc-status", titolo: t(`field.${TABELLA}.status`), dopo: "sif_id", ordina: (r) => r.status,
    cella: (r) => <BadgeStatoTono tabella={TABELLA} stato={r.status} tono={tonoFlusso(FLUSSO_MOC, r.status)} />,
  }], [t]);
  return (
    <div className="schermata-registro" data-testid="modifications-screen">
      <PageHeader titolo={t("nav.modifications")} sottotitolo={t("moc.subtitle")} />
      <Contatori data-testid="moc-counters" etichetta={etichettaStato}
        voci={contatori(righe, FLUSSO_MOC.stati, (s) => tonoFlusso(FLUSSO_MOC, s))} />
      <SchermataEntita tabella={TABELLA} apriDaNavigazione extra={extra}
        colonne={["request_number", "title", "sif_id", "request_date", "approved_by", "implementation_date"]}
        predefiniti={attore ? { requested_by: attore.id } : undefined}
        azioniDettaglio={(r) => <PulsantiMoc riga={r} />} dettaglio={(r) => <RiquadroMoc riga={r} />} />
    </div>
  );
}
