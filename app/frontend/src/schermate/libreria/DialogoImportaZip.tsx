// The ZIP import dialog: a package's manifest, its items by state (new, existing, conflict) with their
// reasons and differing columns, the choice for existing devices, and the import.
import { useState } from "react";
import { libreriaImportaZip } from "../../comandi/libreria";
import { formattaData } from "../../i18n/formati";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { Dialog } from "../../ui/Dialog";
import { Badge, Button } from "../../ui/elementi";
import "../dispositivi/dispositivi.css";

export interface VoceAnteprima {
  globalUid: string;
  manufacturer: string;
  model: string;
  deviceType: string;
  isComposite: boolean;
  stato: "new" | "existing" | "conflict";
  motivo: string | null;
  campiDiversi: string[];
  documenti: number;
  documentiNuovi: number;
}

export interface AnteprimaZip {
  manifest: { createdAt: string; appVersion: string; devices: number; components: number; documents: number };
  voci: VoceAnteprima[];
}

const COLORE: Record<VoceAnteprima["stato"], string> = { new: "badge-verde", existing: "badge-giallo", conflict: "badge-rosso" };

/** The label of a differing column of a package item: the members as "Components", any other its field label. */
const etichettaCampo = (t: (k: string) => string, campo: string) =>
  t(campo === "components" ? "library.components" : `field.device.${campo}`);

export function DialogoImportaZip(props: { percorso: string; anteprima: AnteprimaZip; onChiudi: () => void; onImportato: () => void }) {
  const t = useTraduci();
  const { manifest, voci } = props.anteprima;
  const [modo, setModo] = useState<"skip" | "update">("skip");
  const [inCorso, setInCorso] = useState(false);
  const conta = (s: VoceAnteprima["stato"]) => voci.filter((v) => v.stato === s).length;
  const tuttiConflitti = voci.every((v) => v.stato === "conflict");

  const importa = async () => {
    setInCorso(true);
    const r = (await eseguiConAvviso(() => libreriaImportaZip(props.percorso, modo))) as Record<string, number> | undefined;
    setInCorso(false);
    if (r === undefined) return;
    avvisoOk(t("library.import.done", {
      creati: r.creati, aggiornati: r.aggiornati, saltati: r.saltati, conflitti: r.conflitti, documenti: r.documentiImportati,
    }));
    props.onImportato();
  };
  const dettagli = (v: VoceAnteprima): string => {
    if (v.stato === "conflict") return t(`library.import.reason.${v.motivo ?? "invalid_data"}`);
    if (v.stato === "new") return v.documenti > 0 ? t("library.import.documents", { count: v.documenti }) : "";
    const diversi = v.campiDiversi.length > 0
      ? t("library.import.differs", { fields: v.campiDiversi.map((c) => etichettaCampo(t, c)).join(", ") })
      : t("library.import.identical");
    return v.documentiNuovi > 0 ? `${diversi} · ${t("library.import.newDocuments", { count: v.documentiNuovi })}` : diversi;
  };

  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("library.import.title")} larghezza="60rem" data-testid="library-import-dialog"
      piede={<>
        <Button variant="outline" onClick={props.onChiudi} data-testid="library-import-cancel">{t("common.cancel")}</Button>
        <Button disabled={inCorso || tuttiConflitti} onClick={() => void importa()} data-testid="library-import-confirm">
          {t("library.import.confirm")}
        </Button>
      </>}>
      <p data-testid="library-import-package">{t("library.import.package", {
        date: formattaData(manifest.createdAt), version: manifest.appVersion, devices: t("count.devices", { count: manifest.devices }),
        components: t("count.components", { count: manifest.components }), documents: t("count.documents", { count: manifest.documents }),
      })}</p>
      <div className="contatori-import">
        {(["new", "existing", "conflict"] as const).map((s) => (
          <span key={s} data-testid={`library-import-count-${s}`} data-count={conta(s)}>
            <Badge className={COLORE[s]}>{`${t(`library.import.${s}`)}: ${conta(s)}`}</Badge>
          </span>
        ))}
      </div>
      {conta("existing") > 0 && (
        <fieldset className="scelta-modo" data-testid="library-import-mode">
          <legend>{t("library.import.modeLabel")}</legend>
          {(["skip", "update"] as const).map((m) => (
            <label key={m}>
              <input type="radio" name="modo-import" checked={modo === m} onChange={() => setModo(m)} data-testid={`library-import-mode-${m}`} />
              {t(`library.import.${m}`)}
            </label>
          ))}
        </fieldset>
      )}
      <div className="tabella-bordata">
        <table className="tabella">
          <tbody>
            {voci.map((v) => (
              <tr key={v.globalUid} data-testid="library-import-item" data-state={v.stato}>
                <td><Badge className={COLORE[v.stato]}>{t(`library.import.${v.stato}`)}</Badge></td>
                <td>{v.manufacturer}</td>
                <td>{v.model}{v.isComposite && ` (${t("library.composite")})`}</td>
                <td>{etichettaEnum("device.device_type", v.deviceType)}</td>
                <td className="muted piccolo" data-testid="library-import-details">{dettagli(v)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Dialog>
  );
}
