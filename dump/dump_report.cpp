#include "dump/dump_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
#include "info/report.h"
#include "info/text.h"

namespace {

void print_votes(const Unstable& u)
{
    say("  unstable: bank %d page 0x%02x offset 0x%03x:", u.bank, u.page, u.offset);
    for (int k = 0; k < u.votes.kinds; ++k)
        say("%s %02x %d time%s", k ? "," : "", u.votes.value[k], u.votes.count[k],
            u.votes.count[k] == 1 ? "" : "s");
    say("; %02x written\n", majority(u.votes));
}

// Pages of a bank that follow each other and took as many reads.
struct Run {
    int bank, first, last, reads;
    std::size_t pages;
};

// The pages read again, in bank and page order, a run of them to a line;
// past the first lines the rest is counted, not listed (a pulled cartridge or
// a noisy link reads every page again).
void print_rereads(std::vector<Reread> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Reread& a, const Reread& b) {
        return a.bank != b.bank ? a.bank < b.bank : a.page < b.page;
    });
    std::vector<Run> runs;
    for (const Reread& r : list) {
        Run* last = runs.empty() ? nullptr : &runs.back();
        if (last && last->bank == r.bank && last->reads == r.reads && last->last + 1 == r.page) {
            last->last = r.page;
            ++last->pages;
        } else {
            runs.push_back(Run{r.bank, r.page, r.page, r.reads, 1});
        }
    }
    const std::size_t lines_max = 8;
    const std::size_t shown = runs.size() <= lines_max ? runs.size() : lines_max - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const Run& r = runs[i];
        if (r.pages == 1)
            say("  re-read:  bank %d page 0x%02x, %d reads\n", r.bank, r.first, r.reads);
        else
            say("  re-read:  bank %d pages 0x%02x-0x%02x, %d reads each\n", r.bank, r.first, r.last, r.reads);
    }
    std::size_t more = 0;
    for (std::size_t i = shown; i < runs.size(); ++i)
        more += runs[i].pages;
    if (more)
        say("  re-read:  and %zu more pages\n", more);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

}  // namespace

void print_report(const DumpFacts& f)
{
    const DumpOptions& o = *f.options;
    // With --verify the sums are the cartridge's: nothing may pass them off
    // as the file's.
    if (o.verify)
        say("the cartridge, compared with %s:\n", o.file);
    else
        say("%s:\n", o.file);
    for (int b = 0; b < 2; ++b)
        report_bank(b, f.read.page_size[b]);
    say("  cycle:    %s%s, %.1f port accesses a byte: %s\n", cycle_name(f.cycle),
        f.pair ? " with both banks at once" : "", f.accesses_per_byte, f.cycle_why.c_str());
    const std::size_t again = f.read.rereads.size();
    say("  passes:   %d, every byte read %d times; %s page%s read again\n", o.passes, o.passes,
        again ? grouped(again).text : "no", again == 1 ? "" : "s");
    print_rereads(f.read.rereads);
    if (f.read.unstable.empty())
        say("  unstable: none\n");
    for (const Unstable& u : f.read.unstable)
        print_votes(u);
    say("  time:     %.2f s, %s cartridge bytes a second\n", f.seconds, grouped(bytes_per_second(f)).text);
    if (f.hashed) {
        report_sums(o.verify ? "cartridge data" : "data without the header", f.data.size, f.data);
        // The sums of the file there is, under its name where that is not FILE.
        if (!o.verify && !f.image_file.empty())
            report_sums(f.image_file == o.file ? "file" : f.image_file.c_str(), f.file.size, f.file);
    }
    if (f.looked_up)
        report_lookup(o.dat, f.dat_counts, f.lookup);
}

void print_result(const DumpFacts& f)
{
    const DumpOptions& o = *f.options;
    // A dump that can be trusted has its failures in the result line; one
    // that cannot lists them with its problems.
    const int trusted = f.problems.empty();
    for (const std::string& p : f.problems)
        say("  problem:  %s\n", p.c_str());
    for (const std::string& p : f.failures)
        if (!trusted)
            say("  problem:  %s\n", p.c_str());
    const std::string but = f.failures.empty() ? "" : ", but " + listed(f.failures);
    if (o.verify && trusted)
        say("  result:   the cartridge matches %s%s\n", o.file, but.c_str());
    else if (o.verify)
        say("  result:   the cartridge does not match %s\n", o.file);
    else if (trusted && f.write_failed)
        say("  result:   NOT written: the read can be trusted%s\n", but.c_str());
    else if (trusted)
        say("  result:   trustworthy%s\n", but.c_str());
    else if (f.write_failed)
        say("  result:   NOT trustworthy, and %s could not be written: see the problems above\n", o.file);
    else
        say("  result:   NOT trustworthy: see the problems above, and read again\n");
}
