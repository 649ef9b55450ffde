#pragma once

// Base64 text decoded piece by piece as it is read, with the rules OpenSSL's
// EVP_DecodeUpdate applies: blanks and line breaks anywhere, at most two
// '=' closing the text, nothing after them; and lines of PEM armour
// ("-----BEGIN CMS-----") left out. Table-driven four characters at a time,
// since a decrypted file of some GiB spends most of its reading here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace certservice::cms {

class Base64Stream {
public:
    // Appends what text decodes to to out. Throws CertServiceError (Input,
    // notBase64) at a character that is no Base64.
    void Decode(QByteArrayView text, QByteArray& out, const QString& notBase64);
    // At the end of the text: throws CertServiceError (Damaged, damaged)
    // when the last group of four is cut short.
    void Finish(const QString& damaged) const;

private:
    std::uint32_t group_ = 0;  // the sextets of the group begun, high first
    int count_ = 0;            // how many; a '=' counts as one
    int padding_ = 0;          // the '=' seen
    bool lineStart_ = true;
    bool armour_ = false;      // within a line that starts with '-'
};

}  // namespace certservice::cms
