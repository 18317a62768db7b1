#include "settings/PropsSaverCrypt.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/files/AtomicFile.h"

namespace qm {

namespace {

// A fixed shuffle of the 256 byte values without fixed points.
constexpr std::array<std::uint8_t, 256> kPermutation = {
    92,  174, 90,  33,  76,  154, 101, 35,  39,  100, 143, 74,  104, 89,  188, 5,   171, 248, 244, 13,
    204, 218, 110, 79,  57,  10,  139, 47,  102, 223, 103, 148, 83,  70,  251, 193, 137, 85,  147, 236,
    199, 172, 176, 40,  26,  234, 216, 8,   84,  249, 105, 109, 117, 238, 15,  71,  208, 149, 239, 217,
    142, 22,  182, 247, 167, 145, 111, 241, 51,  82,  187, 122, 246, 209, 108, 36,  73,  192, 162, 133,
    41,  197, 21,  194, 37,  25,  214, 183, 27,  56,  170, 31,  132, 0,   107, 17,  206, 138, 144, 202,
    14,  68,  157, 50,  130, 212, 164, 23,  80,  95,  18,  178, 150, 28,  20,  91,  219, 195, 205, 184,
    93,  42,  200, 69,  49,  1,   185, 213, 67,  242, 240, 4,   231, 124, 175, 126, 254, 46,  3,   54,
    168, 233, 190, 94,  158, 255, 163, 196, 65,  120, 43,  220, 250, 97,  160, 225, 12,  60,  211, 253,
    215, 235, 99,  177, 52,  7,   88,  16,  19,  48,  118, 2,   191, 243, 228, 179, 230, 123, 98,  96,
    201, 121, 62,  61,  207, 135, 115, 114, 129, 165, 237, 198, 81,  153, 86,  53,  116, 119, 173, 159,
    131, 156, 229, 113, 210, 227, 34,  180, 75,  29,  252, 64,  128, 78,  161, 224, 66,  38,  106, 9,
    245, 58,  24,  44,  55,  141, 136, 77,  11,  222, 127, 152, 181, 112, 166, 226, 151, 169, 232, 6,
    72,  186, 32,  87,  189, 45,  59,  203, 146, 63,  155, 30,  125, 134, 140, 221};

constexpr std::array<std::uint8_t, 256> inverted() {
  std::array<std::uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kPermutation[i]] = static_cast<std::uint8_t>(i);
  return inv;
}
constexpr std::array<std::uint8_t, 256> kInverse = inverted();

constexpr char kMarker[] = "{AES1}";
constexpr int kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

QString& keyFileOverride() {
  static QString path;
  return path;
}

std::runtime_error cipherError(const char* what) { return std::runtime_error(what); }

// The key file as it lies: none, or its bytes (up to one more than a key).
struct KeyFile {
  bool exists = false;
  QByteArray bytes;
};

KeyFile readKeyFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Gone counts as none, also when another start is just replacing it.
    if (errno == ENOENT) return {};
    throw cipherError("The settings key cannot be read.");
  }
  QByteArray bytes(kKeyBytes + 1, '\0');
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw cipherError("The settings key cannot be read.");
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  bytes.resize(got);
  return {true, bytes};
}

// A new key, linked into place only while no key file exists: two starts
// that both make one use whichever was linked first. Empty when another
// start's key came first.
QByteArray makeKey(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
    throw cipherError("No settings key could be made.");
  AtomicFile file(path);
  file.setNewFileMode(S_IRUSR | S_IWUSR);
  if (!file.open() || !file.write(key)) throw cipherError("No settings key could be made.");
  if (file.commitNew()) return key;
  if (QFileInfo::exists(path)) return {};
  throw cipherError("No settings key could be made.");
}

// Holds the key's folder locked (flock) while a short key file is replaced.
class FolderLock {
public:
  explicit FolderLock(const QString& folder)
      : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw cipherError("The settings key cannot be read.");
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  int fd_;
};

// Reads the key, making it first when there is none. A key file shorter than
// a key is what a start that died while writing one left behind (the key is
// written whole to a temporary file before it is linked into place, but
// older versions wrote it in place): nothing was ever sealed with it, so it
// is replaced. Only one start at a time replaces it, under the folder's
// lock, so that none removes a key another has just linked and used.
QByteArray cipherKey() {
  const QString path = CipherKeyFile();
  for (int attempt = 0; attempt < 3; ++attempt) {
    KeyFile found = readKeyFile(path);
    if (found.bytes.size() == kKeyBytes) return found.bytes;
    if (found.bytes.size() > kKeyBytes) throw cipherError("The settings key is damaged.");
    if (found.exists) {
      FolderLock lock(QFileInfo(path).absolutePath());
      found = readKeyFile(path);
      if (found.bytes.size() == kKeyBytes) return found.bytes;
      if (found.bytes.size() > kKeyBytes) throw cipherError("The settings key is damaged.");
      if (found.exists && !QFile::remove(path)) throw cipherError("The settings key is damaged.");
      const QByteArray key = makeKey(path);
      if (!key.isEmpty()) return key;
      continue;
    }
    const QByteArray key = makeKey(path);
    if (!key.isEmpty()) return key;
  }
  throw cipherError("The settings key is damaged.");
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

void EncryptValue(QByteArray& bytes) {
  for (char& c : bytes) c = static_cast<char>(kPermutation[static_cast<std::uint8_t>(c)]);
}

void DecryptValue(QByteArray& bytes) {
  for (char& c : bytes) c = static_cast<char>(kInverse[static_cast<std::uint8_t>(c)]);
}

const unsigned char* CipherPermutation() { return kPermutation.data(); }

QString CipherKeyFile() {
  if (!keyFileOverride().isEmpty()) return keyFileOverride();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quillmoor/settings.key");
}

void SetCipherKeyFile(const QString& path) { keyFileOverride() = path; }

QString EncryptText(const QString& text) {
  const QByteArray key = cipherKey();
  const QByteArray plain = text.toUtf8();
  QByteArray nonce(kNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1)
    throw cipherError("The value could not be enciphered.");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  QByteArray out(plain.size() + 16, '\0');
  int len = 0, total = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<int>(plain.size())) != 1)
    throw cipherError("The value could not be enciphered.");
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1)
    throw cipherError("The value could not be enciphered.");
  total += len;
  out.resize(total);
  QByteArray tag(kTagBytes, '\0');
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
    throw cipherError("The value could not be enciphered.");
  return QLatin1String(kMarker) + QString::fromLatin1((nonce + out + tag).toBase64());
}

QString DecryptText(const QString& text) {
  if (!text.startsWith(QLatin1String(kMarker))) {
    // The older form: the permuted bytes of the text, one character each.
    QByteArray bytes = text.toLatin1();
    DecryptValue(bytes);
    return QString::fromUtf8(bytes);
  }
  const auto decoded = QByteArray::fromBase64Encoding(text.mid(int(sizeof kMarker) - 1).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray raw = decoded.decoded;
  if (!decoded || raw.size() < kNonceBytes + kTagBytes) throw cipherError("The enciphered value is damaged.");
  const QByteArray key = cipherKey();
  const QByteArray nonce = raw.left(kNonceBytes);
  const QByteArray body = raw.mid(kNonceBytes, raw.size() - kNonceBytes - kTagBytes);
  QByteArray tag = raw.right(kTagBytes);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  QByteArray out(body.size() + 16, '\0');
  int len = 0, total = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(body.constData()),
                        static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
    throw cipherError("The enciphered value is damaged.");
  total = len;
  if (EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1)
    throw cipherError("The enciphered value is damaged.");
  total += len;
  out.resize(total);
  return QString::fromUtf8(out);
}

}  // namespace qm
