// The resources built into the library: the four Liberation Sans faces (index bold + 2 x italic:
// Regular, Bold, Italic, Bold Italic) and the Coated FOGRA39 output profile. The bytes live for the
// whole process and are read-only.
#pragma once

#include <span>

namespace qrv::pdf {

// The whole TrueType file of face 0..3; empty for any other index.
std::span<const unsigned char> faccia_incorporata(int indice);
// The ICC profile (CMYK output class) declared as the document's output intent.
std::span<const unsigned char> profilo_fogra39();

}  // namespace qrv::pdf
