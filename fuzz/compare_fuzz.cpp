// pexaro-info --compare given two images that the input builds: the same
// data in both, then changes to the second. The input:
//   byte 0     bits 0-2 bank 0's page size of A, bits 3-5 bank 1's
//              (fuzz_page_size); bit 6: B's sizes are byte 1's, not A's;
//              bit 7: the data is the pattern alone, not mixed with
//              pseudo-random bytes
//   byte 1     B's page sizes, as byte 0's bits 0-5
//   bytes 2-4  B's length, little-endian, modulo 2 MiB; 0 for its whole length
//   byte 5     the pattern's length (0 for 256)
//   then       the pattern, then changes to B's data of 4 bytes each: an
//              offset (3 bytes, modulo the data's length) and the bits
//              changed there, or, when those are 0, 0xFF from there to the
//              end, as a pulled cartridge leaves
// Whatever the input, the comparison counts exactly the bytes that differ in
// the pages both files hold whole, lists each of them once, and draws at most
// findings_max findings; two dumps with nothing differing are identical.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cart/image.h"
#include "core/console.h"
#include "core/settings.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_cartridge.h"
#include "fuzz/scratch.h"
#include "info/compare.h"
#include "info/compare_report.h"
#include "info/diagnose.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t input_header = 6;
constexpr std::size_t max_length = std::size_t(2) << 20;
constexpr char name_a[] = "a.lnx";
constexpr char name_b[] = "b.lnx";

struct Layout {
    std::uint32_t size[2];
    std::size_t length;  // the file's bytes
};

// The differing bytes of a bank in the pages both files hold whole, counted
// byte by byte from the files themselves.
std::uint64_t differing(const Bytes& a, const Layout& la, const Bytes& b, const Layout& lb, int bank)
{
    const std::uint32_t size = la.size[bank];
    if (size != lb.size[bank] || !size)
        return 0;
    const std::size_t at_a = image_header_size + (bank ? std::size_t(la.size[0]) * 256 : 0);
    const std::size_t at_b = image_header_size + (bank ? std::size_t(lb.size[0]) * 256 : 0);
    std::uint64_t n = 0;
    for (std::size_t p = 0; p < 256; ++p) {
        const std::size_t end = (p + 1) * size;
        if (at_a + end > la.length || at_b + end > lb.length)
            break;
        for (std::size_t o = p * size; o < end; ++o)
            n += a[at_a + o] != b[at_b + o];
    }
    return n;
}

std::uint64_t listed;

void count_listed(void*, int, int, int, std::uint8_t, std::uint8_t)
{
    ++listed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    enter_scratch_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < input_header + 1)
        return -1;
    const std::size_t pattern_length = data[5] ? data[5] : 256;
    if (size < input_header + pattern_length)
        return -1;
    const std::uint8_t* pattern = data + input_header;
    const std::uint8_t b_sizes = data[0] & 0x40 ? data[1] : data[0];
    Layout la{{fuzz_page_size(data[0]), fuzz_page_size(data[0] >> 3)}, 0};
    Layout lb{{fuzz_page_size(b_sizes), fuzz_page_size(b_sizes >> 3)}, 0};

    // One data for both, as long as the longer layout needs.
    const std::size_t data_a = 256 * std::size_t(la.size[0] + la.size[1]);
    const std::size_t data_b = 256 * std::size_t(lb.size[0] + lb.size[1]);
    const std::size_t n = data_a > data_b ? data_a : data_b;
    static const Bytes mix = random_bytes(2 * 256 * 4096, 9);
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(pattern[i % pattern_length] ^ (data[0] & 0x80 ? 0 : mix[i]));

    Bytes a = image_bytes(std::uint16_t(la.size[0]), std::uint16_t(la.size[1]), {}, "", "");
    a.insert(a.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(data_a));
    Bytes changed = bytes;
    for (std::size_t e = input_header + pattern_length; n && e + 4 <= size; e += 4) {
        const std::size_t at = (data[e] | data[e + 1] << 8 | std::size_t(data[e + 2]) << 16) % n;
        if (data[e + 3])
            changed[at] ^= data[e + 3];
        else
            std::fill(changed.begin() + std::ptrdiff_t(at), changed.end(), 0xff);
    }
    Bytes b = image_bytes(std::uint16_t(lb.size[0]), std::uint16_t(lb.size[1]), {}, "", "");
    b.insert(b.end(), changed.begin(), changed.begin() + std::ptrdiff_t(data_b));
    const std::size_t cut = (data[2] | data[3] << 8 | std::size_t(data[4]) << 16) % max_length;
    if (cut && cut < b.size())
        b.resize(cut);
    la.length = a.size();
    lb.length = b.size();
    write_file(name_a, a);
    write_file(name_b, b);

    reset_settings();
    quiet_mode = 1;
    static Comparison c;
    int failed = -1;
    listed = 0;
    const ImageStatus s = compare_images(name_a, name_b, &c, &failed, count_listed, nullptr);
    const bool valid = la.size[0] != 4096 && la.size[1] != 4096 && lb.size[0] != 4096 &&
                       lb.size[1] != 4096 && b.size() >= image_header_size;
    fuzz_check((s == ImageStatus::ok) == valid, "both images are read exactly when both are sound");
    if (s != ImageStatus::ok)
        return 0;
    std::uint64_t total = 0;
    for (int bank = 0; bank < 2; ++bank) {
        const std::uint64_t want = differing(a, la, b, lb, bank);
        fuzz_check(c.bank[bank].differing == want, "each bank counts exactly its differing bytes");
        total += want;
    }
    fuzz_check(listed == total, "every differing byte is listed once");
    Finding f[findings_max];
    const int findings = diagnose(c, f);
    fuzz_check(findings >= 0 && findings <= findings_max, "the findings fit their room");
    const int identical = report_comparison(name_a, name_b, c, f, findings);
    console_flush();
    const bool same = total == 0 && la.size[0] == lb.size[0] && la.size[1] == lb.size[1] &&
                      la.length == lb.length;
    fuzz_check(!same || (findings == 0 && identical), "two equal dumps are identical");
    fuzz_check(!identical || findings == 0, "identical means no finding");
    return 0;
}
