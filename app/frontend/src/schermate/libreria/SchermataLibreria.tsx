// The device-library screen: the shared library file (open or new), the list searched 200 ms after the last
// change with export ticks, the detail panel of a device, and the exchanges as ZIP (export, preview and
// import) and CSV (import and export).
import { useEffect, useMemo, useState } from "react";
import { FileDown, FilePlus2, FolderOpen, PackageOpen, Plus, Upload } from "lucide-react";
import { libreriaAnteprimaZip, libreriaEsportaCsv, libreriaEsportaZip, libreriaImportaCsv, libreriaInfo, libreriaLeggi,
  libreriaScegli, type FiltroLibreria } from "../../comandi/libreria";
import { ErroreComando } from "../../comandi/invoca";
import type { RigaJson } from "../../comandi/tipi";
import { etichettaEnum, useTraduci } from "../../i18n/lingua";
import { scegliFileDaAprire, scegliFileDaSalvare, type FiltroFile } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso, testoErrore } from "../../stato/errori";
import { usaAvvisi } from "../../stato/avvisi";
import { Badge, Button, Input, PageHeader, Select } from "../../ui/elementi";
import { ElencoEntita, type ColonnaExtra } from "../../entita/ElencoEntita";
import { PannelloLibreria, type StatoDettaglio } from "./DettaglioLibreria";
import { DialogoImportaZip, type AnteprimaZip } from "./DialogoImportaZip";
import { usaRicercaLibreria } from "./ricerca";
import "../sif/sif.css";
import "../dispositivi/dispositivi.css";

export const FILTRI_LIBRERIA: FiltroFile[] = [{ name: "Quorvel", extensions: ["qrvlib"] }];
const FILTRI_ZIP: FiltroFile[] = [{ name: "ZIP", extensions: ["zip"] }];
const FILTRI_CSV: FiltroFile[] = [{ name: "CSV", extensions: ["csv"] }];
const COLONNE = ["device_type", "manufacturer", "model", "sil_capable", "sff_sil", "systematic_capability", "pfd_value"];
const ERRORI_CSV_MOSTRATI = 5;
const NESSUNA_RIGA: RigaJson[] = [];

interface EsitoImportCsv {
  creati: number;
  aggiornati: number;
  saltati: number;
  errori: { riga: number; errore: { key: string; params?: Record<string, unknown> } }[];
}

/** The ids a ZIP export sends: the ticked ones, or null (the whole library) when none is ticked. */
export const idsEsportazione = (spuntati: ReadonlySet<number>): number[] | null =>
  spuntati.size === 0 ? null : [...spuntati].sort((a, b) => a - b);

export function SchermataLibreria() {
  const t = useTraduci();
  const [giro, setGiro] = useState(0);
  const ricarica = () => setGiro((g) => g + 1);
  const [info, setInfo] = useState<{ percorso?: string; dispositivi?: number } | null>(null);
  const [ricerca, setRicerca] = useState("");
  const [tipo, setTipo] = useState("");
  const [spuntati, setSpuntati] = useState<Set<number>>(new Set());
  const filtro: FiltroLibreria = { ricerca, tipo: tipo === "" ? null : tipo };
  const righe = usaRicercaLibreria(filtro, giro) ?? NESSUNA_RIGA;
  const [dettaglio, setDettaglio] = useState<StatoDettaglio | null>(null);
  const [importa, setImporta] = useState<{ percorso: string; anteprima: AnteprimaZip } | null>(null);

  useEffect(() => {
    void eseguiConAvviso(libreriaInfo).then((i) => i !== undefined && setInfo(i as { percorso?: string; dispositivi?: number }));
  }, [giro]);

  const scegliLibreria = async (nuova: boolean) => {
    const percorso = nuova
      ? await scegliFileDaSalvare({ title: t("library.newFile"), defaultPath: "library.qrvlib", filters: FILTRI_LIBRERIA })
      : await scegliFileDaAprire({ title: t("library.chooseFile"), filters: FILTRI_LIBRERIA });
    if (!percorso) return;
    if ((await eseguiConAvviso(() => libreriaScegli(percorso))) === undefined) return;
    setSpuntati(new Set());
    setDettaglio(null);
    ricarica();
  };
  const anteprimaZip = async () => {
    const percorso = await scegliFileDaAprire({ title: t("library.importZip"), filters: FILTRI_ZIP });
    if (!percorso) return;
    const anteprima = await eseguiConAvviso(() => libreriaAnteprimaZip(percorso));
    if (anteprima !== undefined) setImporta({ percorso, anteprima: anteprima as AnteprimaZip });
  };
  const apri = async (r: RigaJson) => {
    const letta = await eseguiConAvviso(() => libreriaLeggi(Number(r.id)));
    if (letta !== undefined) setDettaglio({ tipo: "riga", riga: letta });
  };
  const eliminato = (id: number) => {
    setDettaglio(null);
    setSpuntati((s) => {
      const nuovo = new Set(s);
      nuovo.delete(id);
      return nuovo;
    });
    ricarica();
  };
  const esportaZip = async () => {
    const percorso = await scegliFileDaSalvare({ title: t("library.exportZip"), defaultPath: "device-library.qrvlib.zip", filters: FILTRI_ZIP });
    if (!percorso) return;
    const r = await eseguiConAvviso(() => libreriaEsportaZip(percorso, idsEsportazione(spuntati)));
    if (r === undefined) return;
    const esito = (r ?? {}) as Record<string, unknown>;
    avvisoOk(t("library.exported", {
      devices: t("count.devices", { count: esito.devices ?? esito.dispositivi }),
      documents: t("count.documents", { count: esito.documents ?? esito.documenti }),
    }));
  };
  const importaCsv = async () => {
    const percorso = await scegliFileDaAprire({ title: t("library.importCsv"), filters: FILTRI_CSV });
    if (!percorso) return;
    const r = (await eseguiConAvviso(() => libreriaImportaCsv(percorso))) as EsitoImportCsv | undefined;
    if (r === undefined) return;
    avvisoOk(t("library.csvImported", { creati: r.creati, aggiornati: r.aggiornati, saltati: r.saltati }));
    // A line that failed is a failure: its toast is an error toast.
    for (const e of (r.errori ?? []).slice(0, ERRORI_CSV_MOSTRATI))
      usaAvvisi.getState().mostra("errore", t("library.csvRowError", {
        row: e.riga, error: testoErrore(new ErroreComando(e.errore.key, e.errore.params ?? {})),
      }));
    ricarica();
  };
  const esportaCsv = async () => {
    const percorso = await scegliFileDaSalvare({ title: t("library.exportCsv"), defaultPath: "device_library.csv", filters: FILTRI_CSV });
    if (!percorso) return;
    const n = await eseguiConAvviso(() => libreriaEsportaCsv(percorso));
    if (n !== undefined) avvisoOk(t("library.csvExported", { count: n }));
  };

  const commuta = (id: number) => setSpuntati((s) => {
    const nuovo = new Set(s);
    if (nuovo.has(id)) nuovo.delete(id);
    else nuovo.add(id);
    return nuovo;
  });
  const extra: ColonnaExtra[] = useMemo(() => [
    {
      id: "badge", titolo: "", cella: (r) => (
        <>
          {r.is_composite === 1 && <Badge>{t("library.compositeCount", { count: r.component_count ?? 0 })}</Badge>}
          {typeof r.document_count === "number" && r.document_count > 0 && <Badge>{t("library.documentCount", { count: r.document_count })}</Badge>}
        </>
      ),
    },
    {
      id: "export", titolo: t("library.export"), cella: (r) => (
        <input type="checkbox" checked={spuntati.has(Number(r.id))} onClick={(e) => e.stopPropagation()}
          onChange={() => commuta(Number(r.id))} aria-label={t("library.export")} data-testid="library-export-tick" />
      ),
    },
  ], [t, spuntati]);

  return (
    <div className="schermata-sif" data-testid="library-screen">
      <PageHeader titolo={t("nav.library")}
        sottotitolo={info ? t("library.subtitle", { path: info.percorso ?? "", count: info.dispositivi ?? 0 }) : undefined}
        azioni={<>
          <Button variant="outline" onClick={() => void scegliLibreria(false)} data-testid="library-open"><FolderOpen />{t("library.openFile")}</Button>
          <Button variant="outline" onClick={() => void scegliLibreria(true)} data-testid="library-new-file"><FilePlus2 />{t("library.newFile")}</Button>
          <Button variant="outline" onClick={() => void anteprimaZip()} data-testid="library-import-zip">
            <PackageOpen />{t("library.importZip")}
          </Button>
          <Button variant="secondary" onClick={() => void esportaZip()} data-testid="library-export-zip">
            <FileDown />{spuntati.size > 0 ? t("library.exportSelected", { count: spuntati.size }) : t("library.exportAll")}
          </Button>
          <Button variant="outline" onClick={() => void importaCsv()} data-testid="library-import-csv"><Upload />{t("library.importCsv")}</Button>
          <Button variant="outline" onClick={() => void esportaCsv()} data-testid="library-export-csv"><FileDown />{t("library.exportCsv")}</Button>
        </>} />
      <div className="barra-filtri">
        <Button size="sm" onClick={() => setDettaglio({ tipo: "nuova" })} data-testid="library-new"><Plus />{t("common.new")}</Button>
        <Input placeholder={t("library.searchPlaceholder")} value={ricerca} onChange={(e) => setRicerca(e.target.value)}
          data-testid="library-search" />
        <Select value={tipo} onChange={(e) => setTipo(e.target.value)} data-testid="library-type">
          <option value="">{t("library.allTypes")}</option>
          {["input", "logic", "output"].map((x) => <option key={x} value={x}>{etichettaEnum("device.device_type", x)}</option>)}
        </Select>
        {spuntati.size > 0 && (
          <Button variant="ghost" onClick={() => setSpuntati(new Set())} data-testid="library-clear-selection">
            {t("library.clearSelection", { count: spuntati.size })}
          </Button>
        )}
      </div>
      <div className="schermata-entita">
        <div className="colonna-elenco">
          <ElencoEntita tabella="device" righe={righe} colonne={COLONNE} extra={extra} ricerca={false}
            selezionata={dettaglio?.tipo === "riga" ? Number(dettaglio.riga.id) : null} onSeleziona={(r) => void apri(r)} />
        </div>
        {dettaglio && (
          <PannelloLibreria stato={dettaglio} onChiudi={() => setDettaglio(null)} onEliminato={eliminato} onCambio={ricarica}
            onRiga={(riga) => {
              setDettaglio({ tipo: "riga", riga });
              ricarica();
            }} />
        )}
      </div>
      {importa && (
        <DialogoImportaZip percorso={importa.percorso} anteprima={importa.anteprima} onChiudi={() => setImporta(null)}
          onImportato={() => {
            setImporta(null);
            ricarica();
          }} />
      )}
    </div>
  );
}
