#pragma once
// CRC32, MD5 and SHA-1 of a stream of bytes, the three sums that cartridge
// databases list, computed by zlib and OpenSSL as the bytes go by.
#include <cstddef>
#include <cstdint>

struct Digests {
    std::uint64_t size;  // bytes hashed
    std::uint32_t crc32;
    std::uint8_t md5[16];
    std::uint8_t sha1[20];
};

// One run over a stream: add() the bytes in order, then finish(). Holds the
// library's hash states, freed at the end of the scope.
class HashRun {
public:
    HashRun();
    ~HashRun();
    HashRun(const HashRun&) = delete;
    HashRun& operator=(const HashRun&) = delete;
    void add(const std::uint8_t* bytes, std::size_t n);
    // 1 when every step of the libraries succeeded and *out holds the sums.
    int finish(Digests* out);

private:
    void* md5_;   // EVP_MD_CTX*, kept opaque so that users need no OpenSSL header
    void* sha1_;
    std::uint32_t crc_;
    std::uint64_t size_;
    int ok_;
};

// Lower-case hexadecimal of n bytes into text (room for 2n + 1).
void hex_text(const std::uint8_t* bytes, std::size_t n, char* text);
