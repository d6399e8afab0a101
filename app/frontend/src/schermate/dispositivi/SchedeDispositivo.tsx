// Cards shown for a device on both device screens: its calculated values and, for a composite, the
// architecture of its members (route, HFT, SFF and the SIL each allows, the limiting member marked).
import { useEffect, useState } from "react";
import type { RigaJson } from "../../comandi/tipi";
import { formattaEsponenziale, formattaNumero } from "../../i18n/formati";
import { useTraduci } from "../../i18n/lingua";
import { eseguiConAvviso } from "../../stato/errori";
import { Badge, Card } from "../../ui/elementi";
import { numero } from "../sif/sif";
import { flagAttivo, percentuale, silDelDispositivo } from "./dispositivi";
import "./dispositivi.css";

const oTrattino = (testo: string) => (testo === "" ? "—" : testo);

export function SchedaValoriCalcolati(props: { riga: RigaJson }) {
  const t = useTraduci();
  const r = props.riga;
  const sil = (v: number | null) => (v === null ? "—" : v === 0 ? t("validation.notAllowed") : String(v));
  const sff = numero(r.sff_hft0);
  const sffSil = numero(r.sff_sil);
  const mtbf = numero(r.mtbf_hours);
  const voci: [string, string, string][] = [
    ["sff_hft0", t("field.device.sff_hft0"), sff === null ? "—" : `${formattaNumero(percentuale(sff), 2)}%`],
    ["sff_sil", t("field.device.sff_sil"),
      `${sil(sffSil)} (${t(flagAttivo(r.sff_sil_manual) ? "library.manual" : "library.automatic")})`],
    ["sil_capable", t("field.device.sil_capable"), oTrattino(String(numero(r.sil_capable) ?? ""))],
    ["sil_device", t("library.silDevice"), sil(silDelDispositivo(r))],
    ["pfd_value", t("field.device.pfd_value"), oTrattino(formattaEsponenziale(r.pfd_value, 2))],
    ["pfh_value_hdm", t("field.device.pfh_value_hdm"), numero(r.pfh_value_hdm) === null ? "—" : `${formattaEsponenziale(r.pfh_value_hdm, 2)} /h`],
    ["lambda_d", t("field.device.lambda_d"), numero(r.lambda_d) === null ? "—" : `${formattaEsponenziale(r.lambda_d, 2)} /h`],
    ["mtbf_hours", t("field.device.mtbf_hours"), mtbf === null ? "—" : `${formattaNumero(Math.round(mtbf), 0)} h`],
  ];
  return (
    <Card titolo={t("library.calculated")} data-testid="device-calculated">
      <dl className="valori-calcolati">
        {voci.map(([id, etichetta, valore]) => (
          <div key={id}>
            <dt>{etichetta}</dt>
            <dd className="cifre" data-testid={`device-calculated-${id}`}>{valore}</dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}

interface ComponenteArchitettura {
  nome: string;
  tipoArchitettura: string;
  route: string;
  hft: number;
  hftEffettiva: number;
  sffHft0: number | null;
  sffSil: number;
  sffSilManuale: boolean;
  limitante: boolean;
  limiteAltaDomanda: boolean;
}

export interface DettaglioComposito {
  righe?: { m: number; n: number }[];
  totali?: { sffHft0?: number | null };
  architettura?: {
    componenti: ComponenteArchitettura[];
    tipoArchitettura: string;
    route: string;
    hft: number;
    sffSil: number;
    silMaxAltaDomanda: number | null;
  };
}

/**
 * The architecture card of a composite: loads the detail with `carica` when shown and whenever `chiave`
 * changes; shows nothing until a detail with an architecture arrives.
 */
export function SchedaArchitettura(props: { carica: () => Promise<unknown>; chiave: string; riga: RigaJson }) {
  const t = useTraduci();
  const [dettaglio, setDettaglio] = useState<DettaglioComposito | null>(null);
  const carica = props.carica;
  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(carica).then((d) => {
      if (attuale && d !== undefined) setDettaglio((d ?? null) as DettaglioComposito | null);
    });
    return () => {
      attuale = false;
    };
    // The loader is a new function on every render; the key says when the detail may have changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.chiave]);
  const a = dettaglio?.architettura;
  if (!a) return null;
  const silSff = (v: number) => (v === 0 ? t("library.arch.notAllowed") : `SIL ${v}`);
  const sff = (v: unknown) => (numero(v) === null ? "—" : `${formattaNumero(percentuale(numero(v)!), 1)}%`);
  const manuale = flagAttivo(props.riga.sff_sil_manual) && numero(props.riga.sff_sil) !== a.sffSil;
  return (
    <Card titolo={t("library.arch.title")} data-testid="device-architecture">
      <p className="muted piccolo">{t("library.arch.hint")}</p>
      <div className="tabella-bordata">
        <table className="tabella">
          <thead>
            <tr>
              <th>{t("library.arch.component")}</th><th>{t("field.device.arch_type")}</th><th>{t("field.device.route")}</th>
              <th>{t("library.arch.voting")}</th><th>{t("library.arch.hftDevice")}</th><th>{t("library.arch.hftEffective")}</th>
              <th>{t("field.device.sff_hft0")}</th><th>{t("library.arch.silFromSff")}</th>
            </tr>
          </thead>
          <tbody>
            {a.componenti.map((c, i) => {
              const riga = dettaglio?.righe?.[i];
              return (
                <tr key={i} className={c.limitante ? "riga-limitante" : undefined} data-testid="architecture-row"
                  data-limiting={c.limitante ? "1" : undefined}>
                  <td>{c.nome}</td><td>{c.tipoArchitettura}</td><td>{c.route}</td>
                  <td>{riga ? `${riga.m}oo${riga.n}` : ""}</td><td>{c.hft}</td><td>{c.hftEffettiva}</td>
                  <td className="cifre">{sff(c.sffHft0)}</td>
                  <td>
                    {silSff(c.sffSil)}{c.sffSilManuale && ` ${t("library.manual")}`}
                    {c.limitante && <> <Badge className="badge-giallo">{t("library.arch.limiting")}</Badge></>}
                    {c.limiteAltaDomanda && <> <Badge>{t("library.arch.highDemandLimit")}</Badge></>}
                  </td>
                </tr>
              );
            })}
            <tr className="forte" data-testid="architecture-composite">
              <td>{t("library.arch.composite")}</td><td>{a.tipoArchitettura}</td><td>{a.route}</td><td /><td>{a.hft}</td><td />
              <td className="cifre" title={t("library.arch.totalSff")}>{sff(dettaglio?.totali?.sffHft0)}*</td>
              <td>{silSff(a.sffSil)}</td>
            </tr>
          </tbody>
        </table>
      </div>
      <p className="muted piccolo">* {t("library.arch.totalSff")}</p>
      {a.silMaxAltaDomanda !== null && <p className="muted piccolo">{t("library.arch.highDemandNote")}</p>}
      {manuale && (
        <p className="nota-avviso" data-testid="architecture-manual-note">{t("library.arch.compositeManual", { sil: a.sffSil })}</p>
      )}
    </Card>
  );
}
