// Account passwords: only salted PBKDF2 hashes are ever stored.
#pragma once

#include <string>
#include <vector>

namespace qm::engine::server {

struct PasswordHash {
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
  int iterations = 0;
};

// Passwords compare without regard to case, as this server version's do.
// `iterations`: PBKDF2 rounds (ServerOptions::passwordIterations).
PasswordHash hashPassword(const std::string& password, int iterations);
bool verifyPassword(const std::string& password, const PasswordHash& stored);

}  // namespace qm::engine::server
