// The real launcher over GIO, the installation of another one by tests, and the recording launcher.
#include "qrv-base/lanciatore.h"

#include <gio/gio.h>

#include <atomic>

namespace qrv {

namespace {

ErroreApp apertura_fallita(std::string dettaglio) {
  return errore_crea("file.open_failed").con("detail", std::move(dettaglio));
}

// Takes the GError's text and frees it.
std::string testo_gerror(GError* e, const char* senza) {
  // Falls back to `senza` when there is no message. g_clear_error frees the error and clears only
  // this local pointer.
  std::string t = e != nullptr && e->message != nullptr ? e->message : senza;
  g_clear_error(&e);
  return t;
}

class LanciatoreGio final : public Lanciatore {
 public:
  EsitoVuoto apri_file(const std::filesystem::path& percorso) override {
    GError* errore = nullptr;
    // g_filename_to_uri accepts only absolute paths, so a relative path is made absolute first.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(percorso).c_str(), nullptr, &errore);
    if (uri == nullptr) return fallisce(apertura_fallita(testo_gerror(errore, "invalid file name")));
    gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &errore);
    // The URI is freed before the result is checked, so both outcomes release it.
    g_free(uri);
    if (!ok) return fallisce(apertura_fallita(testo_gerror(errore, "no application opens the file")));
    return {};
  }
};

// Null means nothing is installed, so `lanciatore()` uses the real launcher.
std::atomic<Lanciatore*> lanciatore_installato{nullptr};

}  // namespace

Lanciatore& lanciatore_reale() {
  static LanciatoreGio reale;
  return reale;
}

Lanciatore& lanciatore() {
  Lanciatore* l = lanciatore_installato.load(std::memory_order_acquire);
  return l != nullptr ? *l : lanciatore_reale();
}

LanciatoreInstallato::LanciatoreInstallato(Lanciatore& l)
    : precedente_(lanciatore_installato.exchange(&l, std::memory_order_acq_rel)) {}

LanciatoreInstallato::~LanciatoreInstallato() { lanciatore_installato.store(precedente_, std::memory_order_release); }

EsitoVuoto LanciatoreRegistro::apri_file(const std::filesystem::path& percorso) {
  // The path is recorded even when the call then fails, so tests see every attempted open.
  aperti.push_back(percorso);
  if (fallimento) return fallisce(apertura_fallita(*fallimento));
  return {};
}

}  // namespace qrv
