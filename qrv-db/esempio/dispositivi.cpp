// The example's field devices with illustrative data, and the shutdown valve assembly made of three of them.
#include <cmath>
#include <optional>

#include "qrv-db/esempio/esempio.h"

namespace qrv::db {

namespace {

// Each entry becomes one device row. The initializers in DISPOSITIVI follow this field order: key,
// type, model, architecture, hft, sd, su, dd, du, SIL, systematic capability, proof test coverage,
// diagnostic interval, certification and description.
struct DispositivoEsempio {
  std::string_view chiave, tipo, modello, architettura;
  int hft;
  double sd, su, dd, du;
  int sil;
  // An empty value makes esempio_dispositivi write null to systematic_capability instead of a
  // number; only the electronic pressure switch entry leaves it empty.
  std::optional<int> capacita_sistematica;
  double copertura;
  std::optional<double> intervallo_diagnostico;
  // An empty string marks an uncertified device: its certificate number and body are written empty
  // and its certificate expiry as null.
  std::string_view certificazione;
  Bilingue descrizione;
};

// The certification text shared by the four SIL 2 capable sensors and the fuel gas shut-off valve;
// being non-empty, it gives them certificate data.
constexpr std::string_view SIL2_ESEMPIO = "IEC 61508 SIL 2 (example)";

// Each key is registered as "dev." plus the key, for example "dev.pt". The assembly below looks up
// "dev.corpo", "dev.attuatore" and "dev.solenoide", so those three entries must stay in this
// table.
constexpr DispositivoEsempio DISPOSITIVI[] = {
    {"pt", "input", "PT-S2", "B", 0, 0, 80, 400, 40, 2, 2, 90, std::nullopt, SIL2_ESEMPIO,
     {"Pressure transmitter, 4-20 mA HART, SIL 2 capable (illustrative data)",
      "Trasmettitore di pressione, 4-20 mA HART, idoneo SIL 2 (dati illustrativi)"}},
    {"lt", "input", "LT-R2", "B", 0, 0, 120, 450, 50, 2, 2, 85, std::nullopt, SIL2_ESEMPIO,
     {"Guided-wave radar level transmitter, SIL 2 capable (illustrative data)",
      "Trasmettitore di livello radar a onda guidata, idoneo SIL 2 (dati illustrativi)"}},
    {"tt", "input", "TT-S2", "B", 0, 0, 90, 310, 30, 2, 2, 95, std::nullopt, SIL2_ESEMPIO,
     {"Temperature transmitter with Pt100 sensor, SIL 2 capable (illustrative data)",
      "Trasmettitore di temperatura con sensore Pt100, idoneo SIL 2 (dati illustrativi)"}},
    {"fd", "input", "FD-UVIR", "B", 0, 0, 100, 620, 25, 2, 2, 90, 1, SIL2_ESEMPIO,
     {"UV/IR flame detector with continuous self-check (illustrative data)",
      "Rilevatore di fiamma UV/IR con autodiagnosi continua (dati illustrativi)"}},
    {"ps", "input", "PS-E1", "B", 0, 0, 50, 0, 150, 1, std::nullopt, 70, std::nullopt, "",
     {"Electronic pressure switch, not certified; prior-use evidence incomplete (illustrative data)",
      "Pressostato elettronico, non certificato; evidenze di utilizzo pregresso incomplete (dati illustrativi)"}},
    {"ls", "logic", "LS-1oo2D", "B", 1, 600, 0, 900, 8, 3, 3, 99, 1, "IEC 61508 SIL 3 (example)",
     {"Safety logic solver with 1oo2D internal architecture (illustrative data)",
      "Logic solver di sicurezza con architettura interna 1oo2D (dati illustrativi)"}},
    {"corpo", "output", "BV-T", "A", 0, 0, 200, 110, 50, 3, 3, 80, 24, "",
     {"Trunnion ball valve body, fire-safe, type A; failures revealed by the automatic partial stroke test counted "
      "as detected: SFF 86% instead of 56%, SIL 2 instead of SIL 1 (component, illustrative data)",
      "Corpo valvola a sfera trunnion, fire-safe, tipo A; guasti rivelati dal test automatico di corsa parziale "
      "contati come rilevati: SFF 86% invece di 56%, SIL 2 invece di SIL 1 (componente, dati illustrativi)"}},
    {"attuatore", "output", "SRA-P", "A", 0, 0, 320, 60, 40, 3, 3, 90, 24, "",
     {"Spring-return pneumatic actuator, type A: most failures leave the spring free to close the valve (component, "
      "illustrative data)",
      "Attuatore pneumatico a ritorno a molla, tipo A: la maggior parte dei guasti lascia la molla libera di chiudere "
      "la valvola (componente, dati illustrativi)"}},
    {"solenoide", "output", "SOV-32", "A", 0, 0, 400, 40, 20, 3, 3, 95, 24, "",
     {"3/2 solenoid valve, de-energise to trip (component, illustrative data)",
      "Elettrovalvola 3/2, intervento per diseccitazione (componente, dati illustrativi)"}},
    {"interruttore", "output", "MCB-UV", "A", 0, 0, 350, 0, 150, 2, 1, 100, 24, "",
     {"Motor circuit breaker with undervoltage trip coil, de-energise to trip (illustrative data)",
      "Interruttore motore con bobina di minima tensione, intervento per diseccitazione (dati illustrativi)"}},
    {"ssov", "output", "SSOV-A", "A", 0, 0, 300, 0, 100, 2, 2, 95, 24, SIL2_ESEMPIO,
     {"Fuel gas safety shut-off valve, class A (illustrative data)",
      "Valvola di intercettazione di sicurezza del gas combustibile, classe A (dati illustrativi)"}},
};

}  // namespace

// Creates the devices in table order as the SIS engineer, then the valve assembly and its three
// component links. It stops at the first failure, and rows already created remain, since each
// create runs in its own transaction.
EsitoVuoto esempio_dispositivi(ContestoEsempio& ctx) {
  Connessione& c = ctx.c();
  const Attore& io = ctx.ingegnere_sis;
  for (const auto& d : DISPOSITIVI) {
    // The safe share is sd + su + dd, and sff divides it by the total with du. For "corpo": 0 +
    // 200 + 110 = 310, and 310 / (310 + 50) ≈ 0.861, the 86% its description quotes. For "ps": 50
    // / (50 + 150) = 0.25.
    const double sicuri = d.sd + d.su + d.dd;
    const double sff = sicuri / (sicuri + d.du);
    // Certified devices get a certificate number built from the model, such as "EX-PT-S2-0001",
    // and an expiry 18 months after oggi.
    const bool certificato = !d.certificazione.empty();
    // Only the logic solver gets a test interval of 120 and a firmware version; every other device
    // gets 12 and an empty firmware field.
    const bool logica = d.tipo == "logic";
    // If all four rates of an entry were zero, the division above would be 0/0, which is not
    // finite, and sff_hft0 would be written as null instead.
    auto id = esempio_riga_crea(
        c, io, "device",
        {{"device_type", d.tipo},
         {"manufacturer", "Generic"},
         {"model", d.modello},
         {"description", testo_lingua(ctx, d.descrizione)},
         {"arch_type", d.architettura},
         {"route", "1H"},
         {"hft", d.hft},
         {"lambda_sd", d.sd},
         {"lambda_su", d.su},
         {"lambda_dd", d.dd},
         {"lambda_du", d.du},
         {"sff_hft0", std::isfinite(sff) ? Json(sff) : Json(nullptr)},
         {"sil_capable", d.sil},
         {"systematic_capability", d.capacita_sistematica ? Json(*d.capacita_sistematica) : Json(nullptr)},
         {"proof_test_coverage", d.copertura},
         {"test_interval", logica ? 120 : 12},
         {"diagnostic_test_interval_hours_hdm",
          d.intervallo_diagnostico ? Json(*d.intervallo_diagnostico) : Json(nullptr)},
         {"certification", d.certificazione},
         {"certificate_number", certificato ? "EX-" + std::string(d.modello) + "-0001" : ""},
         {"certification_body", certificato ? "Sample Certification Body (fictitious)" : ""},
         {"certificate_expiry", certificato ? Json(esempio_data(ctx.oggi, 18, 0)) : Json(nullptr)},
         {"firmware_version", logica ? "3.2.1" : ""}});
    if (!id) return fallisce(id.error());
    // Later builders find each device by this key, for example the assembly loop below or any step
    // that asks for "dev.pt".
    ctx.riferimenti["dev." + std::string(d.chiave)] = *id;
  }
  // The assembly is created only after the loop, because its components must already exist. It
  // carries no failure rates of its own, only the composite mark and a test interval of 12.
  auto gruppo = esempio_riga_crea(
      c, io, "device",
      {{"device_type", "output"},
       {"manufacturer", "Generic"},
       {"model", "SDV-ASSY"},
       {"description",
        testo_lingua(ctx, {"On-off shutdown valve assembly with automatic partial stroke test: ball valve body, "
                           "spring-return actuator, 3/2 solenoid valve, all type A. Elements in series: the valve body "
                           "(SFF 86%, SIL 2) limits the assembly; the actuator and the solenoid valve reach SIL 3.",
                           "Gruppo valvola di blocco on-off con test automatico di corsa parziale: corpo valvola a "
                           "sfera, attuatore a ritorno a molla, elettrovalvola 3/2, tutti di tipo A. Elementi in "
                           "serie: il corpo valvola (SFF 86%, SIL 2) limita il gruppo; attuatore ed elettrovalvola "
                           "raggiungono il SIL 3."})},
       {"is_composite", 1},
       {"test_interval", 12}});
  if (!gruppo) return fallisce(gruppo.error());
  ctx.riferimenti["dev.valvola"] = *gruppo;
  // The components get sort_order 0, 1 and 2 in the order of the list below.
  int ordine = 0;
  for (std::string_view parte : {"dev.corpo", "dev.attuatore", "dev.solenoide"}) {
    // This fails with "internal.error" if the first loop did not register that part, for example
    // after a key in DISPOSITIVI was renamed.
    auto componente = esempio_id(ctx, parte);
    if (!componente) return fallisce(componente.error());
    // Each link joins the assembly (parent_id) to one component (device_id) with quantity 1 and
    // 1oo1 voting, so the three parts count in series.
    auto r = esempio_riga_crea(c, io, "device_component",
                               {{"parent_id", *gruppo},
                                {"device_id", *componente},
                                {"quantity", 1},
                                {"voting", "1oo1"},
                                {"sort_order", ordine++}});
    if (!r) return fallisce(r.error());
  }
  return {};
}

}  // namespace qrv::db
