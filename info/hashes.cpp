/*
 * Runs one stream of bytes through MD5, SHA-1 and CRC32 side by side. The constructor opens both
 * OpenSSL states, add() feeds all three sums in stream order, and finish() writes them out. One
 * flag, ok_, carries a failure from any OpenSSL step through to the result of finish().
 */
#include "info/hashes.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace {

EVP_MD_CTX* start(const EVP_MD* md)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

int update(void* ctx, const std::uint8_t* bytes, std::size_t n)
{
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), bytes, n) == 1;
}

int finish_digest(void* ctx, std::uint8_t* out, unsigned expected)
{
    unsigned len = 0;
    return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx), out, &len) == 1 && len == expected;
}

}  // namespace

HashRun::HashRun()
    : md5_(start(EVP_md5())), sha1_(start(EVP_sha1())), crc_(std::uint32_t(crc32(0L, Z_NULL, 0))),
      size_(0), ok_(md5_ && sha1_)
{
}

HashRun::~HashRun()
{
    // OpenSSL accepts null here, so a run whose set-up half failed is released as well.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(md5_));
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(sha1_));
}

void HashRun::add(const std::uint8_t* bytes, std::size_t n)
{
    if (!ok_ || n == 0)
        return;
    size_ += n;
    // zlib takes at most a uInt at a time; pages are far smaller, but a
    // caller may hand over more.
    const std::uint8_t* p = bytes;
    // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, each continuing from the last crc_.
    for (std::size_t left = n; left > 0;) {
        uInt k = left > 0x40000000u ? 0x40000000u : uInt(left);
        crc_ = std::uint32_t(crc32(crc_, p, k));
        p += k;
        left -= k;
    }
    ok_ = update(md5_, bytes, n) && update(sha1_, bytes, n);
}

int HashRun::finish(Digests* out)
{
    out->size = size_;
    out->crc32 = crc_;
    // size and crc32 are written even on failure, so the result must be checked first.
    ok_ = ok_ && finish_digest(md5_, out->md5, sizeof out->md5) &&
          finish_digest(sha1_, out->sha1, sizeof out->sha1);
    return ok_;
}

void hex_text(const std::uint8_t* bytes, std::size_t n, char* text)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[2 * n] = 0;
}
