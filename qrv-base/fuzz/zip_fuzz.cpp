// libFuzzer target of the ZIP reader: any bytes are opened as an archive held in memory and every entry is
// read under small caps. Whatever an entry reads back as must also survive our writer (Stored, to keep the
// runs fast; Deflate writing is covered by the unit tests) and reader unchanged. An archive in memory has no
// I/O underneath, so no failure may ever be reported as one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qrv-base/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  using namespace qrv;
  LimitiZip limiti{.voci_massime = 1000,
                   .byte_voce_massimi = 4 << 20,
                   .byte_totali_massimi = 16 << 20,
                   .directory_massima = 1 << 20};
  auto archivio = ArchivioZip::da_memoria(std::string(reinterpret_cast<const char*>(dati), n), limiti);
  if (!archivio) {
    if (archivio.error().tipo == TipoErroreZip::io) __builtin_trap();
    return 0;
  }

  ScrittoreZip copia = ScrittoreZip::in_memoria();
  std::vector<std::pair<std::string, std::string>> letti;
  for (const VoceZip& v : archivio->voci()) {
    auto contenuto = archivio->leggi(v, 256 << 10);
    if (!contenuto) {
      if (contenuto.error().tipo == TipoErroreZip::io) __builtin_trap();
      continue;
    }
    // The writer also wants UTF-8 names; names it refuses are simply not copied.
    if (copia.aggiungi(v.nome, *contenuto, {.metodo = MetodoZip::memorizzato})) {
      letti.emplace_back(v.nome, std::move(*contenuto));
    }
  }
  if (!copia.chiudi()) __builtin_trap();
  auto riletto = ArchivioZip::da_memoria(copia.contenuto(), limiti);
  if (!riletto || riletto->voci().size() != letti.size()) __builtin_trap();
  for (const auto& [nome, contenuto] : letti) {
    auto r = riletto->leggi(nome, 256 << 10);
    if (!r || !r->has_value() || **r != contenuto) __builtin_trap();
  }
  return 0;
}
