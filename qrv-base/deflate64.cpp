// Deflate64 inflater: canonical Huffman decoding with a 10-bit lookup table and a bit-by-bit fallback for
// longer codes, a 64 KiB window and the Deflate64 length and distance tables. The structure follows the
// well-known reference decoder of the Deflate format (count/symbol tables, strict code checks); only the
// tables and the window size differ for Deflate64.
#include "qrv-base/deflate64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qrv {
namespace {

constexpr int BIT_MASSIMI = 15;
constexpr int CODICI_LUNGHEZZA = 286;  // literal/length symbols that a dynamic block may describe
constexpr int CODICI_DISTANZA = 32;    // Deflate64 uses all 32 distance codes
constexpr int CODICI_FISSI = 288;      // the fixed literal/length code describes 288 symbols
constexpr int BIT_RAPIDI = 10;
constexpr std::uint32_t FINESTRA = 65536;

// Lengths of symbols 257..285; symbol 285 is base 3 with 16 extra bits in Deflate64.
constexpr std::array<std::uint16_t, 29> BASE_LUNGHEZZA = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                          15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                          67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> EXTRA_LUNGHEZZA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, 32> BASE_DISTANZA = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> EXTRA_DISTANZA = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,  4,
                                                         4, 5, 5,  6,  6,  7,  7,  8,  8,  9,  9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which the code lengths of the code-length code are stored.
constexpr std::array<std::uint8_t, 19> ORDINE_LUNGHEZZE = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Huffman {
  std::array<std::uint16_t, BIT_MASSIMI + 1> conteggio{};
  std::array<std::uint16_t, CODICI_FISSI> simbolo{};
  // Indexed by the next BIT_RAPIDI input bits: (length << 9) | symbol, or 0 for a longer code.
  std::array<std::uint16_t, 1u << BIT_RAPIDI> rapido{};
};

// Builds the tables from code lengths. Returns 0 for a complete code, a positive number for an incomplete
// one and a negative number for an over-subscribed one.
int costruisci(Huffman& h, const std::uint8_t* lunghezze, int n) {
  h.conteggio.fill(0);
  h.rapido.fill(0);
  for (int s = 0; s < n; ++s) h.conteggio[lunghezze[s]]++;
  if (h.conteggio[0] == n) return 0;  // no codes: complete, though any use of it fails

  int libero = 1;
  for (int l = 1; l <= BIT_MASSIMI; ++l) {
    libero <<= 1;
    libero -= h.conteggio[l];
    if (libero < 0) return libero;
  }

  std::array<std::uint16_t, BIT_MASSIMI + 1> inizio{};
  for (int l = 1; l < BIT_MASSIMI; ++l) inizio[l + 1] = inizio[l] + h.conteggio[l];
  for (int s = 0; s < n; ++s) {
    if (lunghezze[s] != 0) h.simbolo[inizio[lunghezze[s]]++] = static_cast<std::uint16_t>(s);
  }

  // Lookup table for codes of up to BIT_RAPIDI bits; the stream stores codes most significant bit first,
  // so the table is indexed by the bit-reversed code.
  unsigned codice = 0;
  int indice = 0;
  for (int l = 1; l <= BIT_RAPIDI; ++l) {
    for (int k = 0; k < h.conteggio[l]; ++k, ++indice, ++codice) {
      unsigned inverso = 0;
      for (int b = 0; b < l; ++b) inverso |= ((codice >> b) & 1u) << (l - 1 - b);
      auto voce = static_cast<std::uint16_t>((l << 9) | h.simbolo[indice]);
      for (unsigned i = inverso; i < (1u << BIT_RAPIDI); i += 1u << l) h.rapido[i] = voce;
    }
    codice <<= 1;
  }
  return libero;
}

struct Arresto {
  StatoInflate64 stato;
  const char* messaggio;
};

class Decodificatore {
 public:
  Decodificatore(const IngressoInflate64& ingresso, const UscitaInflate64& uscita)
      : ingresso_(ingresso), uscita_(uscita), entrata_(1 << 16), finestra_(FINESTRA) {}

  void esegui() {
    bool ultimo = false;
    while (!ultimo) {
      ultimo = bit(1) != 0;
      switch (bit(2)) {
        case 0: blocco_memorizzato(); break;
        case 1: blocco_fisso(); break;
        case 2: blocco_dinamico(); break;
        default: throw Arresto{StatoInflate64::dati_invalidi, "invalid block type"};
      }
    }
    svuota();
  }

 private:
  bool ricarica() {
    if (fine_) return false;
    std::ptrdiff_t n = ingresso_(entrata_.data(), entrata_.size());
    if (n < 0) throw Arresto{StatoInflate64::errore_ingresso, ""};
    if (n == 0) {
      fine_ = true;
      return false;
    }
    pos_ = 0;
    disponibili_ = static_cast<std::size_t>(n);
    return true;
  }

  // Tops the bit buffer up to at least `n` bits when the input allows; false when it ran out.
  bool riempi(int n) {
    while (nbit_ < n) {
      if (pos_ == disponibili_ && !ricarica()) return false;
      buffer_ |= static_cast<std::uint64_t>(entrata_[pos_++]) << nbit_;
      nbit_ += 8;
    }
    return true;
  }

  std::uint32_t bit(int n) {
    if (n == 0) return 0;
    if (!riempi(n)) throw Arresto{StatoInflate64::input_finito, ""};
    auto v = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    buffer_ >>= n;
    nbit_ -= n;
    return v;
  }

  int decodifica(const Huffman& h) {
    riempi(BIT_RAPIDI);
    std::uint16_t voce = h.rapido[buffer_ & ((1u << BIT_RAPIDI) - 1)];
    if (voce != 0 && (voce >> 9) <= nbit_) {
      int l = voce >> 9;
      buffer_ >>= l;
      nbit_ -= l;
      return voce & 0x1FF;
    }
    // Longer code (or too few bits left for the table): walk the canonical code one bit at a time.
    int codice = 0, primo = 0, indice = 0;
    for (int l = 1; l <= BIT_MASSIMI; ++l) {
      codice |= static_cast<int>(bit(1));
      int quanti = h.conteggio[l];
      if (codice - quanti < primo) return h.simbolo[indice + (codice - primo)];
      indice += quanti;
      primo += quanti;
      primo <<= 1;
      codice <<= 1;
    }
    throw Arresto{StatoInflate64::dati_invalidi, "invalid Huffman code"};
  }

  void emetti(std::uint8_t b) {
    finestra_[totale_ & (FINESTRA - 1)] = b;
    ++totale_;
    uscita_buf_[nuscita_++] = b;
    if (nuscita_ == uscita_buf_.size()) svuota();
  }

  void svuota() {
    if (nuscita_ == 0) return;
    std::size_t n = nuscita_;
    nuscita_ = 0;
    if (!uscita_(uscita_buf_.data(), n)) throw Arresto{StatoInflate64::fermato, ""};
  }

  void blocco_memorizzato() {
    buffer_ >>= nbit_ % 8;  // stored blocks start on a byte boundary
    nbit_ -= nbit_ % 8;
    std::uint32_t lunghezza = bit(16);
    std::uint32_t complemento = bit(16);
    if (lunghezza != (~complemento & 0xFFFFu)) {
      throw Arresto{StatoInflate64::dati_invalidi, "stored block length does not match its complement"};
    }
    while (lunghezza > 0 && nbit_ >= 8) {
      emetti(static_cast<std::uint8_t>(bit(8)));
      --lunghezza;
    }
    while (lunghezza > 0) {
      if (pos_ == disponibili_ && !ricarica()) throw Arresto{StatoInflate64::input_finito, ""};
      emetti(entrata_[pos_++]);
      --lunghezza;
    }
  }

  void blocco_fisso() {
    if (!fissi_pronti_) {
      std::array<std::uint8_t, CODICI_FISSI> l{};
      for (int s = 0; s < 144; ++s) l[s] = 8;
      for (int s = 144; s < 256; ++s) l[s] = 9;
      for (int s = 256; s < 280; ++s) l[s] = 7;
      for (int s = 280; s < CODICI_FISSI; ++s) l[s] = 8;
      costruisci(fisso_lunghezze_, l.data(), CODICI_FISSI);
      std::array<std::uint8_t, CODICI_DISTANZA> d{};
      d.fill(5);
      costruisci(fisso_distanze_, d.data(), CODICI_DISTANZA);
      fissi_pronti_ = true;
    }
    simboli(fisso_lunghezze_, fisso_distanze_);
  }

  void blocco_dinamico() {
    int nlun = static_cast<int>(bit(5)) + 257;
    int ndist = static_cast<int>(bit(5)) + 1;
    int ncod = static_cast<int>(bit(4)) + 4;
    if (nlun > CODICI_LUNGHEZZA) throw Arresto{StatoInflate64::dati_invalidi, "too many length codes"};

    std::array<std::uint8_t, CODICI_LUNGHEZZA + CODICI_DISTANZA> lunghezze{};
    for (int i = 0; i < ncod; ++i) lunghezze[ORDINE_LUNGHEZZE[i]] = static_cast<std::uint8_t>(bit(3));
    Huffman codici;
    if (costruisci(codici, lunghezze.data(), 19) != 0) {
      throw Arresto{StatoInflate64::dati_invalidi, "incomplete code-length code"};
    }

    lunghezze.fill(0);
    int i = 0;
    while (i < nlun + ndist) {
      int s = decodifica(codici);
      if (s < 16) {
        lunghezze[i++] = static_cast<std::uint8_t>(s);
        continue;
      }
      std::uint8_t valore = 0;
      int ripeti;
      if (s == 16) {
        if (i == 0) throw Arresto{StatoInflate64::dati_invalidi, "repeat with no previous length"};
        valore = lunghezze[i - 1];
        ripeti = 3 + static_cast<int>(bit(2));
      } else if (s == 17) {
        ripeti = 3 + static_cast<int>(bit(3));
      } else {
        ripeti = 11 + static_cast<int>(bit(7));
      }
      if (i + ripeti > nlun + ndist) throw Arresto{StatoInflate64::dati_invalidi, "too many code lengths"};
      while (ripeti-- > 0) lunghezze[i++] = valore;
    }
    if (lunghezze[256] == 0) throw Arresto{StatoInflate64::dati_invalidi, "no end-of-block code"};

    // An incomplete code is allowed only when its codes are all one bit long (a single code).
    Huffman lun, dist;
    int r = costruisci(lun, lunghezze.data(), nlun);
    if (r < 0 || (r > 0 && nlun != lun.conteggio[0] + lun.conteggio[1])) {
      throw Arresto{StatoInflate64::dati_invalidi, "invalid literal/length code"};
    }
    r = costruisci(dist, lunghezze.data() + nlun, ndist);
    if (r < 0 || (r > 0 && ndist != dist.conteggio[0] + dist.conteggio[1])) {
      throw Arresto{StatoInflate64::dati_invalidi, "invalid distance code"};
    }
    simboli(lun, dist);
  }

  void simboli(const Huffman& lun, const Huffman& dist) {
    for (;;) {
      int s = decodifica(lun);
      if (s < 256) {
        emetti(static_cast<std::uint8_t>(s));
        continue;
      }
      if (s == 256) return;
      s -= 257;
      if (s >= static_cast<int>(BASE_LUNGHEZZA.size())) {
        throw Arresto{StatoInflate64::dati_invalidi, "invalid length symbol"};
      }
      std::uint32_t lunghezza = BASE_LUNGHEZZA[s] + bit(EXTRA_LUNGHEZZA[s]);
      int d = decodifica(dist);
      if (d >= CODICI_DISTANZA) throw Arresto{StatoInflate64::dati_invalidi, "invalid distance symbol"};
      std::uint32_t distanza = BASE_DISTANZA[d] + bit(EXTRA_DISTANZA[d]);
      if (distanza > totale_ || distanza > FINESTRA) {
        throw Arresto{StatoInflate64::dati_invalidi, "distance too far back"};
      }
      while (lunghezza-- > 0) emetti(finestra_[(totale_ - distanza) & (FINESTRA - 1)]);
    }
  }

  const IngressoInflate64& ingresso_;
  const UscitaInflate64& uscita_;
  std::vector<std::uint8_t> entrata_;
  std::size_t pos_ = 0, disponibili_ = 0;
  bool fine_ = false;
  std::uint64_t buffer_ = 0;
  int nbit_ = 0;
  std::vector<std::uint8_t> finestra_;
  std::uint64_t totale_ = 0;
  std::array<std::uint8_t, 32768> uscita_buf_{};
  std::size_t nuscita_ = 0;
  bool fissi_pronti_ = false;
  Huffman fisso_lunghezze_, fisso_distanze_;
};

}  // namespace

RisultatoInflate64 deflate64_decomprimi(const IngressoInflate64& ingresso, const UscitaInflate64& uscita) {
  // The decoder unwinds with Arresto from deep inside its loops; the exception never leaves this function.
  auto dec = std::make_unique<Decodificatore>(ingresso, uscita);
  try {
    dec->esegui();
  } catch (const Arresto& a) {
    return {a.stato, a.messaggio};
  }
  return {StatoInflate64::completato, ""};
}

}  // namespace qrv
