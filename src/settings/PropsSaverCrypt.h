// The value cipher of items marked Encrypted. Values are written sealed with
// AES-256-GCM under a random key kept in a file of its own (never in the
// store); values in the older permuted form are still read.
#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// The fixed byte permutation and its inverse, in place; the length stays.
void EncryptValue(QByteArray& bytes);
void DecryptValue(QByteArray& bytes);
// The permutation's table (for checks).
const unsigned char* CipherPermutation();

// "{AES1}" + base64(nonce, ciphertext, tag) of the text's UTF-8. Throws when
// there is no key and none can be made: nothing is written in the clear.
QString EncryptText(const QString& text);
// A sealed value is opened (a value that fails its check throws); a value
// without the marker is read the older way.
QString DecryptText(const QString& text);

// The key file: "settings.key" in the program's config folder, unless set.
QString CipherKeyFile();
void SetCipherKeyFile(const QString& path);

}  // namespace qm
