#include "cart/verify.h"

#include <cerrno>
#include <cstring>

#include "cart/analyse.h"
#include "cart/image_file.h"
#include "core/console.h"
#include "link/cart_cycles.h"
#include "platform/platform.h"

namespace {

// The line that names a failed read (after lead, which ends a progress text
// still on the line), then, where the system failed it (a short file is no
// system error), its reason. 0.
int read_failed(std::FILE* f, const char* lead, const char* filename)
{
    const int e = errno;
    say("%sERROR    : Disk read operation failed on %s\n", lead, filename);
    if (std::ferror(f))
        reason("pexaro: cannot read %s: %s\n", filename, std::strerror(e));
    return 0;
}

constexpr int error_budget_start = 16;

// Compares every page of one bank with the file's next pages. Each differing
// byte costs one of *budget; the bank ends when it runs out. 0 when the file
// ended inside a page or the port was lost (its ERROR line printed), 1 otherwise.
int verify_bank(std::FILE* f, std::uint16_t bank, std::uint16_t page_size, const char* filename,
                int* budget)
{
    std::uint8_t cart[page_buffer_size];
    std::uint8_t file[page_buffer_size];
    for (int p = 0; p < pages_per_bank; ++p) {
        const int shown = progress("Verifying BANK%d: Page <%03d> of <256>", bank, p + 1);
        cart_read_page(bank, std::uint8_t(p), page_size, cart);
        // A port lost in mid-run has said so: nothing to compare.
        if (port_failed())
            return 0;
        backspaces(shown);
        if (!read_image_page(f, file, page_size))
            return read_failed(f, "\n", filename);
        if (std::memcmp(cart, file, page_size) == 0)
            continue;
        for (int o = 0; o < page_size; ++o) {
            if (cart[o] == file[o])
                continue;
            say("VERIFY   : Mismatch in BANK<%d>:PAGE<%02x>:OFFSET<%03x>\n", bank, p, o);
            if (--*budget == 0) {
                say("VERIFY   : Too many errors in BANK%d, aborting\n", bank);
                // Pass over the rest of this bank's pages in the file, so that
                // the next bank is compared with its own data.
                for (int q = p + 1; q < pages_per_bank; ++q)
                    read_image_page(f, file, page_size);
                return 1;
            }
        }
    }
    return 1;
}

// The analysis of a bank against the page size its header records; a bad
// cartridge matches no recorded size.
int bank_matches(std::uint16_t bank, std::uint16_t recorded)
{
    int bad = 0;
    std::uint16_t found = analyse_bank(bank, &bad);
    return !bad && found == recorded;
}

}  // namespace

int cart_verify(const char* filename)
{
    int budget0 = error_budget_start;
    int budget1 = error_budget_start;
    trace("cart_verify() called with <%s>\n\n", filename);

    OpenFile file(filename, "rb");
    if (!file) {
        int e = errno;
        say("ERROR    : Could not open %s\n", filename);
        reason("pexaro: cannot open %s: %s\n", filename, std::strerror(e));
        return 0;
    }
    ImageHeader header;
    switch (read_image_header(file.get(), &header)) {
    case HeaderCheck::short_read:
        return read_failed(file.get(), "", filename);
    case HeaderCheck::bad_magic:
    case HeaderCheck::unended_magic:
        say("ERROR    : %s is not a lynx image\n", filename);
        return 0;
    case HeaderCheck::bad_version:
        say("ERROR    : %s has wrong version information\n", filename);
        return 0;
    case HeaderCheck::ok:
        break;
    }
    std::uint16_t size0 = image_page_size(header, 0);
    std::uint16_t size1 = image_page_size(header, 1);
    // A port lost while a bank was analysed has said so: no size to compare.
    int match = bank_matches(0, size0);
    if (port_failed())
        return 0;
    if (!match) {
        say("ERROR    : Cartridge BANK0 size mismatch\n");
        return 0;
    }
    match = bank_matches(1, size1);
    if (port_failed())
        return 0;
    if (!match) {
        say("ERROR    : Cartridge BANK1 size mismatch\n");
        return 0;
    }
    if (size0 && !verify_bank(file.get(), 0, size0, filename, &budget0))
        return 0;
    if (size1 && !verify_bank(file.get(), 1, size1, filename, &budget1))
        return 0;
    file.close();
    if (budget0 == error_budget_start && budget1 == error_budget_start) {
        say("VERIFY   : OK                       \n");
        return 1;
    }
    say("VERIFY   : FAILED                   \n");
    return 0;
}
