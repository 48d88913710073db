#include "core/db/SqlCipherKey.h"

// The one-block SHA-1 transform over precomputed HMAC pad states is what
// makes the iterations cheap; OpenSSL 3 keeps it, marked deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace core::db {

namespace {

// What the library (version 3 file format) uses by default: 64,000
// iterations of PBKDF2-HMAC-SHA1 for a 256-bit AES key, from the salt at
// the start of the file. A file written otherwise fails the first
// read with this key, and is then opened with the passphrase.
constexpr int kKdfIterations = 64000;
constexpr int kKeyBytes = 32;

constexpr int kDigestBytes = SHA_DIGEST_LENGTH;
constexpr int kBlockBytes = SHA_CBLOCK;
using Digest = std::array<unsigned char, kDigestBytes>;

void putBigEndian(uint32_t value, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void putState(const SHA_CTX& state, unsigned char* out)
{
    putBigEndian(state.h0, out);
    putBigEndian(state.h1, out + 4);
    putBigEndian(state.h2, out + 8);
    putBigEndian(state.h3, out + 12);
    putBigEndian(state.h4, out + 16);
}

// HMAC-SHA1 with the key's inner and outer pad blocks already hashed.
class HmacSha1 {
public:
    explicit HmacSha1(QByteArrayView key)
    {
        unsigned char padded[kBlockBytes] = {};
        if (key.size() > kBlockBytes)
            SHA1(reinterpret_cast<const unsigned char*>(key.data()), size_t(key.size()), padded);
        else if (!key.isEmpty())
            std::memcpy(padded, key.data(), size_t(key.size()));
        unsigned char pad[kBlockBytes];
        for (int i = 0; i < kBlockBytes; ++i)
            pad[i] = padded[i] ^ 0x36;
        SHA1_Init(&m_inner);
        SHA1_Update(&m_inner, pad, kBlockBytes);
        for (int i = 0; i < kBlockBytes; ++i)
            pad[i] = padded[i] ^ 0x5c;
        SHA1_Init(&m_outer);
        SHA1_Update(&m_outer, pad, kBlockBytes);
        OPENSSL_cleanse(padded, sizeof padded);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~HmacSha1()
    {
        OPENSSL_cleanse(&m_inner, sizeof m_inner);
        OPENSSL_cleanse(&m_outer, sizeof m_outer);
    }
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    // HMAC of `salt` followed by the block's number: the first iteration.
    Digest first(QByteArrayView salt, uint32_t blockNumber) const
    {
        unsigned char number[4];
        putBigEndian(blockNumber, number);
        Digest inner;
        SHA_CTX context = m_inner;
        SHA1_Update(&context, salt.data(), size_t(salt.size()));
        SHA1_Update(&context, number, sizeof number);
        SHA1_Final(inner.data(), &context);
        Digest out;
        context = m_outer;
        SHA1_Update(&context, inner.data(), inner.size());
        SHA1_Final(out.data(), &context);
        OPENSSL_cleanse(&context, sizeof context);
        return out;
    }

    // The iterations after the first: each message is one digest, so each
    // hash is one transform of a block padded once, here.
    void iterate(Digest& u, Digest& block, int count) const
    {
        unsigned char message[kBlockBytes] = {};
        message[kDigestBytes] = 0x80;
        // The message length in bits, after the 64-byte pad block.
        constexpr uint32_t bits = (kBlockBytes + kDigestBytes) * 8;
        putBigEndian(bits, message + kBlockBytes - 4);
        SHA_CTX context;
        for (int i = 0; i < count; ++i) {
            std::memcpy(message, u.data(), u.size());
            context = m_inner;
            SHA1_Transform(&context, message);
            putState(context, message);
            context = m_outer;
            SHA1_Transform(&context, message);
            putState(context, u.data());
            for (int j = 0; j < kDigestBytes; ++j)
                block[j] ^= u[j];
        }
        OPENSSL_cleanse(message, sizeof message);
        OPENSSL_cleanse(&context, sizeof context);
    }

private:
    SHA_CTX m_inner;
    SHA_CTX m_outer;
};

} // namespace

QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    const HmacSha1 hmac(password);
    const int blocks = (length + kDigestBytes - 1) / kDigestBytes;
    std::vector<Digest> out(static_cast<size_t>(blocks));
    const auto compute = [&](int index) {
        Digest u = hmac.first(salt, uint32_t(index + 1));
        Digest& block = out[size_t(index)];
        block = u;
        hmac.iterate(u, block, iterations - 1);
        OPENSSL_cleanse(u.data(), u.size());
    };
    // Block 1 on this thread, the others alongside; a thread that cannot
    // start leaves its block to this one.
    std::vector<std::thread> helpers;
    std::vector<int> left;
    for (int index = 1; index < blocks; ++index) {
        try {
            helpers.emplace_back(compute, index);
        } catch (const std::system_error&) {
            left.push_back(index);
        }
    }
    compute(0);
    for (const int index : left)
        compute(index);
    for (std::thread& helper : helpers)
        helper.join();

    QByteArray key(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        key[i] = char(out[size_t(i / kDigestBytes)][size_t(i % kDigestBytes)]);
    OPENSSL_cleanse(out.data(), out.size() * sizeof(Digest));
    return key;
}

QByteArray sqlCipherRawKey(QByteArrayView passphrase, QByteArrayView salt)
{
    if (salt.size() != kSqlCipherSaltBytes || passphrase.isEmpty())
        return {};
    // The library reads any passphrase of this shape as a raw key itself.
    if (passphrase.size() >= 2 && (passphrase[0] == 'x' || passphrase[0] == 'X') && passphrase[1] == '\'')
        return {};
    QByteArray key = pbkdf2HmacSha1(passphrase, salt, kKdfIterations, kKeyBytes);
    QByteArray hex = key.toHex();
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    // Built in place, so that no copy of the key is left behind unwiped.
    QByteArray text;
    text.reserve(hex.size() + 3);
    text.append("x'").append(hex).append('\'');
    OPENSSL_cleanse(hex.data(), size_t(hex.size()));
    return text;
}

} // namespace core::db
