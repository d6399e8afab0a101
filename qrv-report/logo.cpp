// The report logo (see logo.h).
#include "qrv-report/logo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "qrv-db/blob.h"
#include "qrv-db/entita/entita.h"
#include "qrv-pdf/render/immagine.h"

namespace qrv::report {

namespace {

ErroreApp logo_non_valido(std::string dettaglio) {
  return errore_crea("report.invalid_logo").con("detail", std::move(dettaglio));
}

// Reads at most one byte more than a logo may have, so a larger file is told apart without reading it
// all; only a regular file is read (a FIFO or a device would block or never end).
Esito<std::string> file_logo_leggi(const std::filesystem::path& percorso) {
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fallisce(errore_da_io_errno(errno));
  struct Chiudi {
    int fd;
    ~Chiudi() { ::close(fd); }
  } chiudi{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fallisce(errore_da_io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fallisce(errore_da_io_testo("not a regular file"));
  std::string dati;
  const std::size_t massimo = LOGO_BYTE_MASSIMI + 1;
  dati.resize(massimo);
  std::size_t letti = 0;
  while (letti < massimo) {
    ssize_t n = ::read(fd, dati.data() + letti, massimo - letti);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallisce(errore_da_io_errno(errno));
    }
    if (n == 0) break;
    letti += static_cast<std::size_t>(n);
  }
  dati.resize(letti);
  return dati;
}

Esito<std::string> logo_png(const std::string& dati) {
  if (dati.size() > LOGO_BYTE_MASSIMI) return fallisce(logo_non_valido("pdf.logo.too_large"));
  auto immagine = pdf::immagine_rgba_decodifica(dati);
  if (!immagine) {
    return fallisce(logo_non_valido(immagine.error() == pdf::ErroreImmagine::troppo_grande ? "pdf.logo.too_large"
                                                                                         : "pdf.logo.invalid_format"));
  }
  // The size check looks at the image as given, before any reduction.
  if (immagine->larghezza < LOGO_LATO_MINIMO || immagine->altezza < LOGO_LATO_MINIMO) {
    return fallisce(logo_non_valido("pdf.logo.too_small"));
  }
  if (immagine->larghezza > pdf::kLarghezzaMassimaImmagine) {
    *immagine = pdf::immagine_ridimensiona(
        *immagine, pdf::kLarghezzaMassimaImmagine,
        pdf::altezza_in_scala(immagine->larghezza, immagine->altezza, pdf::kLarghezzaMassimaImmagine));
  }
  auto png = pdf::png_codifica(*immagine);
  if (!png) return fallisce(logo_non_valido(png.error()));
  return std::move(*png);
}

}  // namespace

EsitoVuoto logo_imposta(Connessione& c, const db::Attore& attore, const std::optional<std::filesystem::path>& percorso) {
  if (auto p = db::permesso_verifica(c, attore.id, {db::RUOLO_AMMINISTRATORE}); !p) return fallisce(p.error());
  std::string valore;
  if (percorso) {
    auto dati = file_logo_leggi(*percorso);
    if (!dati) return fallisce(dati.error());
    auto png = logo_png(*dati);
    if (!png) return fallisce(png.error());
    auto sha = db::blob_salva(c, "logo.png", *png);
    if (!sha) return fallisce(sha.error());
    valore = std::move(*sha);
  }
  std::optional<std::int64_t> trovato;
  {
    auto st = c.prepara("SELECT id FROM setting WHERE config_type = 'report' AND key = 'logo_sha256'");
    if (!st) return fallisce(st.error());
    auto riga = st->passo();
    if (!riga) return fallisce(riga.error());
    if (*riga) trovato = st->intero(0);
  }
  if (trovato) {
    const std::int64_t id = *trovato;
    // The row may have been switched off: a logo the user sets is meant to be printed.
    db::RigaJson dati{{"is_active", 1}, {"value", valore}};
    auto r = db::entita_aggiorna_in_transazione(c, attore, "setting", id, dati);
    if (!r) return fallisce(r.error());
    return {};
  }
  db::RigaJson dati{{"config_type", "report"}, {"is_active", 1}, {"key", "logo_sha256"}, {"value", valore}};
  auto r = db::entita_crea_in_transazione(c, attore, "setting", dati);
  if (!r) return fallisce(r.error());
  return {};
}

}  // namespace qrv::report
