// The devices tab of the SIF page: one card per subsystem with its voting and β, the assigned devices, the
// assignment dialog with the C&E tag chooser, and the library picker that copies a library device in.
import { useEffect, useMemo, useState } from "react";
import { BookOpen, Pencil, Plus, Trash2, X } from "lucide-react";
import { entitaAggiorna, entitaElimina } from "../../comandi/entita";
import { dispositivoDaLibreria, libreriaElenco } from "../../comandi/libreria";
import type { RigaJson } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { numeroInElenco } from "../../entita/CellaEntita";
import { conferma } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { haRuolo, ruoliSicurezza } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Dialog } from "../../ui/Dialog";
import { Button, Card, FieldLabel, Input, RigaErrore, Select } from "../../ui/elementi";
import { ModuloEntita, type ControlloCampo } from "../../entita/ModuloEntita";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import { betaTesto, leggiTag, numero, ordinaTag, scriviTag, SOTTOSISTEMI, type Sottosistema } from "./sif";

const COLONNE_SOTTOSISTEMA: Record<Sottosistema, string[]> = {
  input: ["quantity", "tag_numbers", "trip_condition", "trip_value", "sort_order"],
  logic: ["quantity", "tag_numbers", "logic_description", "sort_order"],
  output: ["quantity", "tag_numbers", "safe_state", "sort_order"],
};

const testo = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/** Manufacturer and model of a device, or "#" and its id. */
export function nomeDispositivo(d: RigaJson | undefined, id?: unknown): string {
  const nome = d ? [testo(d.manufacturer), testo(d.model)].filter((x) => x !== "").join(" ") : "";
  return nome || `#${testo(id ?? d?.id)}`;
}

/** The SIL column of a device: its claimed SIL (or "—"), " / " and its SFF-derived SIL, 0 as not allowed. */
export function silDispositivo(d: RigaJson | undefined, nonAmmesso: string): string {
  if (!d) return "";
  const capace = numero(d.sil_capable);
  const sff = numero(d.sff_sil);
  return `${capace === null ? "—" : capace}${sff === null ? "" : ` / ${sff === 0 ? nonAmmesso : sff}`}`;
}

function dettaglioRiga(s: Sottosistema, r: RigaJson): string {
  if (s === "input") return [testo(r.trip_condition), testo(r.trip_value)].filter((x) => x !== "").join(" ");
  return testo(s === "logic" ? r.logic_description : r.safe_state);
}

export function SchedaDispositivi(props: { sif: RigaJson }) {
  const sifId = Number(props.sif.id);
  const righe = usaElencoEntita("sif_device", { sif_id: sifId }).righe;
  const dispositivi = usaElencoEntita("device").righe;
  const matrice = numero(props.sif.ce_matrix_id) ?? -1;
  const punti = usaElencoEntita("ce_io", { matrix_id: matrice }).righe;
  return (
    <div className="schede-sottosistemi" data-testid="sif-devices">
      {SOTTOSISTEMI.map((s) => (
        <CardSottosistema key={s} sif={props.sif} sottosistema={s} righe={righe.filter((r) => r.subsystem === s)}
          dispositivi={dispositivi} punti={punti} />
      ))}
    </div>
  );
}

function CardSottosistema(props: {
  sif: RigaJson;
  sottosistema: Sottosistema;
  righe: RigaJson[];
  dispositivi: RigaJson[];
  punti: RigaJson[];
}) {
  const t = useTraduci();
  const s = props.sottosistema;
  const attore = usaSessione((x) => x.attore);
  const puo = haRuolo(attore, ruoliSicurezza);
  const votingSalvato = testo(props.sif[`${s}_voting`]) || "1oo1";
  const betaSalvato = numero(props.sif[`${s}_beta_factor`]) ?? 0.05;
  const [voting, setVoting] = useState(votingSalvato);
  const [beta, setBeta] = useState(String(betaSalvato));
  // A reload that changes the stored values puts them into the boxes within the same render, so no frame
  // shows the new stored values beside the old typed text (the Save button gone, "0,1" still in the box).
  const [salvati, setSalvati] = useState({ voting: votingSalvato, beta: betaSalvato });
  if (salvati.voting !== votingSalvato || salvati.beta !== betaSalvato) {
    setSalvati({ voting: votingSalvato, beta: betaSalvato });
    if (salvati.voting !== votingSalvato) setVoting(votingSalvato);
    if (salvati.beta !== betaSalvato) setBeta(String(betaSalvato));
  }
  const [dialogo, setDialogo] = useState<{ riga: RigaJson | null } | null>(null);
  const canali = props.righe.reduce((n, r) => n + (numero(r.quantity) ?? 1), 0);
  const betaNumero = Number(betaTesto(beta));
  const cambiato = voting !== votingSalvato || betaNumero !== betaSalvato;

  const salva = async () => {
    const esito = await eseguiConAvviso(() =>
      entitaAggiorna("sif", Number(props.sif.id), { [`${s}_voting`]: voting, [`${s}_beta_factor`]: betaTesto(beta) }),
    );
    if (esito === undefined) return;
    usaSessione.getState().dopoScrittura();
    avvisoOk(t("common.saved"));
  };
  const rimuovi = async (r: RigaJson) => {
    if (!(await conferma(t("sif.devices.confirmRemove")))) return;
    const esito = await eseguiConAvviso(() => entitaElimina("sif_device", Number(r.id)));
    if (esito !== undefined) usaSessione.getState().dopoScrittura();
  };
  const perId = new Map(props.dispositivi.map((d) => [d.id, d]));

  return (
    <Card
      titolo={`${t(`sif.subsystem.${s}`)} · ${t("sif.devices.channels", { count: canali })}`}
      azioni={
        <div className="azioni-sottosistema">
          <label className="piccolo">{t("sif.devices.voting")}
            <Input className="cifre corto" value={voting} disabled={!puo} onChange={(e) => setVoting(e.target.value)}
              data-testid={`sif-voting-${s}`} />
          </label>
          <label className="piccolo">β
            <Input className="cifre corto" value={beta} disabled={!puo} onChange={(e) => setBeta(e.target.value)}
              data-testid={`sif-beta-${s}`} />
          </label>
          {puo && cambiato && (
            <Button size="sm" onClick={() => void salva()} data-testid={`sif-arch-save-${s}`}>{t("common.save")}</Button>
          )}
          {puo && (
            <Button size="sm" variant="secondary" onClick={() => setDialogo({ riga: null })} data-testid={`sif-device-add-${s}`}>
              <Plus />{t("common.add")}
            </Button>
          )}
        </div>
      }
      data-testid={`sif-subsystem-${s}`}
    >
      {props.righe.length === 0 ? (
        <p className="muted" data-testid={`sif-devices-none-${s}`}>{t("sif.devices.none")}</p>
      ) : (
        <table className="tabella">
          <thead>
            <tr>
              <th>{t("field.sif_device.device_id")}</th><th>{t("field.sif_device.quantity")}</th>
              <th>{t("field.sif_device.tag_numbers")}</th><th>{t(`sif.devices.detail.${s}`)}</th><th>λDU (FIT)</th><th>SIL</th>
              <th title={t("compliance.scTitle")}>{t("compliance.sc")}</th>{puo && <th />}
            </tr>
          </thead>
          <tbody>
            {props.righe.map((r) => {
              const d = perId.get(r.device_id);
              return (
                <tr key={String(r.id)} data-testid="sif-device-row" data-id={String(r.id)}>
                  <td>
                    {nomeDispositivo(d, r.device_id)}
                    {d && testo(d.library_uid) !== "" && (
                      <BookOpen className="marca-libreria" aria-label={t("sif.devices.libraryMark")} data-testid="library-mark" />
                    )}
                  </td>
                  <td>{testo(r.quantity)}</td>
                  <td>{testo(r.tag_numbers)}</td>
                  <td>{dettaglioRiga(s, r)}</td>
                  <td data-testid="sif-device-lambda-du">{numeroInElenco("device", "lambda_du", d?.lambda_du)}</td>
                  <td>{silDispositivo(d, t("validation.notAllowed"))}</td>
                  <td>{numero(d?.systematic_capability) ?? "—"}</td>
                  {puo && (
                    <td className="azioni-riga">
                      <Button size="icon" variant="ghost" aria-label={t("common.edit")} title={t("common.edit")}
                        onClick={() => setDialogo({ riga: r })} data-testid="sif-device-edit"><Pencil /></Button>
                      <Button size="icon" variant="ghost" aria-label={t("common.remove")} title={t("common.remove")}
                        onClick={() => void rimuovi(r)} data-testid="sif-device-remove"><Trash2 /></Button>
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {dialogo && (
        <DialogoAssegnazione sif={props.sif} sottosistema={s} riga={dialogo.riga} righe={props.righe}
          dispositivi={props.dispositivi} punti={props.punti} onChiudi={() => setDialogo(null)} />
      )}
    </Card>
  );
}

export function DialogoAssegnazione(props: {
  sif: RigaJson;
  sottosistema: Sottosistema;
  riga: RigaJson | null;
  righe: RigaJson[];
  dispositivi: RigaJson[];
  punti: RigaJson[];
  onChiudi: () => void;
}) {
  const t = useTraduci();
  const s = props.sottosistema;
  const [scelto, setScelto] = useState<number | null>(props.riga ? Number(props.riga.device_id) : null);
  const [libreria, setLibreria] = useState(false);
  const candidati = props.dispositivi.filter((d) => d.device_type === s);
  const dispositivo = props.dispositivi.find((d) => d.id === scelto);
  const punti = s === "logic" ? [] : props.punti.filter((p) => p.io_type === s);
  const tagPunti = punti.map((p) => testo(p.tag_number));
  const altrove = useMemo(
    () => new Set(props.righe.filter((r) => r.id !== props.riga?.id).flatMap((r) => leggiTag(r.tag_numbers))),
    [props.righe, props.riga],
  );
  const controlli: Record<string, ControlloCampo> | undefined = punti.length > 0
    ? { tag_numbers: (valore, disabled, onChange) => (
        <SceltaTag valore={valore} disabled={disabled} onChange={onChange} punti={punti} tagPunti={tagPunti}
          altrove={altrove} sottosistema={s} />
      ) }
    : undefined;

  return (
    <Dialog aperto onChiudi={props.onChiudi} larghezza="48rem" data-testid="sif-device-dialog"
      titolo={`${t(`sif.subsystem.${s}`)} — ${t(props.riga ? "common.edit" : "sif.devices.assign")}`}>
      {props.riga ? (
        <p className="forte" data-testid="sif-device-name">{nomeDispositivo(dispositivo, props.riga.device_id)}</p>
      ) : (
        <div className="riga-scelta">
          <FieldLabel obbligatorio>{t("sif.devices.projectDevice")}</FieldLabel>
          <Select value={scelto === null ? "" : String(scelto)} required
            onChange={(e) => setScelto(e.target.value === "" ? null : Number(e.target.value))} data-testid="sif-device-select">
            <option value="">{t("common.select")}</option>
            {candidati.map((d) => (
              <option key={String(d.id)} value={String(d.id)}>
                {nomeDispositivo(d)}{testo(d.part_number) !== "" ? ` (${testo(d.part_number)})` : ""}
              </option>
            ))}
          </Select>
          <Button variant="secondary" onClick={() => setLibreria(true)} data-testid="sif-device-from-library">
            <BookOpen />{t("sif.devices.fromLibrary")}
          </Button>
        </div>
      )}
      {scelto !== null && (
        <ModuloEntita
          key={String(scelto)}
          tabella="sif_device"
          riga={props.riga}
          sezioni={[{ campi: COLONNE_SOTTOSISTEMA[s] }]}
          vincoli={{ sif_id: props.sif.id, subsystem: s, ...(props.riga ? {} : { device_id: scelto }) }}
          predefiniti={{ quantity: 1, sort_order: props.righe.length }}
          controlli={controlli}
          onSalvato={props.onChiudi}
          onAnnulla={props.onChiudi}
        />
      )}
      {libreria && (
        <SelettoreLibreria sottosistema={s} onChiudi={() => setLibreria(false)}
          onCopiato={(id) => {
            setLibreria(false);
            setScelto(id);
          }} />
      )}
    </Dialog>
  );
}

/** The tag chooser: a toggle per C&E point, chips for the row's tags that the matrix lacks. */
export function SceltaTag(props: {
  valore: unknown;
  disabled: boolean;
  onChange: (v: unknown) => void;
  punti: RigaJson[];
  tagPunti: string[];
  altrove: Set<string>;
  sottosistema: Sottosistema;
}) {
  const t = useTraduci();
  const scelti = leggiTag(props.valore);
  const insieme = new Set(scelti);
  const fuori = scelti.filter((x) => !props.tagPunti.includes(x));
  const scrivi = (nuovi: string[]) => props.onChange(scriviTag(ordinaTag(nuovi, props.tagPunti)));
  const commuta = (tag: string) => scrivi(insieme.has(tag) ? scelti.filter((x) => x !== tag) : [...scelti, tag]);
  return (
    <div className="scelta-tag" data-testid="tag-chooser">
      <FieldLabel>{t("field.sif_device.tag_numbers")}</FieldLabel>
      <p className="muted piccolo">{t(`sif.devices.ceTagsHint.${props.sottosistema}`)}</p>
      <div className="tag-punti">
        {props.punti.map((p, i) => {
          const tag = props.tagPunti[i];
          const usato = props.altrove.has(tag);
          return (
            <button key={String(p.id)} type="button" disabled={props.disabled} aria-pressed={insieme.has(tag)}
              className={["tag-punto", insieme.has(tag) && "scelto", usato && "tratteggiato"].filter(Boolean).join(" ")}
              title={usato ? t("sif.devices.tagAssignedElsewhere") : undefined} onClick={() => commuta(tag)}
              data-testid="tag-toggle" data-tag={tag} data-elsewhere={usato ? "1" : undefined}>
              {tag}{testo(p.description) !== "" ? ` · ${testo(p.description)}` : ""}
            </button>
          );
        })}
      </div>
      {fuori.map((tag) => (
        <span key={tag} className="chip-ambra" data-testid="tag-not-in-ce" data-tag={tag}>
          {tag} {t("sif.devices.tagNotInCe")}
          {!props.disabled && (
            <button type="button" className="btn btn-ghost btn-icon" aria-label={t("common.remove")}
              onClick={() => scrivi(scelti.filter((x) => x !== tag))} data-testid="tag-not-in-ce-remove"><X /></button>
          )}
        </span>
      ))}
    </div>
  );
}

/** The rows a library search keeps: those of the subsystem's type (or without one) that hold the query. */
export function filtraLibreria(righe: RigaJson[], sottosistema: string, query: string): RigaJson[] {
  const q = query.trim().toLowerCase();
  return righe.filter((r) => {
    const tipo = testo(r.device_type);
    if (tipo !== "" && tipo !== sottosistema) return false;
    if (q === "") return true;
    return ["manufacturer", "model", "part_number", "description"].some((c) => testo(r[c]).toLowerCase().includes(q));
  });
}

export function SelettoreLibreria(props: { sottosistema: Sottosistema; onChiudi: () => void; onCopiato: (id: number) => void }) {
  const t = useTraduci();
  const [righe, setRighe] = useState<RigaJson[] | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [inCorso, setInCorso] = useState(false);
  useEffect(() => {
    let attuale = true;
    libreriaElenco({ tipo: props.sottosistema }).then(
      (r) => attuale && setRighe(r),
      (e) => attuale && setErrore(testoErrore(e)),
    );
    return () => {
      attuale = false;
    };
  }, [props.sottosistema]);
  const mostrate = righe ? filtraLibreria(righe, props.sottosistema, query) : [];
  const scegli = async (r: RigaJson) => {
    setInCorso(true);
    try {
      const nuovo = await dispositivoDaLibreria(testo(r.global_uid));
      usaSessione.getState().dopoScrittura();
      avvisoOk(t("sif.devices.copiedFromLibrary", { device: nomeDispositivo(r) }));
      props.onCopiato(Number(typeof nuovo === "object" && nuovo !== null ? nuovo.id : nuovo));
    } catch (e) {
      setErrore(testoErrore(e));
    } finally {
      setInCorso(false);
    }
  };
  return (
    <Dialog aperto onChiudi={props.onChiudi} titolo={t("sif.devices.fromLibrary")} larghezza="44rem" data-testid="library-picker">
      <p className="muted piccolo">{t("sif.devices.libraryCopyNote")}</p>
      <Input placeholder={t("common.search")} value={query} onChange={(e) => setQuery(e.target.value)}
        data-testid="library-picker-search" />
      <RigaErrore testo={errore} data-testid="library-picker-error" />
      {righe === null ? (
        !errore && <p className="muted">{t("common.loading")}</p>
      ) : mostrate.length === 0 ? (
        <p className="muted" data-testid="library-picker-empty">{t("common.empty")}</p>
      ) : (
        <ul className="elenco-libreria">
          {mostrate.map((r) => (
            <li key={String(r.id ?? r.global_uid)}>
              <button type="button" className="voce-libreria" disabled={inCorso} onClick={() => void scegli(r)}
                data-testid="library-picker-row" data-uid={testo(r.global_uid)}>
                <strong>{nomeDispositivo(r)}</strong>
                {testo(r.part_number) !== "" && ` · ${testo(r.part_number)}`}
                {" · SIL "}{numero(r.sil_capable) ?? "—"}
                {numero(r.lambda_du) !== null && ` · λDU ${numeroInElenco("library_device", "lambda_du", r.lambda_du)} FIT`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
