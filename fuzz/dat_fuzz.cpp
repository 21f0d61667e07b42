// pexaro-info's database reader given arbitrary bytes as its DAT, with one
// image to look up: a header alone, whose data is empty. Whatever the
// input, the reader ends with one of its statuses, says what was wrong with
// a DAT it refuses, keeps no more hits than it shows and none that do not
// match in size, counts every hit it keeps, and prints nothing that a
// terminal would take for a control sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/settings.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "info/dat.h"
#include "info/hashes.h"
#include "info/report.h"
#include "info/text.h"
#include "tests/test_support.h"

namespace {

constexpr char dat_name[] = "carts.dat";

Digests sums_of(const std::uint8_t* bytes, std::size_t n)
{
    HashRun run;
    run.add(bytes, n);
    Digests d{};
    fuzz_check(run.finish(&d) == 1, "the hash libraries work");
    return d;
}

bool printable(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

void check_hits(const std::vector<DatHit>& hits, std::uint64_t total, std::size_t kept,
                const DatQuery& q)
{
    fuzz_check(hits.size() <= kept && total >= hits.size(), "the hits kept fit, and are counted");
    for (const DatHit& h : hits) {
        const Digests& d = h.form == ImageForm::whole ? *q.whole : *q.data;
        fuzz_check(h.rom.size == d.size, "a hit has the image's size");
        fuzz_check(printable(escaped_text(h.rom.game)) && printable(escaped_text(h.rom.name)) &&
                       printable(escaped_text(h.rom.status)),
                   "the names are printed escaped");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    enter_scratch_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> image = image_bytes(0, 0, {}, "", "");
    static const Digests whole = sums_of(image.data(), image.size());
    static const Digests empty = sums_of(image.data(), 0);
    write_file(dat_name, std::vector<std::uint8_t>(data, data + size));

    reset_settings();
    quiet_mode = 1;
    DatQuery q{&whole, &empty, {}};
    DatCounts counts;
    DatError error;
    const DatStatus s = look_up_dat(dat_name, &q, 1, &counts, &error);
    if (s == DatStatus::ok) {
        check_hits(q.lookup.matches, q.lookup.match_total, dat_matches_kept, q);
        check_hits(q.lookup.near, q.lookup.near_total, dat_near_kept, q);
        fuzz_check(q.lookup.match_total + q.lookup.near_total <= 2 * counts.roms,
                   "each entry is a hit at most once per form");
        report_lookup(dat_name, counts, q.lookup);
    } else {
        fuzz_check(s == DatStatus::bad_xml || s == DatStatus::not_datafile ||
                       s == DatStatus::bad_entry || s == DatStatus::refused,
                   "a plain file that opens is refused only for what it holds");
        fuzz_check(!error.detail.empty() && error.line > 0, "a refused DAT has its line and reason");
        fuzz_check(q.lookup.matches.empty() && q.lookup.near.empty(), "a refused DAT gives no hits");
        report_dat_error(dat_name, s, error);
    }
    console_flush();
    return 0;
}
