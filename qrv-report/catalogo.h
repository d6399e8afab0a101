// The fixed catalogue of the 24 report sections (ids, title and group keys, parameter, roles, landscape
// flag, the function that builds each) and the 11 standard prints. Constant data; the prints are built
// per request in the requested language.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qrv-pdf/doc.h"
#include "qrv-report/composizione.h"
#include "qrv-report/sezioni/comuni.h"

namespace qrv::report {

struct ParametroSezione {
  std::string nome;
  std::string etichetta;  // a text key in the catalogue, translated when the front end gets it
  std::string tabella;
  bool obbligatorio = false;
};

struct SezioneCatalogo {
  std::string_view id;
  std::string_view titolo;  // text key
  std::string_view gruppo;  // text key
  std::optional<ParametroSezione> parametro;
  std::span<const std::string_view> ruoli;
  FunzioneSezione genera = nullptr;  // none: this build does not print the section yet
  bool orizzontale = false;
};

// The 24 entries in catalogue order.
std::span<const SezioneCatalogo> sezioni_catalogo();
// The entry whose id equals `id` byte for byte.
const SezioneCatalogo* sezione_catalogo_trova(std::string_view id);

struct StampaStandard {
  std::string id;
  std::string titolo;
  std::optional<ParametroSezione> parametro;  // label translated
  Selezione selezione;
};

// The 11 standard prints with their texts in `lingua`.
std::vector<StampaStandard> stampe_standard(Lingua lingua);

// The id, and the entries of `params` when it is an object with at least one entry (else an empty object).
SezioneScelta sezione_scelta_nuova(std::string id, const Json& params);

}  // namespace qrv::report
