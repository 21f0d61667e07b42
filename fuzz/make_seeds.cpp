// Writes the seed corpus of the fuzz targets: make_seeds FOLDER writes
// FOLDER/image, FOLDER/cli and FOLDER/box, one small file per seed. Each seed
// is a start the fuzzers would take long to find: a header that passes the
// size tests, a command line that reaches a command, the port accesses of a
// real byte read.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart/image_file.h"
#include "core/settings.h"
#include "fuzz/fuzz_cartridge.h"
#include "link/cart_cycles.h"
#include "link/printer_port.h"
#include "link/shift_link.h"
#include "platform/device.h"
#include "sim/box.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Set once by main before the first seed is written; seed() builds every path from it.
std::string folder;

// Writes one seed and reads it back, so a failed or short write ends the program with status 1
// instead of leaving a damaged corpus. The result of mkdir is ignored because the target's folder
// already exists from its second seed on; a folder that truly cannot be made shows up in the
// read-back.
void seed(const char* target, const char* name, const Bytes& bytes)
{
    const std::string dir = folder + "/" + target;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    write_file(path, bytes);
    if (read_file(path) != bytes) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Builds the header with the program's own build_image_header, so the seeds that need a bad one
// start from this and change single bytes.
Bytes header(std::uint16_t size0, std::uint16_t size1)
{
    ImageHeader h;
    build_image_header(&h, "SEED", "PEXARO", size0, size1);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&h);
    return Bytes(p, p + sizeof h);
}

// An image_fuzz input: the cartridge byte, the file's length (0: the
// pattern's own), where the cartridge differs from the file's data and how
// (none when bits is 0), the pattern.
Bytes image_input(std::uint8_t cartridge, std::uint32_t length, Bytes pattern, std::uint32_t spoilt = 0,
                  std::uint8_t bits = 0)
{
    // Length and offset go out as three bytes, lowest first, as image_fuzz reads them: 65600
    // (0x010040) becomes 0x40, 0x00, 0x01.
    Bytes in{cartridge,
             std::uint8_t(length),
             std::uint8_t(length >> 8),
             std::uint8_t(length >> 16),
             std::uint8_t(spoilt),
             std::uint8_t(spoilt >> 8),
             std::uint8_t(spoilt >> 16),
             bits};
    in.insert(in.end(), pattern.begin(), pattern.end());
    return in;
}

Bytes with_data(Bytes h, std::size_t n)
{
    // The i >> 8 term shifts each further 256 bytes by one: byte 0 is 0, but byte 256 is 1792 + 1,
    // which is 1 modulo 256. Without it the two halves of a 512-byte page would be equal.
    for (std::size_t i = 0; i < n; ++i)
        h.push_back(std::uint8_t(i * 7 + (i >> 8)));
    return h;
}

void image_seeds()
{
    const std::uint8_t own = 0x40;
    // Choices of fuzz_page_size: 0 absent, 1 256, 2 512, 5 4096.
    seed("image", "both-absent", image_input(0x00, 0, header(0, 0)));
    // A 64-byte header and 256 pages of 256 bytes, 65600 in all. The pattern needs only 320 bytes,
    // as image_fuzz repeats what follows the header up to this length.
    const std::uint32_t full64 = 64 + 256 * 256;
    seed("image", "64k-whole", image_input(own | 1, full64, with_data(header(256, 0), 256)));
    // One byte short, so only the last byte of page 255 is missing.
    seed("image", "64k-cut-short", image_input(own | 1, full64 - 1, with_data(header(256, 0), 256)));
    seed("image", "64k-extra-bytes", image_input(own | 1, full64 + 3, with_data(header(256, 0), 256)));
    // 512 + 256 is 768 bytes for each page number, so both banks take 196608 bytes after the
    // header.
    seed("image", "128k-and-64k", image_input(own | 2 | 1 << 3, 64 + 256 * 768, with_data(header(512, 256), 512)));
    // With bank 0 absent, bank 1's data follows the header directly.
    seed("image", "64k-bank1", image_input(own | 1 << 3, full64, with_data(header(0, 256), 256)));
    // Offset 51455 is the last byte of page 200; 0x10 flips its bit 4 in the cartridge, while the
    // file stays as it is.
    seed("image", "64k-one-byte-differs",
         image_input(own | 1, full64, with_data(header(256, 0), 256), 200 * 256 + 255, 0x10));
    // Bank 0 holds 131072 bytes, so offset 131079 passes over it and lands on byte 7 of bank 1.
    seed("image", "bank1-one-byte-differs",
         image_input(own | 2 | 1 << 3, 64 + 256 * 768, with_data(header(512, 256), 512), 256 * 512 + 7, 0x01));
    // Without the 0x40 bit the cartridge holds pseudo-random bytes. Length 0 keeps the pattern's
    // 664 bytes, far fewer than the header promises.
    seed("image", "differs", image_input(0x01, 0, with_data(header(256, 0), 600)));
    // The header records 512-byte pages for bank 0, the cartridge has 256-byte ones.
    seed("image", "size-mismatch", image_input(0x01, 0, header(512, 0)));
    seed("image", "bad-cartridge", image_input(0x05, 0, header(0, 0)));
    Bytes h = header(0, 0);
    h[3] = 'Y';
    seed("image", "bad-magic", image_input(0x00, 0, h));
    // Built afresh, so that the changed magic does not hide the version test.
    h = header(0, 0);
    h[8] = 2;
    seed("image", "bad-version", image_input(0x00, 0, h));
    seed("image", "short-header", image_input(0x00, 0, Bytes(h.begin(), h.begin() + 20)));
}

// A cli_fuzz input: the key byte, the arguments, the keys.
Bytes cli_input(const std::vector<std::string>& args, const std::string& keys = "", int no_key = 0)
{
    // The number of keys takes the low four bits and no_key the next ones, so keys must stay under
    // 16 characters. Six keys with no_key 3 give 0x36.
    Bytes in{std::uint8_t(keys.size() | no_key << 4)};
    for (const std::string& a : args) {
        in.insert(in.end(), a.begin(), a.end());
        in.push_back(0);
    }
    in.insert(in.end(), keys.begin(), keys.end());
    return in;
}

void cli_seeds()
{
    seed("cli", "loopback", cli_input({"test", "loopback"}));
    seed("cli", "read-no-verify", cli_input({"--bank0", "b64.rom", "--", "-n", "read", "out.lnx", "name", "maker"}));
    seed("cli", "read", cli_input({"--bank0=b64.rom", "read", "out.lnx", "name", "maker"}));
    seed("cli", "verify", cli_input({"--bank0", "b64.rom", "verify", "b64.lnx"}));
    seed("cli", "image-verify", cli_input({"--image", "b64.lnx", "-q", "verify", "b64.lnx"}));
    seed("cli", "read-pulled", cli_input({"--fault", "pull=9000", "--bank0", "b64.rom", "read", "p.lnx", "a", "b"}));
    seed("cli", "flipped", cli_input({"--fault", "flip=0.001", "--seed", "7", "read", "f.lnx", "a", "b"}));
    seed("cli", "no-box", cli_input({"--no-box", "read", "x.lnx", "a", "b"}));
    seed("cli", "other-port", cli_input({"--lpt", "2", "-p2", "-d", "test", "size"}));
    seed("cli", "counter", cli_input({"test", "counter"}, " rcs q", 3));
    seed("cli", "inport", cli_input({"--lpt=3", "-p3", "test", "inport"}, "", 5));
    seed("cli", "page", cli_input({"test", "page"}, "xq"));
    seed("cli", "cart", cli_input({"--bank1", "b64.rom", "test", "cart"}));
    seed("cli", "bad-rom", cli_input({"--bank0", "bad.rom", "test", "loopback"}));
    seed("cli", "folder", cli_input({"read", "dir", "a", "b"}));
    seed("cli", "no-folder", cli_input({"verify", "dir/none/x.lnx"}));
    seed("cli", "options", cli_input({"-q", "-n", "-p1", "-dz", "write", "w.lnx"}));
    seed("cli", "bad-option", cli_input({"-p12", "read"}));
    seed("cli", "sim-help", cli_input({"--help"}));
}

// A recording device in front of the box: each access as box_fuzz encodes
// it, for LPT1 (port 0 is the data register, 1 the status register).
class Recorder final : public PortDevice {
public:
    // Keeps only a reference: the box must outlive the recorder.
    explicit Recorder(Box& box) : box_(box) {}
    void write(std::uint16_t port, std::uint8_t value) override
    {
        // Each access takes two bytes, a code and a value. Writes to any port but the data
        // register are coded 7.
        out.push_back(port == 0x378 ? 0 : 7);
        out.push_back(value);
        box_.write(port, value);
    }
    std::uint8_t read(std::uint16_t port) override
    {
        // Bit 7 marks a read. The 0 after it fills the value's place, since the box supplies what
        // is read.
        out.push_back(port == 0x379 ? 0x81 : 0x87);
        out.push_back(0);
        return box_.read(port);
    }
    // Passed on without a record, as it is no port access.
    std::uint16_t lpt_base(int n) override { return box_.lpt_base(n); }

    Bytes out;

private:
    Box& box_;
};

Bytes box_input(std::uint8_t cartridge, std::uint8_t faults, void (*host)())
{
    // Runs host against a real box and appends the accesses it made to a ten-byte prefix. The
    // faults byte goes only into the seed: the box recorded here is built from the cartridge
    // alone.
    Cartridge cart;
    // fuzz_bank looks at three bits only, so bank 1's bits need no masking here. Cartridge 41
    // gives 41 >> 2 = 10, choice 2 (512), and 41 >> 5 = 1 (256).
    cart.rom[0] = fuzz_bank(0, cartridge >> 2);
    cart.rom[1] = fuzz_bank(1, cartridge >> 5);
    Box box(cart);
    Recorder rec(box);
    Bytes in{cartridge, faults, 0x10, 0, 40, 3, 0x0d, 0x85, 0xa5, 9};
    // Each recording starts from reset settings and link state, so a seed does not depend on those
    // made before it. The recorder is attached before the port is set up, so accesses made there
    // are recorded too.
    reset_settings();
    reset_link();
    attach_device(&rec);
    init_printer_port(1);
    host();
    // Detached before rec and box go out of scope, so no pointer to them stays behind.
    attach_device(nullptr);
    in.insert(in.end(), rec.out.begin(), rec.out.end());
    return in;
}

void loopback_two()
{
    // Each round shifts four bytes out, the value and three zeros, before it shifts one in.
    for (std::uint8_t v : {0x00, 0xa5}) {
        pexaro_shift_out_byte(v);
        for (int i = 0; i < 3; ++i)
            pexaro_shift_out_byte(0);
        pexaro_shift_in_byte();
    }
}

void read_both_banks()
{
    // The bytes read are dropped, and the second read may overwrite the first: only the port
    // accesses count.
    std::uint8_t buf[8];
    cart_read_page(0, 3, 8, buf);
    cart_read_page(1, 200, 4, buf);
}

void box_seeds()
{
    // LPT1 (1), bank 0 of 512 (2 << 2), bank 1 of 256 (1 << 5).
    const std::uint8_t cart = 1 | 2 << 2 | 1 << 5;
    seed("box", "loopback", box_input(cart, 0, loopback_two));
    seed("box", "read", box_input(cart, 0, read_both_banks));
    // The same accesses as in "read"; only the faults byte differs.
    seed("box", "read-faults-traces", box_input(cart, 0x7f, read_both_banks));
    // Choice 5 gives bank 0 4096-byte pages, and the top three bits are 0, so the second read goes
    // to an absent bank.
    seed("box", "read-4096", box_input(1 | 5 << 2, 0x10, read_both_banks));
}

// compare_fuzz: page sizes, B's sizes and length, the pattern, then changes.
Bytes compare_input(std::uint8_t sizes, std::uint8_t b_sizes, const Bytes& changes)
{
    // The last number equals the count of pattern bytes appended below; change both together.
    Bytes in{sizes, b_sizes, 0, 0, 0, 16};
    for (int i = 0; i < 16; ++i)
        in.push_back(std::uint8_t(i * 37 + 5));
    in.insert(in.end(), changes.begin(), changes.end());
    return in;
}

void compare_seeds()
{
    // Bank 0 of 512 (2), bank 1 of 256 (1 << 3).
    const std::uint8_t sizes = 2 | 1 << 3;
    seed("compare", "identical", compare_input(sizes, 0, {}));
    seed("compare", "two-bytes", compare_input(sizes, 0, {0x10, 0x02, 0, 0x08, 0x00, 0x90, 1, 0x40}));
    seed("compare", "pulled", compare_input(sizes, 0, {0x00, 0x40, 1, 0x00}));
    // B's bank 0 has choice 1 (256) against A's 2 (512); bank 1 is 256 in both.
    seed("compare", "sizes-differ", compare_input(sizes | 0x40, 1 | 1 << 3, {}));
}

Bytes text(const char* s)
{
    // Leaves out the closing NUL, which would otherwise become part of the DAT.
    return Bytes(s, s + std::strlen(s));
}

void dat_seeds()
{
    // dat_fuzz looks up a header alone: 64 is the size of that whole image and 0 that of its data,
    // so each entry has the size of one form.
    seed("dat", "match", text("<?xml version=\"1.0\"?>\n<datafile>\n<header><name>x</name></header>\n"
                              "<game name=\"Header\"><rom name=\"h.lnx\" size=\"64\" crc=\"1\"/></game>\n"
                              "<machine name=\"Empty\"><rom name=\"e\" size=\"0\" crc=\"00000000\" "
                              "sha1=\"da39a3ee5e6b4b0d3255bfef95601890afd80709\" status=\"verified\"/>"
                              "</machine>\n</datafile>\n"));
    seed("dat", "bad-entry", text("<datafile><game><rom name=\"a\" size=\"1k\"/></game></datafile>"));
    seed("dat", "entity", text("<!DOCTYPE datafile [<!ENTITY a \"b\">]><datafile/>"));
    seed("dat", "other-root", text("<softwarelist><software/></softwarelist>"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    folder = argv[1];
    // Must come before the seeds: mkdir makes one level only, so seed() needs this folder, and
    // this call needs its parent.
    mkdir(folder.c_str(), 0755);
    image_seeds();
    cli_seeds();
    box_seeds();
    compare_seeds();
    dat_seeds();
    return 0;
}
