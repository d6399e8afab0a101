// The process entry of quorvel: keeps the C locale (numbers are never formatted through it) and hands
// over to the application entry at once.
#include <gtk/gtk.h>

#include "app/shell/avvio.h"
#include "qrv-base/memoria.h"

int main() {
  qrv::heap_processo_configura();
  gtk_disable_setlocale();
  qrv::app::run();
}
