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

}  // namespace qrv::pdf::prova
