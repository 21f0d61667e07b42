#include "dump/dump_read.h"

#include <cstring>

#include "dump/progress.h"

namespace {

struct Pass {
    const ReadPlan& plan;
    std::uint64_t done;
    std::uint64_t total;
    int number;  // 1 for the first read
};

void show_progress(const Pass& pass, int bank)
{
    progress_show(bank, pass.number, pass.plan.passes, pass.done < pass.total ? pass.done : pass.total,
                  pass.total, seconds_since(pass.plan.start));
}

int read_page(Pass& pass, int bank, int page, std::uint16_t size, std::uint8_t* buffer)
{
    if (!read_page_program(pass.plan.cycle, std::uint16_t(bank), std::uint8_t(page), size, buffer))
        return 0;
    pass.done += size;
    show_progress(pass, bank);
    return 1;
}

// A page whose new read differs from what stands: read again until every
// byte settles or the reads run out. What stands is one read, the new one
// another. 1, or 0 when the port failed.
int settle(Pass& pass, DumpRead* read, int bank, int page, std::uint8_t* standing,
           const std::uint8_t* fresh, int passes_so_far)
{
    const std::uint16_t size = read->page_size[bank];
    static std::uint8_t reads[reads_max][page_program_max_count];
    const std::uint8_t* r[reads_max];
    std::memcpy(reads[0], standing, size);
    std::memcpy(reads[1], fresh, size);
    for (int i = 0; i < reads_max; ++i)
        r[i] = reads[i];
    int n = 2;
    int unsettled = settle_page(r, n, size, standing);
    // k: the reads of the page so far, the passes' included.
    for (int k = passes_so_far; unsettled && k < reads_max; ++k) {
        if (pass.plan.verbose)
            tell("bank %d page 0x%02x: %d byte%s not settled after %d reads; reading it again (read %d of "
                 "at most %d)\n",
                 bank, page, unsettled, unsettled == 1 ? "" : "s", k, k + 1, reads_max);
        if (!read_page(pass, bank, page, size, reads[n]))
            return 0;
        ++n;
        unsettled = settle_page(r, n, size, standing);
    }
    read->rereads.push_back(Reread{bank, page, passes_so_far + n - 2});
    for (int o = 0; o < size && unsettled; ++o) {
        const Votes v = count_votes(r, n, std::size_t(o));
        if (!settled(v)) {
            read->unstable.push_back(Unstable{bank, page, o, v});
            --unsettled;
        }
    }
    return 1;
}

// Pass k's read of page p of bank (k 0: the first read, into the image),
// then, from the second pass on, its comparison with what stands. 1, or 0
// when the port failed.
int check_page(Pass& pass, DumpRead* read, int bank, int p, int k, const std::uint8_t* fresh)
{
    const std::uint16_t size = read->page_size[bank];
    std::uint8_t* standing = &read->data[bank][std::size_t(p) * size];
    if (k == 0) {
        std::memcpy(standing, fresh, size);
        return 1;
    }
    return std::memcmp(standing, fresh, size) == 0 || settle(pass, read, bank, p, standing, fresh, k + 1);
}

}  // namespace

int read_with_consensus(const ReadPlan& plan, DumpRead* read)
{
    const std::uint16_t* size = read->page_size;
    Pass pass{plan, 0, std::uint64_t(plan.passes) * cartridge_bytes(size), 1};
    const int pair = plan.pair;
    static std::uint8_t fresh[2][page_program_max_count];
    for (int bank = 0; bank < 2; ++bank)
        read->data[bank].assign(std::size_t(size[bank]) * pages_per_bank, 0);
    for (int k = 0; k < plan.passes; ++k) {
        pass.number = k + 1;
        for (int p = 0; pair && p < pages_per_bank; ++p) {
            if (!read_page_pair_program(std::uint8_t(p), size[0], fresh[0], fresh[1]))
                return 0;
            pass.done += 2 * std::uint64_t(size[0]);
            show_progress(pass, -1);
            for (int bank = 0; bank < 2; ++bank)
                if (!check_page(pass, read, bank, p, k, fresh[bank]))
                    return 0;
        }
        for (int bank = 0; !pair && bank < 2; ++bank)
            for (int p = 0; p < pages_per_bank && size[bank]; ++p)
                if (!read_page(pass, bank, p, size[bank], fresh[0]) ||
                    !check_page(pass, read, bank, p, k, fresh[0]))
                    return 0;
    }
    return 1;
}
