// The generic list: a table's rows with the chosen columns and extra columns, a search box and sorting by
// any header.
import { memo, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowDown, ArrowUp } from "lucide-react";
import type { RigaJson } from "../comandi/tipi";
import { useTraduci } from "../i18n/lingua";
import { Input } from "../ui/elementi";
import { tipoMostrato } from "./CampoEntita";
import { CellaEntita } from "./CellaEntita";
import { usaOpzioniRiferimento, type OpzioneRiferimento } from "./riferimenti";
import { vista } from "./viste";
import { colonnaSchema } from "./widget";

export interface ColonnaExtra {
  id: string;
  titolo: ReactNode;
  cella: (riga: RigaJson) => ReactNode;
  /** The list column after which it stands; absent or unknown: at the end. */
  dopo?: string;
  ordina?: (riga: RigaJson) => unknown;
  suggerimento?: string;
}

export interface PropsElenco {
  tabella: string;
  righe: RigaJson[];
  colonne?: string[];
  extra?: ColonnaExtra[];
  selezionata?: number | null;
  onSeleziona?: (riga: RigaJson) => void;
  ricerca?: boolean;
}

type Colonna = { tipo: "colonna"; id: string } | { tipo: "extra"; id: string; extra: ColonnaExtra };

/** The list columns, each followed by the extras placed after it, then the other extras in their order. */
export function colonneMostrate(colonne: string[], extra: ColonnaExtra[] = []): Colonna[] {
  const out: Colonna[] = [];
  for (const c of colonne) {
    out.push({ tipo: "colonna", id: c });
    for (const e of extra) if (e.dopo === c) out.push({ tipo: "extra", id: e.id, extra: e });
  }
  for (const e of extra) if (!e.dopo || !colonne.includes(e.dopo)) out.push({ tipo: "extra", id: e.id, extra: e });
  return out;
}

/** Per row, its text values lower-cased and joined by a character no query holds, built once per list. */
export function testiDiRicerca(righe: RigaJson[]): string[] {
  return righe.map((r) =>
    Object.values(r)
      .filter((v): v is string => typeof v === "string")
      .map((v) => v.toLowerCase())
      .join("\u0000"),
  );
}

/** The rows any of whose text values contains the query (trimmed, case-insensitive); numbers are not searched. */
export function filtraRighe(righe: RigaJson[], query: string, testi: string[] = testiDiRicerca(righe)): RigaJson[] {
  const q = query.trim().toLowerCase().replaceAll("\u0000", "");
  if (q === "") return righe;
  return righe.filter((_, i) => testi[i].includes(q));
}

const nullo = (v: unknown) => v === null || v === undefined;

/** A stable sort by a key; null keys last in both directions; plain less-than of the values' type. */
export function ordinaRighe(righe: RigaJson[], chiave: (r: RigaJson) => unknown, discendente: boolean): RigaJson[] {
  const indicizzate = righe.map((r, i) => ({ r, i, k: chiave(r) }));
  indicizzate.sort((a, b) => {
    if (nullo(a.k) || nullo(b.k)) {
      if (nullo(a.k) && nullo(b.k)) return a.i - b.i;
      return nullo(a.k) ? 1 : -1;
    }
    const ka = a.k as number | string;
    const kb = b.k as number | string;
    const confronto = ka < kb ? -1 : kb < ka ? 1 : 0;
    return (discendente ? -confronto : confronto) || a.i - b.i;
  });
  return indicizzate.map((x) => x.r);
}

/** Loads the reference options of the list's reference columns once, for all rows. */
function usaOpzioniColonne(tabella: string, colonne: string[]): Record<string, OpzioneRiferimento[] | undefined> {
  const rif = colonne.map((c) => (tipoMostrato(tabella, c) === "utente" ? "user_profile" : colonnaSchema(tabella, c).ref));
  // A fixed number of hooks per list: the columns of a list do not change while it is shown.
  const out: Record<string, OpzioneRiferimento[] | undefined> = {};
  colonne.forEach((c, i) => {
    out[c] = usaOpzioniRiferimento(rif[i]);
  });
  return out;
}

const RigaElenco = memo(function RigaElenco(props: {
  tabella: string;
  riga: RigaJson;
  colonne: Colonna[];
  opzioni: Record<string, OpzioneRiferimento[] | undefined>;
  selezionata: boolean;
  onSeleziona?: (riga: RigaJson) => void;
}) {
  const { riga } = props;
  return (
    <tr
      className={props.selezionata ? "selezionata" : undefined}
      onClick={() => props.onSeleziona?.(riga)}
      data-testid="entity-row"
      data-id={String(riga.id)}
    >
      {props.colonne.map((c) => (
        <td key={c.id}>
          {c.tipo === "colonna" ? (
            <CellaEntita tabella={props.tabella} colonna={c.id} valore={riga[c.id]} opzioni={props.opzioni[c.id] ?? []} />
          ) : (
            c.extra.cella(riga)
          )}
        </td>
      ))}
    </tr>
  );
});

/** Lists longer than this draw only the rows in sight (and a margin), with spacers for the others. */
export const SOGLIA_FINESTRA = 200;
const MARGINE_RIGHE = 10;

/** The rows in sight of a scrolling list of rows of one height: first and past-the-last index. */
export function finestraVisibile(scrollTop: number, altezzaVista: number, altezzaRiga: number, n: number) {
  const inizio = Math.max(0, Math.floor(scrollTop / altezzaRiga) - MARGINE_RIGHE);
  const fine = Math.min(n, Math.ceil((scrollTop + Math.max(altezzaVista, altezzaRiga)) / altezzaRiga) + MARGINE_RIGHE);
  return { inizio: Math.min(inizio, fine), fine };
}

export function ElencoEntita(props: PropsElenco) {
  const t = useTraduci();
  const { tabella, righe } = props;
  const nomiColonne = props.colonne ?? vista(tabella).colonne;
  const colonne = useMemo(() => colonneMostrate(nomiColonne, props.extra), [nomiColonne, props.extra]);
  const opzioniTutte = usaOpzioniColonne(tabella, nomiColonne);
  // Only reference columns need options; the others get a stable empty entry so rows stay memoised.
  const firmaOpzioni = nomiColonne.map((c) => opzioniTutte[c]);
  const opzioni = useMemo(() => opzioniTutte, firmaOpzioni);
  const [query, setQuery] = useState("");
  const [ordine, setOrdine] = useState<{ id: string; discendente: boolean } | null>(null);
  const ricerca = props.ricerca ?? true;

  // Each keystroke searches the texts prepared once for the rows, not the rows themselves.
  const testi = useMemo(() => (ricerca ? testiDiRicerca(righe) : []), [righe, ricerca]);
  const mostrate = useMemo(() => {
    const filtrate = ricerca ? filtraRighe(righe, query, testi) : righe;
    if (!ordine) return filtrate;
    const c = colonne.find((x) => x.id === ordine.id);
    if (!c) return filtrate;
    const chiave = c.tipo === "colonna" ? (r: RigaJson) => r[c.id] : c.extra.ordina;
    return chiave ? ordinaRighe(filtrate, chiave, ordine.discendente) : filtrate;
  }, [righe, testi, query, ordine, colonne, ricerca]);

  // Long lists: only the rows in sight are drawn; the row height is measured on the first drawn row.
  const scatola = useRef<HTMLDivElement>(null);
  const altezzaRiga = useRef(37);
  const [scorrimento, setScorrimento] = useState({ top: 0, vista: 800 });
  const finestra = mostrate.length > SOGLIA_FINESTRA;
  useLayoutEffect(() => {
    const el = scatola.current;
    if (!finestra || !el) return;
    const riga = el.querySelector<HTMLElement>('tbody tr[data-testid="entity-row"]');
    if (riga && riga.offsetHeight > 0) altezzaRiga.current = riga.offsetHeight;
    setScorrimento({ top: el.scrollTop, vista: el.clientHeight });
  }, [finestra]);
  const { inizio, fine } = finestra
    ? finestraVisibile(scorrimento.top, scorrimento.vista, altezzaRiga.current, mostrate.length)
    : { inizio: 0, fine: mostrate.length };
  const spaziatore = (righe: number, chiave: string) =>
    righe > 0 && (
      <tr key={chiave} className="spaziatore" aria-hidden="true" style={{ height: righe * altezzaRiga.current }}>
        <td colSpan={colonne.length} />
      </tr>
    );

  const ordinaPer = (id: string) =>
    setOrdine((o) => (o && o.id === id ? { id, discendente: !o.discendente } : { id, discendente: false }));

  return (
    <div className="elenco-entita" data-testid={`entity-list-${tabella}`}>
      {ricerca && (
        <Input
          className="ricerca-elenco"
          placeholder={t("common.search")}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          data-testid={`entity-search-${tabella}`}
        />
      )}
      <div
        ref={scatola}
        className="tabella-bordata"
        onScroll={finestra ? (e) => setScorrimento({ top: e.currentTarget.scrollTop, vista: e.currentTarget.clientHeight }) : undefined}
        data-righe={mostrate.length}
      >
        <table className="tabella">
          <thead>
            <tr>
              {colonne.map((c) => {
                const ordinabile = c.tipo === "colonna" || !!c.extra.ordina;
                const freccia =
                  ordine?.id === c.id ? ordine.discendente ? <ArrowDown aria-hidden="true" /> : <ArrowUp aria-hidden="true" /> : null;
                return (
                  <th
                    key={c.id}
                    title={c.tipo === "extra" ? c.extra.suggerimento : undefined}
                    className={ordinabile ? "ordinabile" : undefined}
                    onClick={ordinabile ? () => ordinaPer(c.id) : undefined}
                    data-testid={`entity-sort-${c.id}`}
                  >
                    {c.tipo === "colonna" ? t(`field.${tabella}.${c.id}`) : c.extra.titolo}
                    {freccia}
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {mostrate.length === 0 ? (
              <tr className="vuota">
                <td colSpan={colonne.length} className="muted" data-testid="entity-empty">
                  {t("common.empty")}
                </td>
              </tr>
            ) : (
              [spaziatore(inizio, "sopra"), ...mostrate.slice(inizio, fine).map((r) => (
                <RigaElenco
                  key={String(r.id)}
                  tabella={tabella}
                  riga={r}
                  colonne={colonne}
                  opzioni={opzioni}
                  selezionata={props.selezionata !== undefined && props.selezionata !== null && r.id === props.selezionata}
                  onSeleziona={props.onSeleziona}
                />
              )), spaziatore(mostrate.length - fine, "sotto")]
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
