// The files that the example project attaches to its records, made with the minimal PDF writer.
#pragma once

#include <string>

namespace qrv::db {

// The loop diagram of SIF001's pressure transmitters, in the build language.
std::string esempio_schema_loop_pdf(bool italiano);

}  // namespace qrv::db
