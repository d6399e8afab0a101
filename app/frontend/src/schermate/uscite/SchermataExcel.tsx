// The spreadsheet export: one card per workbook kind, some narrowed to one row of their table, each written
// by the core to the file the save dialog names.
import { useState } from "react";
import {
  AppWindow, ClipboardList, FileSpreadsheet, FolderOpen, Grid3x3, Lock, SearchCheck, ShieldCheck, TestTube,
  TriangleAlert, type LucideIcon,
} from "lucide-react";
import { flushSync } from "react-dom";
import { excelEsporta } from "../../comandi/uscite";
import { useTraduci, usaLingua } from "../../i18n/lingua";
import { scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { Button, Card, FieldLabel, PageHeader } from "../../ui/elementi";
import { SceltaRiga } from "./SceltaRiga";
import { nomeFileCartella, parametriCartella, TIPI_CARTELLA, type TipoCartella } from "./uscite";
import "./uscite.css";

const ICONE: Record<string, LucideIcon> = {
  hazards: TriangleAlert, ce: Grid3x3, sif: ShieldCheck, srs: ClipboardList, documents: FolderOpen,
  proof_tests: TestTube, operations: FileSpreadsheet, cybersecurity: Lock, application_programs: AppWindow, audits: SearchCheck,
};

const FILTRO_EXCEL = [{ name: "Excel", extensions: ["xlsx"] }];

function SchedaCartella(props: { tipo: TipoCartella }) {
  const t = useTraduci();
  const lingua = usaLingua((s) => s.lingua);
  const [scelta, setScelta] = useState<number | null>(null);
  const [occupato, setOccupato] = useState(false);
  const k = props.tipo;
  const Icona = ICONE[k.tipo] ?? FileSpreadsheet;

  const esporta = async () => {
    flushSync(() => setOccupato(true));
    try {
      const percorso = await eseguiConAvviso(() =>
        scegliFileDaSalvare({ title: t(k.titolo), defaultPath: nomeFileCartella(k.stem, new Date()), filters: FILTRO_EXCEL }),
      );
      if (!percorso) return;
      const fatto = await eseguiConAvviso(() => excelEsporta(k.tipo, lingua, percorso, parametriCartella(k, scelta)));
      if (fatto !== undefined) avvisoOk(t("excel.saved"));
    } finally {
      setOccupato(false);
    }
  };

  return (
    <Card className="scheda-cartella" data-testid={`excel-card-${k.tipo}`}
      titolo={<span className="titolo-cartella"><Icona /> {t(k.titolo)}</span>}>
      <p className="muted">{t(k.descrizione)}</p>
      {k.parametro && (
        <div className="campo-parametro">
          <FieldLabel htmlFor={`excel-param-${k.tipo}`}>{t(k.parametro.etichetta)}</FieldLabel>
          <SceltaRiga id={`excel-param-${k.tipo}`} tabella={k.parametro.tabella} valore={scelta} onChange={setScelta}
            nessuna={t("common.all")} data-testid={`excel-param-${k.tipo}`} />
        </div>
      )}
      <Button disabled={occupato} onClick={() => void esporta()} data-testid={`excel-export-${k.tipo}`}>
        {occupato ? t("excel.exporting") : t("excel.export")}
      </Button>
    </Card>
  );
}

export function SchermataExcel() {
  const t = useTraduci();
  return (
    <div data-testid="excel-screen">
      <PageHeader titolo={t("nav.excel")} sottotitolo={t("excel.subtitle")} />
      <div className="griglia-cartelle">
        {TIPI_CARTELLA.map((k) => <SchedaCartella key={k.tipo} tipo={k} />)}
      </div>
    </div>
  );
}
