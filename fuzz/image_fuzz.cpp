// VERIFY given arbitrary bytes as its image file, against an emulated
// cartridge that the input chooses too. The input:
//   byte 0     bits 0-2 bank 0's page size, bits 3-5 bank 1's (fuzz_page_size);
//              bit 6: the banks hold the file's own data where an image of
//              those sizes keeps it (so that a file can match), otherwise
//              pseudo-random bytes; bit 7: quiet mode
//   bytes 1-3  the file's length, little-endian, modulo 2 MiB; 0 for the
//              pattern's own length
//   bytes 4-7  with the file's own data: where the cartridge differs from
//              it, an offset into the data (3 bytes) and the bits changed
//              there (none when 0), so that a file can fail by one byte
//   the rest   the pattern: the file is its bytes and, past its end, its
//              data (what follows its first 64 bytes) over and over
// Whatever the input, the run breaks no rule of the box's protocol, leaves
// the file as it was and makes no other, and says OK only for a file that
// holds what the box gives for every page its header records. The other two
// readers of image files take the same file: pexaro-sim's --image, which
// accepts only what it can put in the box whole, and pexaro-info's scan.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/image.h"
#include "cart/verify.h"
#include "core/console.h"
#include "core/settings.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_cartridge.h"
#include "fuzz/scratch.h"
#include "info/scan.h"
#include "link/printer_port.h"
#include "platform/device.h"
#include "sim/box.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t input_header = 8;  // the bytes before the pattern
constexpr char image_name[] = "image.lnx";
constexpr std::size_t header_size = image_header_size;
constexpr std::size_t max_length = std::size_t(2) << 20;

Bytes make_file(const std::uint8_t* pattern, std::size_t n, std::size_t length)
{
    if (length == 0)
        length = n;
    Bytes file(length, 0xff);
    if (length == 0)
        return file;
    std::memcpy(file.data(), pattern, n < length ? n : length);
    if (n > header_size)
        for (std::size_t i = n; i < length; i += n - header_size)
            std::memcpy(&file[i], pattern + header_size,
                        n - header_size < length - i ? n - header_size : length - i);
    return file;
}

// A bank that holds the file's data where an image with these page sizes
// keeps it, blank (0xFF) past the file's end.
Bytes rom_from_file(const Bytes& file, std::uint32_t page_size, std::size_t at)
{
    Bytes rom(std::size_t(page_size) * 256, 0xff);
    if (page_size && at < file.size())
        std::memcpy(rom.data(), &file[at], rom.size() < file.size() - at ? rom.size() : file.size() - at);
    return rom;
}

// Whether the analysis would find data in the bank: a page among the first
// nine whose first 2048 bytes are neither all 0xFF nor all one value.
bool reads_as_present(const Cartridge& cart, int bank)
{
    for (int page = 0; page < 9; ++page) {
        const std::uint8_t first = cartridge_byte(cart, bank, std::uint8_t(page), 0);
        bool uniform = true;
        for (std::uint32_t c = 1; c < 2048 && uniform; ++c)
            uniform = cartridge_byte(cart, bank, std::uint8_t(page), c) == first;
        if (uniform && first == 0xff)
            return false;
        if (!uniform)
            return true;
    }
    return false;
}

// What an OK verdict promises: a header the reader accepts, every page it
// records holding what the box gives for that page, and a bank it records as
// absent reading as absent or blank.
bool ok_is_true(const Bytes& file, const Cartridge& cart)
{
    if (file.size() < header_size || std::memcmp(file.data(), "LYNX", 5) != 0 || file[8] != 1 || file[9] != 0)
        return false;
    const std::uint16_t page_size[2] = {get_u16(&file[4]), get_u16(&file[6])};
    std::size_t at = header_size;
    for (int bank = 0; bank < 2; ++bank) {
        if (page_size[bank] == 0) {
            if (reads_as_present(cart, bank))
                return false;
            continue;
        }
        for (int page = 0; page < 256; ++page)
            for (std::uint32_t o = 0; o < page_size[bank]; ++o, ++at)
                if (at >= file.size() || file[at] != cartridge_byte(cart, bank, std::uint8_t(page), o))
                    return false;
    }
    return true;
}

// pexaro-sim's loader: a cartridge only from a whole image of version 1 whose
// banks the box can hold, each bank the file's data as it stands.
void check_sim_loader(const Bytes& file)
{
    Cartridge cart;
    char err[256];
    if (!load_image_file(image_name, cart, err, sizeof err)) {
        fuzz_check(err[0] != '\0', "the loader says why it refuses a file");
        return;
    }
    fuzz_check(file.size() >= header_size && file[8] == 1 && file[9] == 0,
               "the loader takes only version 1");
    std::size_t at = header_size;
    for (const std::vector<std::uint8_t>& rom : cart.rom) {
        if (rom.empty())
            continue;
        fuzz_check(rom_size_ok(rom.size()), "the loader makes banks the box can hold");
        fuzz_check(at + rom.size() <= file.size() && std::memcmp(rom.data(), &file[at], rom.size()) == 0,
                   "the loader's banks are the file's data");
        at += rom.size();
    }
}

// pexaro-info's scan: the file's length as it is, the image's as its header says.
void check_info_scan(const Bytes& file)
{
    ImageScan scan;
    if (scan_image(image_name, &scan) != ImageStatus::ok)
        return;
    const ImageHeader& h = scan.start.header;
    fuzz_check(std::memcmp(h.magic, "LYNX", 4) == 0 && get_u16(h.version) == image_version,
               "pexaro-info accepts only a sound header");
    fuzz_check(scan.start.file_length == file.size(), "pexaro-info tells the file's length");
    fuzz_check(scan.start.image_length ==
                   std::uint64_t(image_length(get_u16(h.bank0_page_size), get_u16(h.bank1_page_size))),
               "pexaro-info tells the length the header promises");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    enter_scratch_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < input_header)
        return -1;
    const std::uint32_t size0 = fuzz_page_size(data[0]), size1 = fuzz_page_size(data[0] >> 3);
    const bool own_data = data[0] & 0x40;
    const std::size_t length = (data[1] | data[2] << 8 | std::size_t(data[3]) << 16) % max_length;
    const Bytes file = make_file(data + input_header, size - input_header, length);
    write_file(image_name, file);

    Cartridge cart;
    if (own_data) {
        cart.rom[0] = rom_from_file(file, size0, header_size);
        cart.rom[1] = rom_from_file(file, size1, header_size + std::size_t(size0) * 256);
        // The one byte the cartridge holds otherwise, counted through both banks.
        std::size_t at = data[4] | data[5] << 8 | std::size_t(data[6]) << 16;
        for (Bytes& rom : cart.rom) {
            if (at < rom.size()) {
                rom[at] ^= data[7];
                break;
            }
            at -= rom.size();
        }
    } else {
        cart.rom[0] = fuzz_bank(0, data[0]);
        cart.rom[1] = fuzz_bank(1, data[0] >> 3);
    }
    BoxSetup setup;
    setup.exit_on_violation = 0;
    Box box(cart, setup);

    reset_settings();
    quiet_mode = data[0] >> 7;
    reset_link();
    attach_device(&box);
    fuzz_check(init_printer_port(1), "LPT1 is there");
    const int ok = cart_verify(image_name);
    attach_device(nullptr);
    console_flush();

    fuzz_check(box.violations() == 0, "VERIFY keeps to the box's protocol");
    fuzz_check(ok == 0 || ok == 1, "VERIFY's result is 1 or 0");
    fuzz_check(!ok || ok_is_true(file, cart), "VERIFY says OK only for a true image");
    fuzz_check(read_file(image_name) == file, "VERIFY leaves the file as it was");
    fuzz_check(list_current_folder() == std::vector<std::string>{image_name}, "VERIFY makes no file");
    check_sim_loader(file);
    check_info_scan(file);
    return 0;
}
