// The window shell over GTK 3 and WebKit2GTK 4.1 (see shell.h).
//
// All state below belongs to the main thread: GTK calls every handler here on it, and the only other
// thread of the program (the context thread) is gone before any window exists.
#include "app/shell/shell.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/contesto.h"
#include "app/shell/dialoghi_script.h"
#include "app/shell/permessi.h"
#include "app/shell/ponte.h"
#include "qrv-base/lanciatore.h"

namespace qrv::app {

namespace {

// One entry per open top-level window. The label is what permissions and events are keyed on. The
// pointers refer to widgets GTK owns, and the entry is erased in the window's "destroy" handler.
struct Finestra {
  std::string etichetta;
  GtkWindow* finestra = nullptr;
  WebKitWebView* vista = nullptr;
};

// The single shell state, created in shell_esegui and kept until the process exits. The usati_*
// counters count scripted dialog answers already consumed for each kind, and serve as the index of
// the next one.
struct StatoShell {
  ContestoApplicazione contesto;
  OpzioniShell opzioni;
  std::string chiave;
  WebKitWebContext* web = nullptr;
  std::vector<Finestra> finestre;
  bool automazione = false;
  bool vista_automazione_data = false;
  std::string file_dialoghi;
  std::size_t usati_open = 0, usati_save = 0, usati_confirm = 0;
  bool ciclo_attivo = false;
  int codice_uscita = 0;
};

// Null until shell_esegui builds the state; shell_esci relies on that to tell whether the main
// loop can be quit.
StatoShell* shell = nullptr;

// Every start-up failure ends the process with code 101 after printing its message.
[[noreturn]] void avvio_fallito(const std::string& messaggio) {
  std::cerr << messaggio << std::endl;
  std::exit(101);
}

// Returns the first entry with that label. create_webview_window refuses a label already in use.
Finestra* finestra_per_etichetta(std::string_view etichetta) {
  for (auto& f : shell->finestre)
    if (f.etichetta == etichetta) return &f;
  return nullptr;
}

Finestra* finestra_per_vista(WebKitWebView* vista) {
  for (auto& f : shell->finestre)
    if (f.vista == vista) return &f;
  return nullptr;
}

// --- Answers on the custom scheme -----------------------------------------------------------------------

void rispondi(WebKitURISchemeRequest* richiesta, int stato, const std::string& tipo, std::string corpo,
              const std::vector<std::pair<std::string, std::string>>& header) {
  // The body is moved to the heap so the GBytes can point at it without a copy. Its free function
  // deletes the string when the last reference to the bytes is dropped.
  auto* dati = new std::string(std::move(corpo));
  GBytes* byte = g_bytes_new_with_free_func(dati->data(), dati->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, dati);
  GInputStream* flusso = g_memory_input_stream_new_from_bytes(byte);
  WebKitURISchemeResponse* risposta =
      webkit_uri_scheme_response_new(flusso, static_cast<gint64>(g_bytes_get_size(byte)));
  webkit_uri_scheme_response_set_status(risposta, static_cast<guint>(stato), nullptr);
  webkit_uri_scheme_response_set_content_type(risposta, tipo.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers are replaced rather than appended, so an entry in `header` named like an earlier one
  // overrides it.
  soup_message_headers_replace(h, "Content-Type", tipo.c_str());
  for (const auto& [nome, valore] : header) soup_message_headers_replace(h, nome.c_str(), valore.c_str());
  webkit_uri_scheme_response_set_http_headers(risposta, h);
  // After finishing the request, this function drops only the references it created itself.
  webkit_uri_scheme_request_finish_with_response(richiesta, risposta);
  g_object_unref(risposta);
  g_object_unref(flusso);
  g_bytes_unref(byte);
}

void rispondi_ponte(WebKitURISchemeRequest* richiesta, RispostaPonte r) {
  // Every bridge reply carries no-store, matching the script's `cache: "no-store"`.
  std::vector<std::pair<std::string, std::string>> header{{"Cache-Control", "no-store"}};
  if (r.compresso) header.emplace_back(HEADER_CODIFICA, "deflate-raw");
  rispondi(richiesta, r.stato, r.tipo, std::move(r.corpo), header);
}

void rispondi_testo(WebKitURISchemeRequest* richiesta, int stato, std::string testo) {
  rispondi_ponte(richiesta, risposta_ponte_rifiuto({stato, std::move(testo)}));
}

// Reads the request body up to one byte past the limit, so an oversized body is recognised as such.
std::string corpo_leggi(WebKitURISchemeRequest* richiesta) {
  std::string corpo;
  // The stream is released at the end, as a reference this function holds.
  GInputStream* flusso = webkit_uri_scheme_request_get_http_body(richiesta);
  if (flusso == nullptr) return corpo;
  char buffer[64 * 1024];
  // The loop stops once the size passes the limit. A body of exactly CORPO_MASSIMO bytes triggers
  // one more read, so up to 64 KiB beyond the limit can be held. A read error is not reported: it
  // only ends the body.
  while (corpo.size() <= CORPO_MASSIMO) {
    gssize n = g_input_stream_read(flusso, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    corpo.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(flusso);
  return corpo;
}

// --- Shell operations --------------------------------------------------------------------------------------

// A text argument: none when absent or null; the refusal text when of another type.
struct Testo {
  // Both empty means the argument was absent or null; at most one of the two is set.
  std::optional<std::string> valore;
  std::optional<std::string> errore;
};

// For example, {"title": 5} for "plugin:dialog|open" gives the error "invalid args `title` for
// command plugin:dialog|open: expected a text".
Testo testo_argomento(const Json& argomenti, const char* chiave, std::string_view comando) {
  auto it = argomenti.find(chiave);
  if (it == argomenti.end() || it->is_null()) return {};
  if (!it->is_string())
    return {std::nullopt, "invalid args `" + std::string(chiave) + "` for command " + std::string(comando) +
                              ": expected a text"};
  return {it->get<std::string>(), std::nullopt};
}

void apri_esterno(const std::string& url) {
  if (shell->automazione) {
    // Tests must not start a browser; the address is reported instead.
    std::cerr << "quorvel: automation mode, not opening " << url << std::endl;
    return;
  }
  GError* errore = nullptr;
  // A launch failure is only logged; open_url still answers the page with null.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &errore)) {
    std::cerr << "quorvel: cannot open " << url << ": " << (errore ? errore->message : "") << std::endl;
    g_clear_error(&errore);
  }
}

struct DialogoInCorso {
  WebKitURISchemeRequest* richiesta;
  GtkFileChooserNative* selettore = nullptr;
};

void dialogo_file(WebKitURISchemeRequest* richiesta, Finestra* f, bool salva, const Json& argomenti,
                  std::string_view comando) {
  auto titolo = testo_argomento(argomenti, "title", comando);
  auto predefinito = testo_argomento(argomenti, "defaultPath", comando);
  // All text arguments are validated before any dialog is built, so a bad argument never leaves a
  // dialog on screen.
  for (const auto* t : {&titolo, &predefinito})
    if (t->errore) return rispondi_testo(richiesta, 400, *t->errore);
  // Counts as set when present, not null and not the boolean false. For example, "multiple": 0 or
  // "multiple": "no" count as set.
  auto vero = [&](const char* k) {
    auto it = argomenti.find(k);
    return it != argomenti.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
  };
  if (vero("multiple"))
    return rispondi_testo(richiesta, 400,
                          "invalid args `multiple` for command " + std::string(comando) +
                              ": only single files can be chosen");
  // A non-null "directory" must be a boolean. It is checked before vero reads it, so "directory":
  // "yes" is refused rather than taken as set.
  if (auto it = argomenti.find("directory"); it != argomenti.end() && !it->is_null() && !it->is_boolean())
    return rispondi_testo(richiesta, 400, "invalid args `directory` for command " + std::string(comando));
  // A folder is chosen only to open it (a hub folder); the save dialog always names a file.
  const bool cartella = vero("directory");
  if (cartella && salva)
    return rispondi_testo(richiesta, 400,
                          "invalid args `directory` for command " + std::string(comando) + ": a save names a file");
  // Each kind ("open", "save") reads its own scripted list in call order. The counter advances
  // only on success, so a failed lookup does not skip an entry.
  if (shell->automazione) {
    std::size_t& usati = salva ? shell->usati_save : shell->usati_open;
    auto risposta = dialogo_scriptato(shell->file_dialoghi, salva ? "save" : "open", usati);
    if (!risposta) return rispondi_testo(richiesta, 500, "automation: " + json_scrivi(errore_in_json(risposta.error())));
    ++usati;
    return rispondi_ponte(richiesta, risposta_ponte_json(*risposta));
  }
  // Save takes precedence, then folder selection, then opening a file. The dialog is modal to the
  // requesting window when one is known.
  GtkFileChooserNative* selettore = gtk_file_chooser_native_new(
      titolo.valore ? titolo.valore->c_str() : nullptr, f ? f->finestra : nullptr,
      salva      ? GTK_FILE_CHOOSER_ACTION_SAVE
      : cartella ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                 : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(selettore), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(selettore);
  if (salva) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Filters are ignored when choosing a folder. Each extension adds both cases: "pdf" gives the
  // patterns "*.pdf" and "*.PDF".
  if (auto filtri = argomenti.find("filters"); !cartella && filtri != argomenti.end() && filtri->is_array()) {
    for (const auto& voce : *filtri) {
      if (!voce.is_object()) continue;
      GtkFileFilter* filtro = gtk_file_filter_new();
      if (auto n = voce.find("name"); n != voce.end() && n->is_string())
        gtk_file_filter_set_name(filtro, n->get<std::string>().c_str());
      if (auto e = voce.find("extensions"); e != voce.end() && e->is_array())
        for (const auto& est : *e)
          if (est.is_string()) {
            std::string modello = "*." + est.get<std::string>();
            gtk_file_filter_add_pattern(filtro, modello.c_str());
            gchar* maiuscolo = g_utf8_strup(modello.c_str(), -1);
            gtk_file_filter_add_pattern(filtro, maiuscolo);
            g_free(maiuscolo);
          }
      gtk_file_chooser_add_filter(chooser, filtro);
    }
  }
  // An existing directory becomes the starting folder. A path with a slash gives its parent as the
  // folder, and its base name only for a save: "/home/u/a.txt" on open starts in "/home/u" and
  // drops "a.txt". A bare name is used only as a save's proposed name.
  if (predefinito.valore && !predefinito.valore->empty()) {
    const std::string& p = *predefinito.valore;
    if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (p.find('/') != std::string::npos) {
      gchar* cartella = g_path_get_dirname(p.c_str());
      gchar* nome = g_path_get_basename(p.c_str());
      gtk_file_chooser_set_current_folder(chooser, cartella);
      if (salva) gtk_file_chooser_set_current_name(chooser, nome);
      g_free(cartella);
      g_free(nome);
    } else if (salva) {
      gtk_file_chooser_set_current_name(chooser, p.c_str());
    }
  }
  // The extra reference keeps the request alive until the dialog answers. The callback releases
  // it, together with the dialog's own creation reference.
  g_object_ref(richiesta);
  g_signal_connect(selettore, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint esito, gpointer dati) {
                     auto* r = static_cast<WebKitURISchemeRequest*>(dati);
                     // Cancel, closing, or an accept without a filename all resolve with null.
                     Json scelta = nullptr;
                     if (esito == GTK_RESPONSE_ACCEPT) {
                       gchar* nome = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       if (nome) scelta = std::string(nome);
                       g_free(nome);
                     }
                     rispondi_ponte(r, risposta_ponte_json(scelta));
                     g_object_unref(r);
                     g_object_unref(d);
                   }),
                   richiesta);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(selettore));
}

void dialogo_messaggio(WebKitURISchemeRequest* richiesta, Finestra* f, const Json& argomenti, std::string_view comando) {
  auto messaggio = testo_argomento(argomenti, "message", comando);
  auto titolo = testo_argomento(argomenti, "title", comando);
  auto tipo = testo_argomento(argomenti, "kind", comando);
  auto pulsanti = testo_argomento(argomenti, "buttons", comando);
  for (const auto* t : {&messaggio, &titolo, &tipo, &pulsanti})
    if (t->errore) return rispondi_testo(richiesta, 400, *t->errore);
  // An absent "buttons" means a single Ok button.
  const bool ok_annulla = pulsanti.valore == "OkCancel";
  if (pulsanti.valore && !ok_annulla && *pulsanti.valore != "Ok")
    return rispondi_testo(richiesta, 400, "invalid args `buttons` for command " + std::string(comando) +
                                              ": expected \"Ok\" or \"OkCancel\"");
  if (shell->automazione) {
    // An alert answers true without consuming a scripted entry. Only OkCancel reads the "confirm"
    // list.
    if (!ok_annulla) return rispondi_ponte(richiesta, risposta_ponte_json(true));
    auto risposta = dialogo_scriptato(shell->file_dialoghi, "confirm", shell->usati_confirm);
    if (!risposta) return rispondi_testo(richiesta, 500, "automation: " + json_scrivi(errore_in_json(risposta.error())));
    ++shell->usati_confirm;
    return rispondi_ponte(richiesta, risposta_ponte_json(*risposta));
  }
  GtkMessageType genere = GTK_MESSAGE_INFO;
  // A "kind" that is absent or neither "warning" nor "error" shows an information dialog.
  if (tipo.valore == "warning") genere = GTK_MESSAGE_WARNING;
  if (tipo.valore == "error") genere = GTK_MESSAGE_ERROR;
  // The message goes through "%s", so a '%' in the page's text is not read as a format directive.
  GtkWidget* dialogo = gtk_message_dialog_new(f ? f->finestra : nullptr,
                                              GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), genere,
                                              ok_annulla ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                              messaggio.valore.value_or("").c_str());
  gtk_window_set_title(GTK_WINDOW(dialogo), titolo.valore.value_or(NOME_PRODOTTO).c_str());
  // The alert's promise resolves at once. The dialog destroys itself on whatever response the user
  // gives.
  if (!ok_annulla) {
    // The page's alert does not wait for the user.
    g_signal_connect(dialogo, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialogo);
    return rispondi_ponte(richiesta, risposta_ponte_json(true));
  }
  g_object_ref(richiesta);
  g_signal_connect(dialogo, "response", G_CALLBACK(+[](GtkDialog* d, gint esito, gpointer dati) {
                     auto* r = static_cast<WebKitURISchemeRequest*>(dati);
                     // Only the OK button resolves true; Cancel or closing the dialog resolves
                     // false.
                     rispondi_ponte(r, risposta_ponte_json(esito == GTK_RESPONSE_OK));
                     g_object_unref(r);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   richiesta);
  gtk_widget_show(dialogo);
}

void finestra_crea(const ConfigFinestra& config);

void evento_invia(Finestra& destinatario, const std::string& evento, const Json& payload) {
  // Event name and JSON payload travel as function arguments, not spliced into the source, so
  // their text cannot alter the script. The page parses the payload back. The call's result is not
  // awaited.
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "evento", "s", evento.c_str());
  g_variant_dict_insert(&dict, "payload", "s", json_scrivi(payload).c_str());
  static const char corpo[] =
      "window.dispatchEvent(new CustomEvent('qrv:evento', {detail: {event: evento, payload: JSON.parse(payload)}}));";
  webkit_web_view_call_async_javascript_function(destinatario.vista, corpo, -1, g_variant_dict_end(&dict), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

void operazione_shell(WebKitURISchemeRequest* richiesta, Finestra* f, const std::string& comando,
                      const Json& argomenti_ricevuti) {
  // Operations take their arguments flat or wrapped in "options", as the page's library may send them.
  const auto opzioni = argomenti_ricevuti.find("options");
  // A non-object "options" is ignored and the flat arguments are used.
  const Json& argomenti =
      opzioni != argomenti_ricevuti.end() && opzioni->is_object() ? *opzioni : argomenti_ricevuti;
  if (comando == "plugin:dialog|open" || comando == "plugin:dialog|save")
    return dialogo_file(richiesta, f, comando == "plugin:dialog|save", argomenti, comando);
  if (comando == "plugin:dialog|message") return dialogo_messaggio(richiesta, f, argomenti, comando);
  if (comando == "plugin:opener|open_url") {
    auto url = testo_argomento(argomenti, "url", comando);
    if (url.errore) return rispondi_testo(richiesta, 400, *url.errore);
    // A missing URL is refused with 403, just like one outside the scope, and the address shown is
    // empty.
    if (!url.valore || !url_nell_ambito(shell->contesto.permessi, *url.valore))
      return rispondi_testo(richiesta, 403, "Not allowed to open url " + url.valore.value_or(""));
    apri_esterno(*url.valore);
    return rispondi_ponte(richiesta, risposta_ponte_json(nullptr));
  }
  if (comando == "plugin:window|get_all_windows") {
    Json etichette = Json::array();
    for (const auto& w : shell->finestre) etichette.push_back(w.etichetta);
    return rispondi_ponte(richiesta, risposta_ponte_json(etichette));
  }
  if (comando == "plugin:webview|create_webview_window") {
    auto etichetta = testo_argomento(argomenti, "label", comando);
    auto lingua = testo_argomento(argomenti, "lingua", comando);
    auto ancora = testo_argomento(argomenti, "ancora", comando);
    auto titolo = testo_argomento(argomenti, "title", comando);
    auto indirizzo = testo_argomento(argomenti, "url", comando);
    for (const auto* t : {&etichetta, &lingua, &ancora, &titolo, &indirizzo})
      if (t->errore) return rispondi_testo(richiesta, 400, *t->errore);
    // Only the language and anchor are taken from the address. Its document must equal the
    // requested label, and finestra_aiuto then builds the window from those parts.
    if (indirizzo.valore) {
      // An address is taken only as the help page of the same document; the shell rebuilds it from its parts.
      auto parti = indirizzo_aiuto_analizza(*indirizzo.valore);
      if (!parti || parti->documento != etichetta.valore.value_or(""))
        return rispondi_testo(richiesta, 400, "Command " + comando + " refused: only the help page of the window's document can be opened");
      lingua.valore = parti->lingua;
      ancora.valore = parti->ancora;
    }
    // The duplicate check runs before finestra_aiuto, so an existing label never gets a second
    // window.
    if (etichetta.valore && finestra_per_etichetta(*etichetta.valore))
      return rispondi_testo(richiesta, 400, "a window with label `" + *etichetta.valore + "` already exists");
    auto config = finestra_aiuto(etichetta.valore.value_or(""), lingua.valore.value_or(""), ancora.valore.value_or(""),
                                 titolo.valore.value_or(""));
    if (!config) return rispondi_testo(richiesta, 400, "Command " + comando + " refused: " + json_scrivi(errore_in_json(config.error())));
    finestra_crea(*config);
    return rispondi_ponte(richiesta, risposta_ponte_json(nullptr));
  }
  if (comando == "plugin:window|set_focus" || comando == "plugin:window|unminimize" ||
      comando == "plugin:window|set_title") {
    auto etichetta = testo_argomento(argomenti, "label", comando);
    if (etichetta.errore) return rispondi_testo(richiesta, 400, *etichetta.errore);
    // Without a label the requesting window is targeted. That is null for a view with no entry,
    // which then gets 404.
    Finestra* bersaglio = etichetta.valore ? finestra_per_etichetta(*etichetta.valore) : f;
    if (bersaglio == nullptr) return rispondi_testo(richiesta, 404, "window not found");
    if (comando == "plugin:window|set_focus") {
      gtk_window_present(bersaglio->finestra);
    } else if (comando == "plugin:window|unminimize") {
      gtk_window_deiconify(bersaglio->finestra);
    } else {
      // "value" is read only for set_title, and must be a non-null text there.
      auto valore = testo_argomento(argomenti, "value", comando);
      if (valore.errore || !valore.valore)
        return rispondi_testo(richiesta, 400, "invalid args `value` for command " + comando + ": expected a text");
      gtk_window_set_title(bersaglio->finestra, valore.valore->c_str());
    }
    return rispondi_ponte(richiesta, risposta_ponte_json(nullptr));
  }
  if (comando == "plugin:event|emit_to") {
    auto destinatario = testo_argomento(argomenti, "target", comando);
    auto evento = testo_argomento(argomenti, "event", comando);
    for (const auto* t : {&destinatario, &evento})
      if (t->errore || !t->valore)
        return rispondi_testo(richiesta, 400, "invalid args for command " + comando + ": `target` and `event` are texts");
    // A missing payload is sent as null. An unknown target is skipped silently and the call still
    // resolves with null.
    Json payload = argomenti.contains("payload") ? argomenti["payload"] : Json(nullptr);
    if (Finestra* w = finestra_per_etichetta(*destinatario.valore)) evento_invia(*w, *evento.valore, payload);
    return rispondi_ponte(richiesta, risposta_ponte_json(nullptr));
  }
  // Granted but unknown here: cannot happen while the grants and this list agree.
  rispondi_testo(richiesta, 501, "Command " + comando + " is not available");
}

// --- Requests ------------------------------------------------------------------------------------------------

void richiesta_schema(WebKitURISchemeRequest* richiesta, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(richiesta);
  const std::string origine = std::string(ORIGINE) + "/";
  if (uri.compare(0, origine.size(), origine) != 0)
    return rispondi_testo(richiesta, 404, "unknown address " + uri);
  const std::string percorso = uri.substr(origine.size() - 1);
  if (!percorso_invoca(percorso)) {
    auto r = asset_rispondi(*shell->contesto.asset, percorso, ORIGINE, shell->contesto.politica_contenuti);
    return rispondi(richiesta, r.stato, r.tipo, std::move(r.corpo), r.header);
  }
  WebKitWebView* vista = webkit_uri_scheme_request_get_web_view(richiesta);
  // A request from a view without an entry is checked under the empty label.
  Finestra* f = vista ? finestra_per_vista(vista) : nullptr;
  const char* metodo = webkit_uri_scheme_request_get_http_method(richiesta);
  SoupMessageHeaders* header = webkit_uri_scheme_request_get_http_headers(richiesta);
  const char* chiave = header ? soup_message_headers_get_one(header, HEADER_CHIAVE) : nullptr;
  // The body reader is passed lazily, so the body is read only after the method and key have
  // passed.
  auto analisi = richiesta_analizza(percorso, metodo ? metodo : "", chiave ? chiave : "", shell->chiave,
                                    LettoreCorpo([richiesta] { return corpo_leggi(richiesta); }));
  if (auto* rifiuto = std::get_if<RifiutoPonte>(&analisi)) return rispondi_ponte(richiesta, risposta_ponte_rifiuto(*rifiuto));
  auto& comando = std::get<RichiestaComando>(analisi);
  // The ACL check runs before either route, so plugin operations and core commands are both
  // filtered.
  if (auto rifiuto = permesso_finestra_verifica(shell->contesto.permessi, f ? f->etichetta : "", comando.nome))
    return rispondi_testo(richiesta, 403, *rifiuto);
  if (comando.nome.starts_with("plugin:")) return operazione_shell(richiesta, f, comando.nome, comando.argomenti);
  // An empty result from instrada means no such command, and the page gets 404 with the
  // unknown-command text.
  auto risposta = shell->opzioni.instrada(comando.nome, std::move(comando.argomenti));
  if (!risposta) return rispondi_testo(richiesta, 404, comando_sconosciuto_testo(comando.nome));
  rispondi_ponte(richiesta, risposta_ponte_da_comando(*risposta));
}

// --- Navigation ------------------------------------------------------------------------------------------------

bool indirizzo_proprio(std::string_view uri) {
  std::string origine = std::string(ORIGINE) + "/";
  return uri.substr(0, origine.size()) == origine;
}

gboolean decisione(WebKitWebView*, WebKitPolicyDecision* decisione, WebKitPolicyDecisionType tipo, gpointer) {
  // Response decisions are left to WebKit's default handling.
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* azione =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisione));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(azione));
  const guint modificatori = webkit_navigation_action_get_modifiers(azione);
  const bool link = webkit_navigation_action_get_navigation_type(azione) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A Ctrl- or Shift-click on a link is treated like a request for a new window.
  const bool nuova_finestra = tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                              (link && (modificatori & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0);
  if (nuova_finestra) {
    // New windows come only from the help-window operation; web, mail and telephone addresses go to the
    // desktop instead.
    if (url_nell_ambito(shell->contesto.permessi, uri)) apri_esterno(uri);
    webkit_policy_decision_ignore(decisione);
    return TRUE;
  }
  // Only the program's origin and the two about: pages load inside a window; any other navigation
  // is refused and logged.
  if (indirizzo_proprio(uri) || uri == "about:blank" || uri == "about:srcdoc") {
    webkit_policy_decision_use(decisione);
    return TRUE;
  }
  std::cerr << "quorvel: navigation to " << uri << " refused" << std::endl;
  webkit_policy_decision_ignore(decisione);
  return TRUE;
}

// --- Windows ------------------------------------------------------------------------------------------------------

WebKitWebView* vista_crea(const std::string& etichetta) {
  WebKitUserContentManager* contenuti = webkit_user_content_manager_new();
  // The script is injected only in the top frame of documents under the program's origin, so the
  // key is never given to another origin's page.
  const std::string permessi_script = std::string(ORIGINE) + "/*";
  const gchar* ammessi[] = {permessi_script.c_str(), nullptr};
  const std::string sorgente = script_ponte(shell->chiave, etichetta);
  WebKitUserScript* script = webkit_user_script_new(sorgente.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ammessi, nullptr);
  webkit_user_content_manager_add_script(contenuti, script);
  webkit_user_script_unref(script);
  // All views share shell->web, where the scheme handler is registered.
  auto* vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell->web, "user-content-manager",
                                             contenuti, "is-controlled-by-automation", shell->automazione, nullptr));
  g_object_unref(contenuti);
  // Under test the page's console goes to the standard output, so a failing page explains itself.
  if (shell->automazione)
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vista), TRUE);
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decisione), nullptr);
  // Returning null refuses every page-initiated new view. New windows arise only through
  // create_webview_window.
  g_signal_connect(vista, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The page's process ended under the window (a crash, or the system's memory limit): said on the standard
  // error, so that a window left blank has its cause on record.
  g_signal_connect(vista, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason motivo, gpointer) {
                     const char* perche = motivo == WEBKIT_WEB_PROCESS_CRASHED ? "it crashed"
                                          : motivo == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                              ? "it exceeded its memory limit"
                                              : "it was ended";
                     std::cerr << "quorvel: the page's process ended: " << perche << std::endl;
                   }),
                   nullptr);
  // window.close() from the page, or WebDriver closing the browsing context.
  g_signal_connect(vista, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     // Destroying the GTK window runs its "destroy" handler, which erases the
                     // entry and reports the event.
                     if (Finestra* f = finestra_per_vista(v)) gtk_widget_destroy(GTK_WIDGET(f->finestra));
                   }),
                   nullptr);
  return vista;
}

void finestra_crea(const ConfigFinestra& config) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* finestra = GTK_WINDOW(w);
  gtk_window_set_title(finestra, config.titolo.c_str());
  gtk_window_set_default_size(finestra, config.larghezza, config.altezza);
  gtk_window_set_resizable(finestra, config.ridimensionabile);
  // The minimum-size hint is set only when at least one bound is positive; the other stays zero.
  if (config.larghezza_min > 0 || config.altezza_min > 0) {
    GdkGeometry g{};
    g.min_width = config.larghezza_min;
    g.min_height = config.altezza_min;
    gtk_window_set_geometry_hints(finestra, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  WebKitWebView* vista = vista_crea(config.etichetta);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(vista));
  // The entry is registered before the page loads, so the page's first bridge request finds its
  // window through finestra_per_vista.
  shell->finestre.push_back({config.etichetta, finestra, vista});
  // The label is stored on the widget because the delete and destroy handlers receive only the
  // widget. The copy is freed with the widget.
  g_object_set_data_full(G_OBJECT(w), "qrv-etichetta", g_strdup(config.etichetta.c_str()), g_free);
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     const char* e = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "qrv-etichetta"));
                     if (shell->opzioni.evento) shell->opzioni.evento(e, EventoFinestra::richiesta_chiusura);
                     // Returning FALSE lets GTK go on to destroy the window; the listener is only
                     // notified.
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     std::string e = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "qrv-etichetta"));
                     // The entry is erased before the listener runs, so get_all_windows no longer
                     // lists the window.
                     std::erase_if(shell->finestre, [&](const Finestra& f) { return f.finestra == GTK_WINDOW(w); });
                     if (shell->opzioni.evento) shell->opzioni.evento(e, EventoFinestra::distrutta);
                   }),
                   nullptr);
  const std::string indirizzo = std::string(ORIGINE) + config.pagina;
  webkit_web_view_load_uri(vista, indirizzo.c_str());
  gtk_widget_show_all(w);
  gtk_window_present(finestra);
}

// --- Automation ---------------------------------------------------------------------------------------------------

void automazione_avviata(WebKitWebContext*, WebKitAutomationSession* sessione, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->contesto.prodotto.nome.c_str());
  const auto& v = shell->contesto.prodotto.versione;
  webkit_application_info_set_version(info, v.maggiore, v.minore, v.correzione);
  webkit_automation_session_set_application_info(sessione, info);
  webkit_application_info_unref(info);
  // The session drives the main window that already exists; it gets no other.
  g_signal_connect(sessione, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* {
                     // Each run hands out the main view at most once; later requests, or a missing
                     // main window, get null.
                     Finestra* f = finestra_per_etichetta(ETICHETTA_PRINCIPALE);
                     if (f == nullptr || shell->vista_automazione_data) return nullptr;
                     shell->vista_automazione_data = true;
                     return f->vista;
                   }),
                   nullptr);
}

// --- Start-up -----------------------------------------------------------------------------------------------------

struct LavoroContesto {
  const AssetIncorporati* asset;
  std::optional<Esito<ContestoApplicazione>> esito;
};

// The context is built on a separate thread with an 8 MiB stack, joined at once, so the call stays
// synchronous. A thread that cannot start, or a failed build, ends the process with 101.
ContestoApplicazione contesto_costruisci(const AssetIncorporati& asset) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  LavoroContesto lavoro{&asset, std::nullopt};
  if (pthread_attr_setstacksize(&attr, 8u * 1024 * 1024) != 0 ||
      pthread_create(&thread, &attr,
                     [](void* p) -> void* {
                       auto* l = static_cast<LavoroContesto*>(p);
                       l->esito = generated_context(*l->asset);
                       return nullptr;
                     },
                     &lavoro) != 0)
    avvio_fallito("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!lavoro.esito || !*lavoro.esito)
    avvio_fallito("the generated application context failed during creation: " +
                  (lavoro.esito ? json_scrivi(errore_in_json(lavoro.esito->error())) : std::string("no result")));
  return std::move(**lavoro.esito);
}

}  // namespace

void shell_esci(int codice) {
  // Before or after the main loop the process exits directly. Inside the loop the code is stored
  // and the loop is quit, and shell_esegui then exits with it.
  if (shell == nullptr || !shell->ciclo_attivo) std::exit(codice);
  shell->codice_uscita = codice;
  gtk_main_quit();
}

void shell_esegui(const AssetIncorporati& asset, OpzioniShell opzioni) {
  ContestoApplicazione contesto = contesto_costruisci(asset);
  if (!gtk_init_check(nullptr, nullptr))
    avvio_fallito("error while running Quorvel: cannot open the display (GTK could not be initialised)");

  shell = new StatoShell{std::move(contesto), std::move(opzioni)};
  shell->chiave = chiave_invocazione_genera();
  const char* automazione = std::getenv("QRV_AUTOMATION");
  // Only the exact value "1" enables automation.
  shell->automazione = automazione != nullptr && std::string_view(automazione) == "1";
  if (shell->automazione) {
    // Scripted dialog answers exist in automation mode only, so a stray variable never answers a user's dialog.
    if (const char* f = std::getenv("QRV_E2E_DIALOGS")) shell->file_dialoghi = f;
    // Nor does an attachment open a desktop application: the launcher only records the copy's path.
    static LanciatoreRegistro registro;
    static LanciatoreInstallato installato(registro);
  }

  g_set_application_name(shell->contesto.prodotto.nome.c_str());
  // The icon data is read as 32×32 RGBA, rows of 128 bytes, so it must hold 4096 bytes. No free
  // function is given, so the pixbuf borrows the data, which lives in the shell state.
  GdkPixbuf* icona = gdk_pixbuf_new_from_data(shell->contesto.icona.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                              nullptr, nullptr);
  gtk_window_set_default_icon(icona);
  g_object_unref(icona);

  shell->web = webkit_web_context_new();
  WebKitSecurityManager* sicurezza = webkit_web_context_get_security_manager(shell->web);
  // The scheme is registered as secure and CORS-enabled, and given its handler, before any view
  // exists.
  webkit_security_manager_register_uri_scheme_as_secure(sicurezza, SCHEMA);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sicurezza, SCHEMA);
  webkit_web_context_register_uri_scheme(shell->web, SCHEMA, richiesta_schema, nullptr, nullptr);
  if (shell->automazione) {
    webkit_web_context_set_automation_allowed(shell->web, TRUE);
    g_signal_connect(shell->web, "automation-started", G_CALLBACK(automazione_avviata), nullptr);
  }

  // Windows are created only after the scheme is registered, so their first loads reach
  // richiesta_schema. prepara runs once they exist.
  for (const auto& config : shell->contesto.finestre) finestra_crea(config);
  if (shell->opzioni.prepara) shell->opzioni.prepara();

  shell->ciclo_attivo = true;
  gtk_main();
  shell->ciclo_attivo = false;
  // shell_esegui never returns: the process ends with the code given to shell_esci, or 0.
  std::exit(shell->codice_uscita);
}

}  // namespace qrv::app
