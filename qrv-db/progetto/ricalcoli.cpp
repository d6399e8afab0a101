// The open-time recomputation step of project files.
//
// Recomputing the stored SIL from SFF of devices, the values of composite devices and the missing PFH
// totals of high-demand SIFs needs the device routines of the entity layer and the calculation engine;
// those steps join here when that layer exists. Until then opening runs the other upkeep steps only and
// changes no stored value.
#include "qrv-db/progetto/progetto_file.h"

namespace qrv {

EsitoVuoto progetto_ricalcoli_apertura(Connessione&) { return {}; }

}  // namespace qrv
