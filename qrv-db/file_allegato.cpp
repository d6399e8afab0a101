// Reading a user's file into memory with a bounded size, and opening an attachment through a private copy.
#include "qrv-db/file_allegato.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "qrv-base/file.h"
#include "qrv-base/lanciatore.h"
#include "qrv-base/testo.h"
#include "qrv-db/blob.h"

namespace qrv::db {
namespace fs = std::filesystem;

namespace {

ErroreApp troppo_grande() {
  return errore_crea("file.too_large").con("max", static_cast<std::int64_t>(ALLEGATO_MASSIMO_BYTE));
}

// The last name of the path; none for the root, "." or a path ending in "..".
std::optional<std::string> nome_finale(const fs::path& percorso) {
  std::optional<std::string> ultimo;
  for (const auto& parte : percorso) {
    const std::string& t = parte.native();
    if (t.empty() || t == ".") continue;
    ultimo = t;
  }
  if (!ultimo || *ultimo == ".." || *ultimo == "/") return std::nullopt;
  return utf8_sostituisci_invalidi(*ultimo);
}

}  // namespace

Esito<FileAllegato> file_allegato_leggi(const fs::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return fallisce(errore_da_io_errno(errno));
  if (static_cast<std::uint64_t>(st.st_size) > ALLEGATO_MASSIMO_BYTE) return fallisce(troppo_grande());
  auto nome = nome_finale(percorso);
  if (!nome) return fallisce(errore_crea("file.invalid_path"));
  // A pipe or a device would block the read or never end.
  if (!S_ISREG(st.st_mode)) return fallisce(errore_da_io_testo(percorso.string() + " is not a regular file"));
  auto contenuto = file_leggi_inizio(percorso, ALLEGATO_MASSIMO_BYTE, static_cast<std::size_t>(st.st_size));
  if (!contenuto) return fallisce(contenuto.error());
  if (contenuto->size() > ALLEGATO_MASSIMO_BYTE) return fallisce(troppo_grande());
  return FileAllegato{std::move(*nome), std::move(*contenuto)};
}

std::string allegato_nome_sicuro(std::string_view nome) {
  auto barra = nome.rfind('/');
  if (barra != std::string_view::npos) nome.remove_prefix(barra + 1);
  std::string valido = utf8_sostituisci_invalidi(nome);
  std::string out;
  out.reserve(valido.size());
  for (std::size_t i = 0; i < valido.size(); ++i) {
    auto b = static_cast<unsigned char>(valido[i]);
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    bool c1 = b == 0xC2 && i + 1 < valido.size() && static_cast<unsigned char>(valido[i + 1]) <= 0x9F;
    if (b < 0x20 || b == 0x7F || c1) {
      out += '_';
      if (c1) ++i;
    } else {
      out += valido[i];
    }
  }
  if (out.empty() || out == "." || out == "..") return "file";
  return out;
}

EsitoVuoto file_apri_con_sistema(const FileAllegato& file) {
  std::string nome = allegato_nome_sicuro(file.nome);
  if (auto v = allegato_verifica(nome, file.contenuto.size()); !v) return v;
  auto cartella = cartella_privata_sotto(sha256_hex(file.contenuto).substr(0, 16));
  if (!cartella) return fallisce(cartella.error());
  fs::path copia = *cartella / nome;
  if (auto r = file_scrivi_privato(copia, file.contenuto); !r) return r;
  return lanciatore().apri_file(copia);
}

}  // namespace qrv::db
