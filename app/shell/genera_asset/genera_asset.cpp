// qrv-asset-gen: turns a built front-end folder into the program's embedded asset table.
//
//   qrv-asset-gen <dist folder> <out.cpp> <out.bin> <function name>
//
// Every regular file of the folder becomes one entry, its path below the folder with a leading "/",
// compressed as one Brotli stream (checked by decompressing it again). The streams go into <out.bin>,
// which <out.cpp> embeds with .incbin and indexes, sorted by path, in a function returning the
// AssetIncorporati. The digests of the script files are computed here too. When the folder's contents are
// the same as at the last run (a digest kept in <out.cpp>), nothing is rewritten, so an unchanged front
// end costs no recompression and no recompilation.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/asset.h"
#include "qrv-base/cripto.h"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string percorso;  // "/assets/x.js"
  std::string contenuto;
  std::string compresso;
};

bool leggi(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

bool scrivi_atomico(const fs::path& p, const std::string& dati) {
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(dati.data(), static_cast<std::streamsize>(dati.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

std::string base64(const qrv::Sha256& h) {
  unsigned char out[64];
  int n = EVP_EncodeBlock(out, h.data(), static_cast<int>(h.size()));
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

bool estensione_script(const std::string& p) {
  auto fine = [&](std::string_view e) { return p.size() >= e.size() && p.compare(p.size() - e.size(), e.size(), e) == 0; };
  return fine(".js") || fine(".mjs");
}

bool comprimi(File& f) {
  std::size_t massimo = BrotliEncoderMaxCompressedSize(f.contenuto.size());
  if (massimo == 0) massimo = f.contenuto.size() + 1024;
  f.compresso.resize(massimo);
  std::size_t n = massimo;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, f.contenuto.size(),
                             reinterpret_cast<const uint8_t*>(f.contenuto.data()), &n,
                             reinterpret_cast<uint8_t*>(f.compresso.data())))
    return false;
  f.compresso.resize(n);
  auto verifica = qrv::app::brotli_decomprimi(reinterpret_cast<const unsigned char*>(f.compresso.data()), n);
  return verifica && *verifica == f.contenuto;
}

// A C++ string literal for a path (paths come from file names; escape everything unusual).
std::string letterale(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: qrv-asset-gen <dist folder> <out.cpp> <out.bin> <function name>\n";
    return 2;
  }
  const fs::path cartella = argv[1], out_cpp = argv[2], out_bin = argv[3];
  const std::string funzione = argv[4];

  std::vector<File> file;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(cartella, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    File f;
    f.percorso = "/" + fs::relative(it->path(), cartella).generic_string();
    if (!leggi(it->path(), f.contenuto)) {
      std::cerr << "qrv-asset-gen: cannot read " << it->path() << "\n";
      return 1;
    }
    file.push_back(std::move(f));
  }
  if (ec) {
    std::cerr << "qrv-asset-gen: cannot list " << cartella << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(file.begin(), file.end(), [](const File& a, const File& b) { return a.percorso < b.percorso; });
  if (std::none_of(file.begin(), file.end(), [](const File& f) { return f.percorso == "/index.html"; })) {
    std::cerr << "qrv-asset-gen: " << cartella << " has no index.html\n";
    return 1;
  }

  // Digest of the inputs (and of the function name and blob path, which the output spells out).
  qrv::Sha256Flusso h;
  auto aggiungi = [&](const std::string& s) {
    std::uint64_t n = s.size();
    h.aggiungi(&n, sizeof n);
    h.aggiungi(s.data(), s.size());
  };
  aggiungi(funzione);
  aggiungi(out_bin.string());
  for (const auto& f : file) {
    aggiungi(f.percorso);
    aggiungi(f.contenuto);
  }
  const std::string impronta = "// inputs: " + qrv::esadecimale(h.fine()) + "\n";
  {
    std::string precedente;
    if (fs::exists(out_bin) && leggi(out_cpp, precedente) && precedente.find(impronta) != std::string::npos)
      return 0;
  }

  std::atomic<std::size_t> prossimo{0};
  std::atomic<bool> fallito{false};
  unsigned n_thread = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  std::vector<std::thread> lavoratori;
  for (unsigned t = 0; t < n_thread; ++t)
    lavoratori.emplace_back([&] {
      for (std::size_t i; (i = prossimo++) < file.size();)
        if (!comprimi(file[i])) fallito = true;
    });
  for (auto& t : lavoratori) t.join();
  if (fallito) {
    std::cerr << "qrv-asset-gen: Brotli compression failed\n";
    return 1;
  }

  std::string blob;
  std::vector<std::string> digest;
  std::ostringstream voci;
  for (const auto& f : file) {
    voci << "    {" << letterale(f.percorso) << ", " << blob.size() << "u, " << f.compresso.size() << "u},\n";
    blob += f.compresso;
    if (estensione_script(f.percorso)) digest.push_back("'sha256-" + base64(qrv::sha256(f.contenuto)) + "'");
  }
  std::sort(digest.begin(), digest.end());
  if (blob.empty()) blob.push_back('\0');  // .incbin of an empty file still needs a symbol to point at

  const std::string simbolo = "qrv_asset_blob_" + funzione;
  // The blob's path goes into an assembler string inside a C++ string: refuse what would need escaping.
  const std::string percorso_blob = fs::absolute(out_bin).string();
  if (percorso_blob.find_first_of("\"\\\n") != std::string::npos) {
    std::cerr << "qrv-asset-gen: unusable output path " << percorso_blob << "\n";
    return 1;
  }
  std::ostringstream cpp;
  cpp << "// Embedded front-end assets, generated by qrv-asset-gen from " << cartella.generic_string()
      << ": do not edit.\n"
      << impronta << "#include \"app/shell/asset.h\"\n\n"
      << "__asm__(\".pushsection .rodata\\n.balign 16\\n.globl " << simbolo << "\\n" << simbolo
      << ":\\n.incbin \\\"" << percorso_blob << "\\\"\\n.popsection\\n\");\n"
      << "extern \"C\" const unsigned char " << simbolo << "[];\n\n"
      << "namespace qrv::app {\nnamespace {\nconstexpr VoceAsset voci[] = {\n"
      << voci.str() << "};\nconstexpr std::string_view digest[] = {\n";
  for (const auto& d : digest) cpp << "    " << letterale(d) << ",\n";
  if (digest.empty()) cpp << "    \"\",\n";
  cpp << "};\n}  // namespace\n\nconst AssetIncorporati& " << funzione << "() {\n"
      << "  static const AssetIncorporati tabella{voci, " << simbolo << ", std::span(digest, "
      << (digest.empty() ? 0 : digest.size()) << ")};\n  return tabella;\n}\n\n}  // namespace qrv::app\n";

  if (!scrivi_atomico(out_bin, blob) || !scrivi_atomico(out_cpp, cpp.str())) {
    std::cerr << "qrv-asset-gen: cannot write " << out_cpp << " or " << out_bin << "\n";
    return 1;
  }
  std::cerr << "qrv-asset-gen: " << file.size() << " files, " << blob.size() << " bytes stored\n";
  return 0;
}
