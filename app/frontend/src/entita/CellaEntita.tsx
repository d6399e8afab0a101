// The read-only cell of lists and histories: a column's value as text, label, badge or check mark.
import { Check } from "lucide-react";
import { useTraduci } from "../i18n/lingua";
import { formattaData, formattaEsponenziale, formattaNumero } from "../i18n/formati";
import { Badge } from "../ui/elementi";
import { tipoMostrato } from "./CampoEntita";
import { usaOpzioniRiferimento, type OpzioneRiferimento } from "./riferimenti";
import { colonnaSchema, eFlag, etichettaValore, scalaEnum, type TipoWidget } from "./widget";

export const COLORE_RISCHIO: Record<string, string> = {
  low: "semaforo-verde",
  medium: "semaforo-giallo",
  high: "semaforo-arancio",
  very_high: "semaforo-rosso",
};

const LUNGHEZZA_MASSIMA = 80;

export interface PropsCella {
  tabella: string;
  colonna: string;
  valore: unknown;
  widget?: TipoWidget;
  /** The reference options, when the caller already has them (a list loads them once per column). */
  opzioni?: OpzioneRiferimento[];
}

function CellaRiferimento(props: { tabella: string; id: unknown }) {
  const opzioni = usaOpzioniRiferimento(props.tabella);
  return <TestoRiferimento opzioni={opzioni} id={props.id} />;
}

function TestoRiferimento(props: { opzioni: OpzioneRiferimento[] | undefined; id: unknown }) {
  const trovata = props.opzioni?.find((o) => o.id === props.id);
  return <>{trovata ? trovata.testo : `#${String(props.id)}`}</>;
}

/**
 * A number of a column as the lists show it: exponent form (2 decimals) for a rate or a probability, a
 * percentage with at most 1 decimal, any other number with at most 4 decimals; "" for what is no finite
 * number. Other screens' tables show a column's number through it too, so that a small rate reads as it
 * does in the list and never rounds to 0.
 */
export function numeroInElenco(tabella: string, colonna: string, valore: unknown, widget?: TipoWidget): string {
  if (typeof valore !== "number" || !Number.isFinite(valore)) return "";
  const tipo = tipoMostrato(tabella, colonna, widget);
  if (tipo === "scientifico") return formattaEsponenziale(valore, 2);
  if (tipo === "percentuale") return `${formattaNumero(colonnaSchema(tabella, colonna).tipo === "REAL" ? valore * 100 : valore, 1)}%`;
  return formattaNumero(valore, 4);
}

export function CellaEntita(props: PropsCella) {
  const t = useTraduci();
  const { tabella, colonna, valore } = props;
  if (valore === null || valore === undefined || valore === "") return null;
  const schema = colonnaSchema(tabella, colonna);
  const tipo = tipoMostrato(tabella, colonna, props.widget);
  if (eFlag(schema)) return valore === 1 || valore === true ? <Check className="spunta" aria-label="✓" /> : null;
  if (tipo === "utente" || schema.ref) {
    if (props.opzioni) return <TestoRiferimento opzioni={props.opzioni} id={valore} />;
    return <CellaRiferimento tabella={tipo === "utente" ? "user_profile" : schema.ref!} id={valore} />;
  }
  const scala = scalaEnum(tabella, colonna);
  if ((schema.tipo === "TEXT" && schema.valori) || scala) {
    const etichetta = etichettaValore(tabella, colonna, valore);
    if (colonna === "risk_level") return <Badge className={COLORE_RISCHIO[String(valore)]}>{etichetta}</Badge>;
    return <>{scala ? `${String(valore)} – ${etichetta}` : etichetta}</>;
  }
  if (valore === 0 && (colonna === "sff_sil" || colonna === "sil_architecture")) return <>{t("validation.notAllowed")}</>;
  if (tipo === "scientifico") return <span className="mono">{numeroInElenco(tabella, colonna, valore, props.widget)}</span>;
  if (tipo === "data") return <>{formattaData(valore)}</>;
  if (typeof valore === "number") {
    const testo = numeroInElenco(tabella, colonna, valore, props.widget);
    return tipo === "percentuale" ? <>{testo}</> : <span className="cifre">{testo}</span>;
  }
  const testo = String(valore);
  if (testo.length > LUNGHEZZA_MASSIMA) return <span title={testo}>{`${testo.slice(0, LUNGHEZZA_MASSIMA)}…`}</span>;
  return <>{testo}</>;
}
