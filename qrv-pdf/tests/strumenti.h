// Test helpers: running the PDF tools installed on the machine (qpdf, poppler-utils) on rendered files and
// keeping the files under the build folder as artefacts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qrv::pdf::prova {

// Full path of a program on PATH, or empty.
inline std::string programma_trova(const std::string& nome) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t da = 0;
  while (da <= p.size()) {
    std::size_t fine = p.find(':', da);
    std::string dir = p.substr(da, fine == std::string::npos ? std::string::npos : fine - da);
    if (!dir.empty()) {
      std::filesystem::path c = std::filesystem::path(dir) / nome;
      std::error_code ec;
      if (std::filesystem::is_regular_file(c, ec)) return c.string();
    }
    if (fine == std::string::npos) break;
    da = fine + 1;
  }
  return {};
}

struct Uscita {
  int codice = -1;
  std::string testo;  // standard output and standard error together
};

// Runs a tool with arguments (each quoted for the shell); fails the test clearly when the tool is missing.
inline Uscita esegui(const std::string& nome, const std::vector<std::string>& argomenti) {
  std::string programma = programma_trova(nome);
  if (programma.empty()) {
    ADD_FAILURE() << nome << " is not installed; the PDF checks need qpdf and poppler-utils (scripts/install-deps)";
    return {};
  }
  std::string comando = "'" + programma + "'";
  for (const auto& a : argomenti) {
    std::string q;
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    comando += " '" + q + "'";
  }
  comando += " 2>&1";
  Uscita u;
  FILE* f = popen(comando.c_str(), "r");
  if (!f) return u;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) u.testo.append(buf, n);
  int stato = pclose(f);
  u.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
  return u;
}

// Folder for this test binary's artefacts: <build>/artifacts/pdf.
inline std::filesystem::path cartella_artefatti() {
  const char* b = std::getenv("QRV_BUILD_DIR");
  std::filesystem::path base = b ? std::filesystem::path(b) : std::filesystem::temp_directory_path();
  auto p = base / "artifacts" / "pdf";
  std::filesystem::create_directories(p);
  return p;
}

inline std::filesystem::path file_scrivi(const std::string& nome, const std::string& byte) {
  auto p = cartella_artefatti() / nome;
  std::ofstream o(p, std::ios::binary);
  o.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  return p;
}

// One word of a page as pdftotext -bbox reads it: its page (from 0), its box in points from the top-left
// corner, its text.
struct ParolaLetta {
  std::size_t pagina = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string testo;
};

struct PagineLette {
  std::vector<std::pair<double, double>> pagine;  // width, height in points
  std::vector<ParolaLetta> parole;
};

// Every word of a PDF file with its box and page, read with pdftotext -bbox.
inline PagineLette parole_leggi(const std::filesystem::path& file) {
  PagineLette l;
  auto t = esegui("pdftotext", {"-bbox", "-enc", "UTF-8", file.string(), "-"});
  EXPECT_EQ(t.codice, 0) << file;
  auto attributo = [](const std::string& riga, const std::string& nome) {
    std::size_t p = riga.find(nome + "=\"");
    if (p == std::string::npos) return 0.0;
    p += nome.size() + 2;
    return std::stod(riga.substr(p, riga.find('"', p) - p));
  };
  auto sciogli = [](std::string s) {
    const std::pair<std::string, std::string> e[6] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [da, a] : e) {
      for (std::size_t p = s.find(da); p != std::string::npos; p = s.find(da, p + 1)) s.replace(p, da.size(), a);
    }
    return s;
  };
  std::size_t da = 0;
  while (da < t.testo.size()) {
    std::size_t fine = t.testo.find('\n', da);
    if (fine == std::string::npos) fine = t.testo.size();
    const std::string riga = t.testo.substr(da, fine - da);
    da = fine + 1;
    if (riga.find("<page ") != std::string::npos) {
      l.pagine.emplace_back(attributo(riga, "width"), attributo(riga, "height"));
    } else if (riga.find("<word ") != std::string::npos && !l.pagine.empty()) {
      ParolaLetta p;
      p.pagina = l.pagine.size() - 1;
      p.x0 = attributo(riga, "xMin");
      p.y0 = attributo(riga, "yMin");
      p.x1 = attributo(riga, "xMax");
      p.y1 = attributo(riga, "yMax");
      std::size_t a = riga.find('>') + 1;
      p.testo = sciogli(riga.substr(a, riga.find("</word>") - a));
      l.parole.push_back(std::move(p));
    }
  }
  return l;
}

// The words that lie below the content area of their page (18 mm above the bottom edge) and are not the
// footer's own (below its rule, 13 mm above the edge, and among `piede`), as "word (page n)".
inline std::vector<std::string> parole_sotto_il_margine(const PagineLette& l, const std::vector<std::string>& piede) {
  constexpr double kPt = 72.0 / 25.4;
  std::vector<std::string> out;
  for (const auto& p : l.parole) {
    const double H = l.pagine[p.pagina].second;
    bool del_piede = p.y0 >= H - 13 * kPt - 1;
    if (del_piede) {
      del_piede = !p.testo.empty() && p.testo.find_first_not_of("0123456789") == std::string::npos;
      for (const auto& w : piede) del_piede = del_piede || p.testo == w;
    }
    if (!del_piede && p.y1 > H - 18 * kPt + 0.5) {
      out.push_back(p.testo + " (page " + std::to_string(p.pagina + 1) + ")");
    }
  }
  return out;
}

// The words that do not lie across their page within the side margins (15 mm), as "word (page n)": a word
// drawn past the page's edge is not read at all, so the caller also checks that the words it expects are
// there.
inline std::vector<std::string> parole_fuori_dai_lati(const PagineLette& l) {
  constexpr double kPt = 72.0 / 25.4;
  std::vector<std::string> out;
  for (const auto& p : l.parole) {
    const double W = l.pagine[p.pagina].first;
    if (p.x0 < 15 * kPt - 0.5 || p.x1 > W - 15 * kPt + 0.5) {
      out.push_back(p.testo + " (page " + std::to_string(p.pagina + 1) + ")");
    }
  }
  return out;
}

}  // namespace qrv::pdf::prova
