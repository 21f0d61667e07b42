/*
 * Builds the run's facts into one JSON object in memory, then writes it in one go. ordered_json
 * keeps keys in the order they are added, so the statements' order is the order in the file. Some
 * keys depend on the mode or on whether sums and a lookup were made, so a reader must allow for
 * their absence. json_writable is a separate test of the destination that writes nothing.
 */
#include "dump/json_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <string>

using nlohmann::ordered_json;

namespace {

ordered_json sums(const Digests& d)
{
    // Each array has room for its hex digits and a terminator: 32, 40 and 8 digits. The CRC is
    // padded with zeros, so 0x1a2b becomes "00001a2b".
    char md5[33], sha1[41], crc[9];
    hex_text(d.md5, sizeof d.md5, md5);
    hex_text(d.sha1, sizeof d.sha1, sha1);
    std::snprintf(crc, sizeof crc, "%08x", d.crc32);
    return {{"size", d.size}, {"crc32", crc}, {"md5", md5}, {"sha1", sha1}};
}

// The hits kept, and how many there were in all.
ordered_json hits(const std::vector<DatHit>& list, std::uint64_t total)
{
    ordered_json a = ordered_json::array();
    for (const DatHit& h : list)
        a.push_back({{"game", h.rom.game},
                     {"rom", h.rom.name},
                     {"status", h.rom.status},
                     {"form", h.form == ImageForm::whole ? "file" : "data"},
                     {"size", h.rom.size}});
    return {{"total", total}, {"listed", a}};
}

}  // namespace

int write_json_report(const char* path, const DumpFacts& f)
{
    const DumpOptions& o = *f.options;
    ordered_json j;
    j["file"] = o.file;
    j["mode"] = o.verify ? "verify" : "read";
    j["format"] = o.format == ImageFormat::lyx ? "lyx" : "lnx";
    // When reading, a null image means no file was written; with --verify the key is left out.
    if (!o.verify)
        j["image"] = f.image_file.empty() ? ordered_json(nullptr) : ordered_json(f.image_file);
    ordered_json banks = ordered_json::array();
    // Both banks are listed even when absent: page size 0 gives present false and size 0.
    for (int b = 0; b < 2; ++b) {
        const std::uint16_t ps = f.read.page_size[b];
        banks.push_back({{"bank", b}, {"present", ps != 0}, {"size", std::uint32_t(ps) * pages_per_bank},
                         {"page_size", ps}});
    }
    j["banks"] = banks;
    j["cycle"] = cycle_name(f.cycle);
    j["cycle_why"] = f.cycle_why;
    j["both_banks_at_once"] = bool(f.pair);
    j["accesses_per_byte"] = f.accesses_per_byte;
    j["passes"] = o.passes;
    ordered_json again = ordered_json::array();
    for (const Reread& r : f.read.rereads)
        again.push_back({{"bank", r.bank}, {"page", r.page}, {"reads", r.reads}});
    j["read_again"] = again;
    ordered_json unstable = ordered_json::array();
    for (const Unstable& u : f.read.unstable) {
        ordered_json seen = ordered_json::array();
        for (int k = 0; k < u.votes.kinds; ++k)
            seen.push_back({{"value", u.votes.value[k]}, {"count", u.votes.count[k]}});
        unstable.push_back({{"bank", u.bank}, {"page", u.page}, {"offset", u.offset}, {"seen", seen},
                            {"written", majority(u.votes)}});
    }
    j["unstable"] = unstable;
    j["seconds"] = f.seconds;
    j["bytes_per_second"] = bytes_per_second(f);
    if (f.hashed) {
        j["data_sums"] = sums(f.data);
        if (!o.verify && !f.image_file.empty())
            j["file_sums"] = sums(f.file);
    }
    if (f.looked_up)
        j["database"] = {{"matches", hits(f.lookup.matches, f.lookup.match_total)},
                         {"near_misses", hits(f.lookup.near, f.lookup.near_total)}};
    if (o.verify)
        j["verify"] = {{"identical", f.identical != 0}, {"differing", {f.differing[0], f.differing[1]}}};
    j["problems"] = f.problems;
    j["failures"] = f.failures;
    // Failures do not count here: a sound read whose image could not be written is still true,
    // with the reason under failures.
    j["trustworthy"] = f.problems.empty();

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << '\n';
    // Closing flushes the buffer, so a full disk may show only now; testing the stream earlier
    // could miss it. A failed open also ends as 0 here.
    out.close();
    return out.good() ? 1 : 0;
}

int json_writable(const char* path)
{
    // O_NONBLOCK keeps a pipe without a reader from blocking the open; it fails instead, and the
    // result is 0.
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return 1;
    }
    // Only a missing file leads on to the folder test; other errors stand, with errno from open.
    if (errno != ENOENT)
        return 0;
    const std::string name = path;
    const std::size_t slash = name.rfind('/');
    // "out.json" tests ".", "/out.json" tests "/" and "a/out.json" tests "a". Creating a file
    // needs both write and search permission there.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}
