#pragma once
// The control file is trusted only with a valid Ed25519 signature by the
// key this build was made with.
#include <QByteArray>
#include <QString>

// True when the public key (base64 of the 32 raw key bytes, or of the
// key's DER form as "openssl pkey -pubout -outform DER" writes it) is
// usable.
bool IsUsableUpdateKey(const QString &publicKeyBase64);

// True when signatureBase64 (base64 of 64 bytes, surrounding white space
// allowed) is a valid signature of data under the key.
bool VerifyUpdateSignature(const QString &publicKeyBase64, const QByteArray &data, const QByteArray &signatureBase64);
