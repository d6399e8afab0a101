// Screen id to screen component. Entries whose screen is not built yet show the placeholder page; an unknown
// id shows the dashboard's entry.
import type { ReactNode } from "react";
import { SchermataCruscotto } from "../schermate/analisi/SchermataCruscotto";
import { SchermataMatriceRischio } from "../schermate/analisi/SchermataMatriceRischio";
import { SchermataHazop, SchermataLopa, SchermataMatriciCe, SchermataPericoli } from "../schermate/analisi/SchermateAnalisi";
import { SchermataDatiProgetto, SchermataImpostazioni, SchermataVersioni } from "../schermate/progetto/SchermateProgetto";
import { SchermataCyber } from "../schermate/cyber/SchermataCyber";
import { SchermataEsercizio } from "../schermate/esercizio/SchermataEsercizio";
import { SchermataDispositivi } from "../schermate/dispositivi/SchermataDispositivi";
import { SchermataDocumenti } from "../schermate/documenti/SchermataDocumenti";
import { EditorDocumentoSicurezza } from "../schermate/documenti/EditorDocumentoSicurezza";
import { SchermataSrs } from "../schermate/srs/SchermataSrs";
import { SchermataLibreria } from "../schermate/libreria/SchermataLibreria";
import { SchermataSif } from "../schermate/sif/SchermataSif";
import { SchermataProofTest, SchermataValidazioni, SchermataVerifiche } from "../schermate/sif/Verifiche";
import { SchermataFsa } from "../schermate/registri/SchermataFsa";
import { SchermataModifiche } from "../schermate/registri/SchermataModifiche";
import { SchermataProgrammi } from "../schermate/registri/SchermataProgrammi";
import { SchermataAudit, SchermataCompetenze } from "../schermate/registri/SchermateRegistri";
import { SchermataSync } from "../schermate/sync/SchermataSync";
import { SchermataUtenti } from "../schermate/utenti/SchermataUtenti";
import { SchermataExcel } from "../schermate/uscite/SchermataExcel";
import { SchermataReport } from "../schermate/uscite/SchermataReport";
import { SchermataValidazioneStrumento } from "../schermate/uscite/SchermataValidazioneStrumento";
import { SchermataNonDisponibile } from "./SchermataNonDisponibile";
import { vociPerId } from "./navigazione";

export const mappaSchermate: Record<string, () => ReactNode> = {
  dashboard: () => <SchermataCruscotto />,
  hazards: () => <SchermataPericoli />,
  hazop: () => <SchermataHazop />,
  lopa: () => <SchermataLopa />,
  riskMatrix: () => <SchermataMatriceRischio />,
  ceMatrices: () => <SchermataMatriciCe />,
  sifs: () => <SchermataSif />,
  verifications: () => <SchermataVerifiche />,
  validations: () => <SchermataValidazioni />,
  proofTests: () => <SchermataProofTest />,
  projectInfo: () => <SchermataDatiProgetto />,
  settings: () => <SchermataImpostazioni />,
  versions: () => <SchermataVersioni />,
  users: () => <SchermataUtenti />,
  devices: () => <SchermataDispositivi />,
  library: () => <SchermataLibreria />,
  documents: () => <SchermataDocumenti />,
  srs: () => <SchermataSrs />,
  fsmp: () => <EditorDocumentoSicurezza key="fsmp" tipo="fsmp" />,
  srsDocument: () => <EditorDocumentoSicurezza key="srs_overall" tipo="srs_overall" />,
  sync: () => <SchermataSync />,
  fsAssessments: () => <SchermataFsa />,
  audits: () => <SchermataAudit />,
  competence: () => <SchermataCompetenze />,
  modifications: () => <SchermataModifiche />,
  applicationPrograms: () => <SchermataProgrammi />,
  operations: () => <SchermataEsercizio />,
  cybersecurity: () => <SchermataCyber />,
  reports: () => <SchermataReport />,
  excel: () => <SchermataExcel />,
  toolValidation: () => <SchermataValidazioneStrumento />,
};

export function mostraSchermata(id: string): ReactNode {
  const voce = vociPerId.get(id) ?? vociPerId.get("dashboard")!;
  const costruisci = mappaSchermate[voce.id];
  return costruisci ? costruisci() : <SchermataNonDisponibile key={voce.id} id={voce.id} titolo={voce.titolo} />;
}
