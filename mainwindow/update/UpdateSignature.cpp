/*
 * Checks an Ed25519 signature over the control file with OpenSSL. LoadKey accepts the build's
 * public key as base64 of either the 32 raw key bytes or a DER public key of that type.
 * IsUsableUpdateKey only tries to load the key. VerifyUpdateSignature loads it again and checks a
 * base64 signature of 64 bytes over the data in one call.
 */
#include "mainwindow/update/UpdateSignature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct TKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct TContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// The DER form of an Ed25519 public key is a fixed 12-byte prefix and the 32 key bytes.
constexpr int kRawKeyBytes = 32;
constexpr int kSignatureBytes = 64;

TKey LoadKey(const QString &publicKeyBase64)
{
    // AbortOnBase64DecodingErrors gives an empty result for any bad character, which both branches
    // below refuse. trimmed allows surrounding whitespace such as a final newline.
    const QByteArray decoded =
        QByteArray::fromBase64(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.size() == kRawKeyBytes)
        return TKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(decoded.constData()),
                                                size_t(decoded.size())));
    // Any length other than 32 goes to DER parsing, limited to 256 bytes.
    if (decoded.isEmpty() || decoded.size() > 256)
        return nullptr;
    const auto *cursor = reinterpret_cast<const unsigned char *>(decoded.constData());
    TKey key(d2i_PUBKEY(nullptr, &cursor, long(decoded.size())));
    // A valid DER key of any other type is refused.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

} // namespace

bool IsUsableUpdateKey(const QString &publicKeyBase64) { return bool(LoadKey(publicKeyBase64)); }

bool VerifyUpdateSignature(const QString &publicKeyBase64, const QByteArray &data, const QByteArray &signatureBase64)
{
    const TKey key = LoadKey(publicKeyBase64);
    if (!key)
        return false;
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_MD_CTX, TContextFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and the one-shot
    // EVP_DigestVerify below is used.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 means a matching signature; 0 and negative error codes both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}
