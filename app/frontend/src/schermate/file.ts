// The project file type offered by every file dialog of the start and sign-in screens.
import type { FiltroFile } from "../ponte/shell";

export const FILTRI_PROGETTO: FiltroFile[] = [{ name: "Quorvel", extensions: ["quorvel"] }];
