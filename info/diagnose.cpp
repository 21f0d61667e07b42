#include "info/diagnose.h"

namespace {

// Fewer one-way differences than this in a bit, or one-sided ones in an
// address bit, are as likely to be noise.
constexpr std::uint64_t evidence_min = 16;

Finding finding(FindingKind kind, int bank)
{
    Finding f{};
    f.kind = kind;
    f.bank = bank;
    f.file = -1;
    return f;
}

// A page read wrong as a whole differs in many of its bytes; noise leaves
// one or two in each page it touches.
constexpr int dense_per_page = 4;

std::uint64_t bank_bytes(const BankTally& t)
{
    return std::uint64_t(t.pages_compared) * t.page_size[0];
}

// The bytes compared whose address has the bit set.
std::uint64_t bytes_with_bit(const BankTally& t, int bit)
{
    if (bit < t.counter_bits)
        return bank_bytes(t) / 2;
    int pages = 0;
    for (int p = 0; p < t.pages_compared; ++p)
        pages += p >> (bit - t.counter_bits) & 1;
    return std::uint64_t(pages) * t.page_size[0];
}

// The one file whose bytes, where the others differ, repeat their twins on
// the other side of the address bit: the file that was read with the line stuck.
int mirrored_file(const BankTally& t, int bit, std::uint64_t count)
{
    std::uint64_t m[2] = {0, 0};
    if (bit < t.counter_bits) {
        m[0] = t.mirrored[0][bit];
        m[1] = t.mirrored[1][bit];
    } else {
        int pb = bit - t.counter_bits;
        count = 0;
        for (int p = 0; p < t.pages_compared; ++p) {
            int twin = p ^ 1 << pb;
            if (!t.page_differing[p] || twin >= t.pages_compared)
                continue;
            ++count;
            for (int f = 0; f < 2; ++f)
                m[f] += t.page_crc[f][p] == t.page_crc[f][twin];
        }
    }
    int a = m[0] * 10 >= count * 9, b = m[1] * 10 >= count * 9;
    return a == b ? -1 : a ? 0 : 1;
}

int data_bits(const BankTally& t, int bank, Finding* f, int* mask)
{
    int n = 0;
    const std::uint64_t all = bank_bytes(t);
    for (int bit = 0; bit < 8; ++bit) {
        const int falls = t.fell[bit] >= evidence_min && !t.rose[bit];
        const int rises = t.rose[bit] >= evidence_min && !t.fell[bit];
        if (!falls && !rises)
            continue;
        Finding& x = f[n++];
        x = finding(FindingKind::data_bit, bank);
        x.bit = bit;
        x.count = falls ? t.fell[bit] : t.rose[bit];
        x.of = all;
        // Falling from A to B: B stuck at 0, or A stuck at 1. The file whose
        // bit never changes is the one that was read with the line stuck.
        const std::uint64_t b_ones = t.ones[1][bit], a_ones = t.ones[0][bit];
        if (falls ? b_ones == 0 : b_ones == all)
            x.file = 1;
        else if (falls ? a_ones == all : a_ones == 0)
            x.file = 0;
        x.value = (x.file == 0) == falls ? 1 : 0;
        *mask |= 1 << bit;
    }
    return n;
}

int address_bits(const BankTally& t, int bank, Finding* f)
{
    int n = 0;
    for (int bit = 0; bit < t.counter_bits + page_bits; ++bit) {
        const std::uint64_t set = t.with_address_bit[bit], clear = t.differing - set;
        const std::uint64_t with = bytes_with_bit(t, bit), without = bank_bytes(t) - with;
        // Stuck at 0, the bytes with the bit set read their twins, and nearly
        // all of them differ; a few bad pages on one side of a page bit reach
        // only a small part of that side (a quarter is the bar).
        const int at0 = !clear && set >= evidence_min && set * 4 >= with;
        const int at1 = !set && clear >= evidence_min && clear * 4 >= without;
        if (!at0 && !at1)
            continue;
        Finding& x = f[n++];
        x = finding(FindingKind::address_bit, bank);
        x.bit = bit;
        x.value = at0 ? 0 : 1;
        x.count = at0 ? set : clear;
        x.of = at0 ? with : without;
        x.file = mirrored_file(t, bit, x.count);
    }
    return n;
}

int page_pattern(const BankTally& t, int bank, Finding* f)
{
    Finding& x = f[0];
    x = finding(FindingKind::scattered, bank);
    x.count = t.differing;
    x.of = bank_bytes(t);
    for (int p = 0; p < pages_per_bank; ++p) {
        if (!t.page_differing[p])
            continue;
        if (x.pages < listed_pages_max)
            x.page[x.pages] = p;
        ++x.pages;
    }
    const int start = t.page_size[0] / 16 < 16 ? t.page_size[0] / 16 : 16;
    if (t.differing < first_kept) {
        x.kind = FindingKind::few_bytes;
    } else if (x.pages <= listed_pages_max && x.pages * 4 <= t.pages_compared &&
               t.differing >= std::uint64_t(dense_per_page) * x.pages) {
        x.kind = FindingKind::few_pages;
    } else if (t.last_offset < start) {
        x.kind = FindingKind::page_start;
        x.span = t.last_offset + 1;
    }
    return 1;
}

// One file reads 0xFF from some address to the end of the bank, and every
// difference lies there, most of the bytes there differing: the cartridge
// stopped answering (a pulled cartridge reads 0xFF on every line, which
// would look like eight stuck data lines). A bank of 0x00 throughout where
// the other file has data is the same.
int lost_contact(const BankTally& t, int bank, Finding* f)
{
    const std::uint64_t all = bank_bytes(t);
    const std::uint32_t first = bank_address(t, t.first_page[0], t.first_offset[0]);
    for (int file = 0; file < 2; ++file) {
        const std::uint32_t from[2] = {t.ff_from[file], t.zero_from[file]};
        for (int v = 0; v < 2; ++v) {
            const int run = v == 0 ? first >= from[0] && (all - from[0]) <= t.differing * 4
                                   : from[1] == 0;
            if (!run || t.differing < evidence_min)
                continue;
            f[0] = finding(FindingKind::lost_contact, bank);
            f[0].file = file;
            f[0].value = v == 0 ? 0xff : 0x00;
            f[0].address = from[v];
            f[0].count = t.differing;
            f[0].of = all;
            return 1;
        }
    }
    return 0;
}

int bank_findings(const BankTally& t, int bank, Finding* f)
{
    if (t.page_size[0] != t.page_size[1]) {
        f[0] = finding(FindingKind::page_sizes_differ, bank);
        return 1;
    }
    if (!t.differing)
        return 0;
    if (lost_contact(t, bank, f))
        return 1;
    int mask = 0;
    int n = data_bits(t, bank, f, &mask);
    std::uint64_t explained = 0;
    for (int x = 1; x < 256; ++x)
        if (!(x & ~mask))
            explained += t.by_xor[x];
    if (n && explained == t.differing)
        return n;
    int a = address_bits(t, bank, f + n);
    if (a)
        return n + a;
    return n + page_pattern(t, bank, f + n);
}

}  // namespace

int diagnose(const Comparison& c, Finding* f)
{
    int n = 0;
    for (int file = 0; file < 2; ++file) {
        const ImageStart& s = c.start[file];
        if (s.file_length >= s.image_length)
            continue;
        f[n] = finding(FindingKind::file_short, 0);
        f[n].file = file;
        f[n].count = s.file_length - image_header_size;
        f[n].of = data_length(s);
        ++n;
    }
    const int bank0 = n;
    n += bank_findings(c.bank[0], 0, f + n);
    const int bank1 = n;
    n += bank_findings(c.bank[1], 1, f + n);
    // Contact lost in bank 0 and never back: one finding, to the end of the file.
    if (bank1 == bank0 + 1 && n == bank1 + 1 && f[bank0].kind == FindingKind::lost_contact &&
        f[bank1].kind == FindingKind::lost_contact && f[bank1].file == f[bank0].file &&
        f[bank1].value == f[bank0].value && f[bank1].address == 0) {
        f[bank0].to_file_end = 1;
        --n;
    }
    return n;
}
