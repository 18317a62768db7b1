/*
 * Hashes and checks account passwords with PBKDF2-HMAC-SHA256 over the upper-cased password, so
 * letter case never matters. hashPassword draws a fresh 16-byte random salt and raises iterations
 * below 1 to 1. verifyPassword derives again with the stored salt and rounds and compares the
 * results. Library failures raise ORA-00600.
 */
#include "engine/server/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "engine/OraError.h"

namespace qm::engine::server {

namespace {

constexpr int kHashBytes = 32;

std::string foldCase(std::string s) {
  for (char& c : s) {
    // Only ASCII letters fold; other bytes pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::vector<unsigned char> derive(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations) {
  std::vector<unsigned char> out(kHashBytes);
  std::string p = foldCase(password);
  if (PKCS5_PBKDF2_HMAC(p.data(), static_cast<int>(p.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), kHashBytes, out.data()) != 1) {
    throw OraError(600, "internal error code, arguments: [pbkdf2]");
  }
  return out;
}

}  // namespace

PasswordHash hashPassword(const std::string& password, int iterations) {
  PasswordHash h;
  h.salt.resize(16);
  if (RAND_bytes(h.salt.data(), static_cast<int>(h.salt.size())) != 1) {
    throw OraError(600, "internal error code, arguments: [random]");
  }
  h.iterations = iterations > 0 ? iterations : 1;
  h.hash = derive(password, h.salt, h.iterations);
  return h;
}

bool verifyPassword(const std::string& password, const PasswordHash& stored) {
  // A malformed record is refused before any work, and memcmp never reads past a short stored
  // hash.
  if (stored.hash.size() != kHashBytes || stored.iterations <= 0) return false;
  std::vector<unsigned char> h = derive(password, stored.salt, stored.iterations);
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(h.data(), stored.hash.data(), kHashBytes) == 0;
}

}  // namespace qm::engine::server
