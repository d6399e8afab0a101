// The field widget of the generic form: the control that a column's mirror entry and widget kind call for,
// with its label, required marker and help.
import { useEffect, useId, useState, type ReactNode } from "react";
import { CircleHelp } from "lucide-react";
import { chiaveEsiste, useTraduci } from "../i18n/lingua";
import { formattaEsponenziale, formattaNumero } from "../i18n/formati";
import { CampoData } from "../ui/CampoData";
import { Checkbox, FieldLabel, Input, Select, Textarea } from "../ui/elementi";
import { usaOpzioniRiferimento } from "./riferimenti";
import { vistaOpzionale } from "./viste";
import {
  colonnaInFit, colonnaSchema, eFlag, etichettaValore, fitImplausibile, leggiEsponente, percentualeDaTesto, percentualeMostrata, scalaEnum, tipoWidget,
  type TipoWidget,
} from "./widget";

export interface PropsCampo {
  tabella: string;
  colonna: string;
  valore: unknown;
  onChange: (valore: unknown) => void;
  widget?: TipoWidget;
  disabled?: boolean;
  senzaEtichetta?: boolean;
}

/** The kind of a field: the caller's override, else the view's, else the one its name implies. */
export function tipoCampo(tabella: string, colonna: string, widget?: TipoWidget): TipoWidget | undefined {
  return widget ?? vistaOpzionale(tabella)?.widget?.[colonna] ?? tipoWidget(colonna);
}

/**
 * The kind that decides how a value is shown: a read-only override only stops editing, so a date or a user
 * column keeps the kind its name implies and is shown as every other date or user.
 */
export function tipoMostrato(tabella: string, colonna: string, widget?: TipoWidget): TipoWidget | undefined {
  const tipo = tipoCampo(tabella, colonna, widget);
  if (tipo !== "solaLettura") return tipo;
  const naturale = tipoWidget(colonna);
  return naturale === "data" || naturale === "utente" ? naturale : tipo;
}

const PREFISSI_SOLA_LETTURA_ESPONENTE = ["pfd", "pfh", "lambda_", "probability_metric", "rrf"];

function esponenteSolaLettura(colonna: string): boolean {
  return PREFISSI_SOLA_LETTURA_ESPONENTE.some((p) => colonna.startsWith(p)) || colonna.endsWith("_rate");
}

/** The exponent entry: free typing, read on leaving the box or on Enter; what cannot be read restores the value. */
function EntrataEsponente(props: {
  id: string;
  valore: unknown;
  onChange: (v: unknown) => void;
  disabled: boolean;
  placeholder: string;
  testid: string;
}) {
  const mostrato = formattaEsponenziale(props.valore, 3, "en");
  const [testo, setTesto] = useState(mostrato);
  useEffect(() => setTesto(mostrato), [mostrato]);
  const conferma = () => {
    const nuovo = leggiEsponente(testo, props.valore);
    if (nuovo === props.valore) setTesto(mostrato);
    else props.onChange(nuovo);
  };
  return (
    <Input
      id={props.id}
      className="mono"
      value={testo}
      disabled={props.disabled}
      placeholder={props.placeholder}
      onChange={(e) => setTesto(e.target.value)}
      onBlur={conferma}
      onKeyDown={(e) => {
        // Enter reads the entry; it does not submit the form with the value not yet taken.
        if (e.key === "Enter") {
          e.preventDefault();
          conferma();
        }
      }}
      data-testid={props.testid}
    />
  );
}

export function CampoEntita(props: PropsCampo) {
  const t = useTraduci();
  const id = useId();
  const { tabella, colonna, valore, onChange } = props;
  const schema = colonnaSchema(tabella, colonna);
  const tipo = tipoMostrato(tabella, colonna, props.widget);
  const solaLettura = !!props.disabled || tipoCampo(tabella, colonna, props.widget) === "solaLettura";
  const obbligatorio = !!schema.obbligatorio && !solaLettura;
  const etichetta = t(`field.${tabella}.${colonna}`);
  const testid = `field-${tabella}-${colonna}`;
  const chiavePlaceholder = `placeholder.${tabella}.${colonna}`;
  const placeholder = !solaLettura && chiaveEsiste(chiavePlaceholder) ? t(chiavePlaceholder) : undefined;
  const tabellaRif = tipo === "utente" ? "user_profile" : schema.ref;
  const opzioniRif = usaOpzioniRiferimento(tabellaRif);
  const scala = scalaEnum(tabella, colonna);
  const intera = schema.tipo === "INTEGER";
  const reale = schema.tipo === "REAL";
  const numero = typeof valore === "number";
  const inFit = colonnaInFit(tabella, colonna);

  let controllo: ReactNode;
  let largo = false;
  let conEtichetta = !props.senzaEtichetta;

  const selezione = (opzioni: { valore: string | number; testo: string }[], primo: string) => (
    <Select
      id={id}
      value={valore === null || valore === undefined ? "" : String(valore)}
      disabled={solaLettura}
      onChange={(e) => {
        const v = e.target.value;
        if (v === "") onChange(null);
        else onChange(intera ? Number(v) : v);
      }}
      data-testid={testid}
    >
      <option value="">{primo}</option>
      {opzioni.map((o) => (
        <option key={String(o.valore)} value={String(o.valore)}>
          {o.testo}
        </option>
      ))}
    </Select>
  );

  if (eFlag(schema)) {
    conEtichetta = false;
    controllo = (
      <Checkbox
        checked={valore === 1 || valore === true}
        disabled={solaLettura}
        onChange={(v) => onChange(v ? 1 : 0)}
        label={etichetta}
        data-testid={testid}
      />
    );
  } else if (tipo === "utente") {
    controllo = selezione((opzioniRif ?? []).map((o) => ({ valore: o.id, testo: o.testo })), "—");
  } else if (schema.ref) {
    controllo = selezione(
      (opzioniRif ?? []).map((o) => ({ valore: o.id, testo: o.testo })),
      obbligatorio ? t("common.select") : "—",
    );
  } else if (schema.valori || scala) {
    const valori = schema.valori ?? [1, 2, 3, 4, 5];
    controllo = selezione(
      valori.map((v) => ({ valore: v, testo: intera && !scala ? String(v) : etichettaValore(tabella, colonna, v) })),
      "—",
    );
  } else if (schema.intervallo) {
    const [min, max] = schema.intervallo;
    const opzioni = [];
    for (let n = min; n <= max; n++)
      opzioni.push({ valore: n, testo: colonna === "sff_sil" && n === 0 ? `0 – ${t("validation.notAllowed")}` : String(n) });
    controllo = selezione(opzioni, "—");
  } else if (solaLettura && numero && esponenteSolaLettura(colonna)) {
    controllo = <Input id={id} className="mono" value={formattaEsponenziale(valore, 3, "en")} disabled data-testid={testid} />;
  } else if (solaLettura && numero && (intera || reale)) {
    // A number nobody types here reads as it does in the lists, not as the raw stored double.
    controllo = <Input id={id} className="cifre" value={formattaNumero(valore, 4)} disabled data-testid={testid} />;
  } else if (tipo === "scientifico") {
    controllo = (
      <EntrataEsponente
        id={id}
        valore={valore}
        onChange={onChange}
        disabled={solaLettura}
        placeholder={placeholder ?? (inFit ? t("devices.fitHint") : "1.0E-03")}
        testid={testid}
      />
    );
  } else if (tipo === "data") {
    controllo = <CampoData id={id} valore={valore} disabled={solaLettura} onChange={onChange} data-testid={testid} />;
  } else if (tipo === "colore") {
    controllo = (
      <div className="campo-colore">
        <input
          type="color"
          value={typeof valore === "string" ? valore : "#ffffff"}
          disabled={solaLettura}
          onChange={(e) => onChange(e.target.value)}
          aria-label={etichetta}
        />
        <Input id={id} value={typeof valore === "string" ? valore : ""} disabled={solaLettura}
          onChange={(e) => onChange(e.target.value)} data-testid={testid} />
      </div>
    );
  } else if (tipo === "percentuale") {
    controllo = (
      <div className="campo-percentuale">
        <Input
          id={id}
          type="number"
          value={percentualeMostrata(valore, reale)}
          disabled={solaLettura}
          onChange={(e) => onChange(percentualeDaTesto(e.target.value, reale))}
          data-testid={testid}
        />
        <span>%</span>
      </div>
    );
  } else if (intera || reale) {
    controllo = (
      <Input
        id={id}
        type="number"
        step={intera ? 1 : "any"}
        value={numero ? String(valore) : ""}
        disabled={solaLettura}
        placeholder={placeholder}
        onChange={(e) => {
          const v = e.target.value;
          onChange(v === "" ? null : Number(v));
        }}
        data-testid={testid}
      />
    );
  } else if (tipo === "textarea") {
    largo = true;
    controllo = (
      <Textarea id={id} value={typeof valore === "string" ? valore : valore == null ? "" : String(valore)}
        disabled={solaLettura} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} data-testid={testid} />
    );
  } else {
    controllo = (
      <Input
        id={id}
        className={tipo === "voting" ? "mono" : undefined}
        value={valore == null ? "" : String(valore)}
        disabled={solaLettura}
        placeholder={tipo === "voting" ? "1oo1" : placeholder}
        onChange={(e) => onChange(e.target.value)}
        data-testid={testid}
      />
    );
  }

  // A failure rate shows its unit beside the box and, when it is too small to be in FIT, what it would be
  // per hour: the usual slip is a certificate's per-hour rate typed as it stands.
  if (inFit) {
    controllo = (
      <>
        <div className="campo-unita">
          {controllo}
          <span className="unita" title={t("devices.fitHint")} data-testid={`${testid}-unit`}>FIT</span>
        </div>
        {fitImplausibile(valore) && (
          <p className="avviso-campo" role="status" data-testid={`${testid}-warning`}>
            {t("devices.fitWarning", { fit: formattaEsponenziale(valore, 1), ora: formattaEsponenziale(valore / 1e9, 1) })}
          </p>
        )}
      </>
    );
  }

  const chiaveAiuto = `help.${tabella}.${colonna}`;
  const aiuto = chiaveEsiste(chiaveAiuto) && (
    <button type="button" className="aiuto-campo" aria-label={t("help.fieldHelp", { field: etichetta })}>
      <CircleHelp aria-hidden="true" />
      <span role="tooltip" className="suggerimento">{t(chiaveAiuto)}</span>
    </button>
  );
  // A check box carries its label inline, so its help follows the box.
  const aiutoDopoControllo = eFlag(schema) && !props.senzaEtichetta && aiuto;
  return (
    <div className={largo ? "campo-entita largo" : "campo-entita"}>
      {conEtichetta && (
        <div className="testa-campo">
          <FieldLabel obbligatorio={obbligatorio} htmlFor={id}>
            {etichetta}
          </FieldLabel>
          {aiuto}
        </div>
      )}
      {aiutoDopoControllo ? <div className="testa-campo">{controllo}{aiutoDopoControllo}</div> : controllo}
    </div>
  );
}
