// The project group's screens: project data with the copy export, the settings tables, and the version
// history with the changes of each saved version.
import { useEffect, useState } from "react";
import { Download } from "lucide-react";
import { progettoEsportaCopia, versioneDettaglio, versioniElenco } from "../../comandi/sessione";
import type { VersioneSalvata, VoceStoria } from "../../comandi/tipi";
import { useTraduci } from "../../i18n/lingua";
import { formattaData } from "../../i18n/formati";
import { scegliFileDaSalvare } from "../../ponte/shell";
import { avvisoOk, eseguiConAvviso } from "../../stato/errori";
import { haRuolo, ruoliProgetto } from "../../stato/ruoli";
import { usaSessione } from "../../stato/sessione";
import { Tabs } from "../../ui/Tabs";
import { Badge, Button, Card, PageHeader } from "../../ui/elementi";
import { ModuloEntita } from "../../entita/ModuloEntita";
import { SchermataEntita } from "../../entita/SchermataEntita";
import { ElencoCommit } from "../../entita/StoriaModifiche";
import { usaElencoEntita } from "../../entita/usaElencoEntita";
import "./progetto.css";

/** The name proposed for a copy of the project: its code, or "project", then "-copy.quorvel". */
export function nomeCopia(codice: unknown): string {
  const base = typeof codice === "string" && codice.trim() !== "" ? codice : "project";
  return `${base}-copy.quorvel`;
}

export function SchermataDatiProgetto() {
  const t = useTraduci();
  const attore = usaSessione((s) => s.attore);
  const progetto = usaElencoEntita("project").righe[0];
  const esporta = async () => {
    const percorso = await eseguiConAvviso(() =>
      scegliFileDaSalvare({
        title: t("project.exportCopy"),
        defaultPath: nomeCopia(progetto?.project_code),
        filters: [{ name: "Quorvel", extensions: ["quorvel"] }],
      }),
    );
    if (!percorso) return;
    const fatto = await eseguiConAvviso(() => progettoEsportaCopia(percorso));
    if (fatto !== undefined) avvisoOk(t("project.exported"));
  };
  return (
    <div className="schermata-progetto" data-testid="project-screen">
      <PageHeader
        titolo={t("nav.projectInfo")}
        azioni={
          haRuolo(attore, ruoliProgetto) && (
            <Button variant="outline" size="sm" title={t("project.exportCopyHint")} onClick={() => void esporta()} data-testid="project-export-copy">
              <Download />
              {t("project.exportCopy")}
            </Button>
          )
        }
      />
      {progetto && (
        <Card>
          <ModuloEntita tabella="project" riga={progetto} />
        </Card>
      )}
    </div>
  );
}

export function SchermataImpostazioni() {
  const t = useTraduci();
  const scheda = (id: string, titolo: string, tabella: string, predefiniti?: Record<string, unknown>) => ({
    id,
    titolo: t(titolo),
    contenuto: () => <SchermataEntita key={tabella} tabella={tabella} compatto predefiniti={predefiniti} />,
  });
  return (
    <div className="schermata-progetto" data-testid="settings-screen">
      <PageHeader titolo={t("nav.settings")} />
      <Tabs
        schede={[
          scheda("hazardCategories", "nav.hazardCategories", "hazard_category"),
          scheda("documentCategories", "nav.documentCategories", "document_category"),
          scheda("lopaTargets", "nav.lopaTargets", "lopa_target_frequency"),
          scheda("systemSettings", "nav.systemSettings", "setting", { config_type: "general", is_active: 1 }),
        ]}
      />
    </div>
  );
}

export function SchermataVersioni() {
  const t = useTraduci();
  const revisione = usaSessione((s) => s.revisione);
  const [versioni, setVersioni] = useState<VersioneSalvata[]>([]);
  const [scelta, setScelta] = useState<VersioneSalvata | null>(null);
  const [commit, setCommit] = useState<VoceStoria[] | null>(null);

  useEffect(() => {
    let attuale = true;
    void eseguiConAvviso(() => versioniElenco(null)).then((v) => {
      if (attuale && v !== undefined) setVersioni(v);
    });
    return () => {
      attuale = false;
    };
  }, [revisione]);

  const scegli = async (v: VersioneSalvata) => {
    setScelta(v);
    setCommit(null);
    const c = await eseguiConAvviso(() => versioneDettaglio(v.versionUid));
    setCommit(c ?? []);
  };

  // A pull's conflict resolution is named in the interface language, whatever its stored message says.
  const messaggio = (v: VersioneSalvata) =>
    v.tipo === "conflict_resolution" ? t("sync.resolutionVersion") : v.messaggio || "—";

  const stato = (v: VersioneSalvata) =>
    v.origine === "pull" ? (
      <Badge className="semaforo-giallo">{t("versions.fromPull")}</Badge>
    ) : v.inviata ? (
      <Badge className="semaforo-verde">{t("versions.pushed")}</Badge>
    ) : (
      <Badge>{t("versions.local")}</Badge>
    );

  return (
    <div data-testid="versions-screen">
      <PageHeader titolo={t("versions.title")} />
      <div className="versioni">
        <div className="elenco-versioni" data-testid="versions-list">
          {versioni.length === 0 ? (
            <p className="muted">{t("versions.noChanges")}</p>
          ) : (
            versioni.map((v) => (
              <button key={v.versionUid} type="button" onClick={() => void scegli(v)}
                className={scelta?.versionUid === v.versionUid ? "card voce-versione scelta" : "card voce-versione"}
                data-testid="version-entry" data-uid={v.versionUid}>
                <span className="testa-versione">
                  <span className="tronca" data-testid="version-message">{messaggio(v)}</span>
                  <span data-testid="version-badge">{stato(v)}</span>
                </span>
                <span className="muted piccolo">
                  {`${formattaData(v.creataIl)} · ${v.autore} · ${t("versions.changes")}: ${v.modifiche}`}
                </span>
              </button>
            ))
          )}
        </div>
        {scelta && (
          <Card titolo={`${messaggio(scelta)} — ${formattaData(scelta.creataIl)}`} className="dettaglio-versione"
            data-testid="version-detail">
            {commit === null ? <p className="muted">{t("common.loading")}</p> : <ElencoCommit voci={commit} conEntita />}
          </Card>
        )}
      </div>
    </div>
  );
}
