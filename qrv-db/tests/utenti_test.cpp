// Tests of password hashing: the PHC form and parameters, fresh salts, exact bytes, and verification that
// takes its parameters from the stored text.
#include <gtest/gtest.h>

#include <argon2.h>

#include "qrv-base/regex.h"
#include "qrv-db/utenti/password.h"

using namespace qrv;

TEST(Password, HashHasThePhcFormAndParameters) {
  auto h = password_hash_crea("qexol");
  ASSERT_TRUE(h);
  // Salt of 16 bytes and hash of 32 bytes in Base64 without padding.
  EXPECT_TRUE(Regex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})").corrisponde_tutto(*h))
      << *h;
  auto h2 = password_hash_crea("qexol");
  ASSERT_TRUE(h2);
  EXPECT_NE(*h, *h2);
  EXPECT_TRUE(password_verifica(*h, "qexol"));
  EXPECT_TRUE(password_verifica(*h2, "qexol"));
}

TEST(Password, VerificationIsExactAndRefusesWhatDoesNotParse) {
  auto h = password_hash_crea(" caf\u00e9 ");
  ASSERT_TRUE(h);
  EXPECT_TRUE(password_verifica(*h, " caf\u00e9 "));
  for (const char* altra : {"caf\u00e9", " CAF\u00c9 ", " cafe\u0301 ", ""}) EXPECT_FALSE(password_verifica(*h, altra));
  EXPECT_FALSE(password_verifica(std::nullopt, ""));
  for (const char* guasto : {"", "qexol", "$argon2id$v=19$m=19456,t=2,p=1$garbage", "$bcrypt$x"}) {
    EXPECT_FALSE(password_verifica(std::string(guasto), "qexol")) << guasto;
  }
}

TEST(Password, OtherParametersStillVerify) {
  // A hash made with other settings (an older default, another variant) verifies from its own text.
  const char sale[] = "0123456789abcdef";
  char codificato[128] = {};
  ASSERT_EQ(argon2i_hash_encoded(3, 4096, 1, "qexol", 5, sale, 16, 32, codificato, sizeof codificato), ARGON2_OK);
  EXPECT_TRUE(password_verifica(std::string(codificato), "qexol"));
  EXPECT_FALSE(password_verifica(std::string(codificato), "qexo1"));
}

TEST(Password, CostBeyondBoundsIsNeverRun) {
  auto h = password_hash_crea("qexol");
  ASSERT_TRUE(h);
  auto coda = h->substr(h->find("$", std::string("$argon2id$v=19$").size()));  // "$<salt>$<hash>"
  // A stored hash asking for 4 GiB of memory or thousands of passes fails at once instead of stalling.
  for (const char* parametri : {"m=4194304,t=2,p=1", "m=19456,t=4000,p=1", "m=19456,t=2,p=255", "m=19456,t=0,p=1"}) {
    EXPECT_FALSE(password_verifica("$argon2id$v=19$" + std::string(parametri) + coda, "qexol")) << parametri;
  }
  EXPECT_TRUE(password_verifica("$argon2id$v=19$m=19456,t=2,p=1" + coda, "qexol"));
}
