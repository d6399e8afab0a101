// The report header dialog (administrators): the organisation name, header lines and footer text kept as
// report settings, and the logo. A key that has a row is updated, even to the empty text; a key without a row
// gets one only when it is given a value, so an untouched empty field leaves the project as it was.
import { useEffect, useRef, useState } from "react";
import { ImagePlus, Trash2 } from "lucide-react";
import { entitaAggiorna, entitaCrea, entitaElenco } from "../../comandi/entita";
import type { RigaJson } from "../../comandi/tipi";
import { reportImpostaLogo } from "../../comandi/uscite";
import { useTraduci } from "../../i18n/lingua";
import { scegliFileDaAprire } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, FieldLabel, Input, Textarea } from "../../ui/elementi";

export const CHIAVI_INTESTAZIONE = ["organization_name", "header_lines", "footer_text"] as const;
type ChiaveIntestazione = (typeof CHIAVI_INTESTAZIONE)[number];

const ETICHETTE: Record<ChiaveIntestazione, string> = {
  organization_name: "report.organizationName",
  header_lines: "report.headerLines",
  footer_text: "report.footerText",
};

const FILTRO_IMMAGINE = [{ name: "Image", extensions: ["png", "jpg", "jpeg"] }];

/** The writes that store the header's values over the rows that exist. */
export async function salvaIntestazione(righe: readonly RigaJson[], valori: Record<ChiaveIntestazione, string>): Promise<void> {
  for (const chiave of CHIAVI_INTESTAZIONE) {
    const riga = righe.find((r) => r.key === chiave);
    const value = valori[chiave];
    if (riga) await entitaAggiorna("setting", Number(riga.id), { value });
    else if (value !== "") await entitaCrea("setting", { config_type: "report", key: chiave, value, is_active: 1 });
  }
}

export function DialogoIntestazione(props: { onChiudi: () => void }) {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const dopoScrittura = usaSessione((s) => s.dopoScrittura);
  const [righe, setRighe] = useState<RigaJson[] | null>(null);
  const [valori, setValori] = useState<Record<ChiaveIntestazione, string>>({ organization_name: "", header_lines: "", footer_text: "" });
  const [occupato, setOccupato] = useState(false);
  const riempiti = useRef(false);

  useEffect(() => {
    let attuale = true;
    entitaElenco("setting", { config_type: "report" }).then(
      (r) => {
        if (!attuale) return;
        setRighe(r);
        // The fields take the stored values once: a reload after a logo change keeps what is being typed.
        if (!riempiti.current) {
          riempiti.current = true;
          const v = (k: string) => String(r.find((x) => x.key === k)?.value ?? "");
          setValori({ organization_name: v("organization_name"), header_lines: v("header_lines"), footer_text: v("footer_text") });
        }
      },
      () => attuale && setRighe([]),
    );
    return () => {
      attuale = false;
    };
  }, [revisione]);

  // Removing a logo empties its row rather than deleting it, so only a row with a value means a logo.
  const logo = righe?.some((r) => r.key === "logo_sha256" && typeof r.value === "string" && r.value !== "") ?? false;

  const salva = async () => {
    if (!righe) return;
    setOccupato(true);
    try {
      const fatto = await eseguiConAvviso(async () => {
        await salvaIntestazione(righe, valori);
        return true;
      });
      // Rows written before a failure are read again, so that a second attempt updates them.
      dopoScrittura();
      if (fatto === undefined) return;
      avvisoOk(t("common.saved"));
      props.onChiudi();
    } finally {
      setOccupato(false);
    }
  };

  const impostaLogo = async (scegli: boolean) => {
    setOccupato(true);
    try {
      let percorso: string | null = null;
      if (scegli) {
        percorso = (await eseguiConAvviso(() => scegliFileDaAprire({ title: t("report.chooseLogo"), filters: FILTRO_IMMAGINE }))) ?? null;
        if (!percorso) return;
      }
      const fatto = await eseguiConAvviso(() => reportImpostaLogo(percorso));
      if (fatto === undefined) return;
      dopoScrittura();
      avvisoOk(t("common.saved"));
    } finally {
      setOccupato(false);
    }
  };

  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("report.headerSettings")} larghezza="36rem" data-testid="report-header-dialog"
      piede={
        <>
          <Button variant="outline" onClick={props.onChiudi} data-testid="report-header-cancel">{t("common.cancel")}</Button>
          <Button disabled={occupato || righe === null} onClick={() => void salva()} data-testid="report-header-save">{t("common.save")}</Button>
        </>
      }>
      <div className="campi-intestazione">
        {CHIAVI_INTESTAZIONE.map((k) => (
          <div key={k}>
            <FieldLabel htmlFor={`report-header-${k}`}>{t(ETICHETTE[k])}</FieldLabel>
            {k === "header_lines" ? (
              <Textarea id={`report-header-${k}`} rows={3} value={valori[k]} data-testid={`report-header-${k}`}
                onChange={(e) => setValori((v) => ({ ...v, [k]: e.target.value }))} />
            ) : (
              <Input id={`report-header-${k}`} value={valori[k]} data-testid={`report-header-${k}`}
                onChange={(e) => setValori((v) => ({ ...v, [k]: e.target.value }))} />
            )}
          </div>
        ))}
        <div>
          <FieldLabel>{t("report.logo")}</FieldLabel>
          <p className="muted piccolo" data-testid="report-logo-state">{logo ? t("report.logoSet") : t("report.noLogo")}</p>
          <div className="azioni">
            <Button variant="outline" disabled={occupato} onClick={() => void impostaLogo(true)} data-testid="report-logo-choose">
              <ImagePlus /> {t("report.chooseLogo")}
            </Button>
            {logo && (
              <Button variant="outline" disabled={occupato} onClick={() => void impostaLogo(false)} data-testid="report-logo-remove">
                <Trash2 /> {t("report.removeLogo")}
              </Button>
            )}
          </div>
        </div>
      </div>
    </Dialog>
  );
}
