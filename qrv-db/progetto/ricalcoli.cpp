// The open-time recomputation step of project files: stored device values (SIL from SFF, composite
// architecture) and the missing PFH totals of high-demand SIFs, computed by the same routines as the
// entity layer's write path, so a file written by this program is left untouched.
#include "qrv-db/libreria/ricalcolo.h"
#include "qrv-db/progetto/progetto_file.h"

namespace qrv {

EsitoVuoto progetto_ricalcoli_apertura(Connessione& c) { return db::valori_memorizzati_ricalcola(c); }

}  // namespace qrv
