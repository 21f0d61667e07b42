#include "cart/read_cart.h"

#include <cerrno>
#include <cstring>

#include "cart/analyse.h"
#include "cart/image_file.h"
#include "cart/verify.h"
#include "core/console.h"
#include "core/settings.h"
#include "link/cart_cycles.h"
#include "platform/platform.h"

namespace {

// What the system said of it.
void write_reason(const char* filename, int error_number)
{
    reason("pexaro: cannot write %s: %s\n", filename, std::strerror(error_number));
}

// The line that names a failed write (after lead, which ends a progress text
// still on the line), then the system's reason. 0.
int write_failed(const char* lead, const char* filename)
{
    const int e = errno;
    say("%sERROR    : Disk write operation failed on %s\n", lead, filename);
    write_reason(filename, e);
    return 0;
}

// Appends the bank's 256 pages to the file, one progress text per page.
int read_bank(std::FILE* f, std::uint16_t bank, std::uint16_t page_size, const char* filename)
{
    std::uint8_t page[page_buffer_size];
    for (int p = 0; p < pages_per_bank; ++p) {
        const int shown = progress("Reading BANK%d: Page <%03d> of <256>", bank, p + 1);
        cart_read_page(bank, std::uint8_t(p), page_size, page);
        // A port lost in mid-run has said so; its bytes are no data.
        if (port_failed())
            return 0;
        backspaces(shown);
        if (!write_image_page(f, page, page_size))
            return write_failed("\n", filename);
    }
    return 1;
}

}  // namespace

int read_cart(const char* filename)
{
    trace("read_cart() called with <%s>\n\n", filename);

    int bad0 = 0, bad1 = 0;
    std::uint16_t size0 = analyse_bank(0, &bad0);
    std::uint16_t size1 = analyse_bank(1, &bad1);
    // A bank with data that repeats at no span is a dirty contact or a bad
    // cartridge, not an absent bank: an image without it would be a bad dump.
    if (bad0 || bad1 || port_failed())
        return 0;
    ImageHeader header;
    build_image_header(&header, cartname, manuf, size0, size1);

    ImageOutput file(filename);
    // Only the closing line of the command says so on standard output.
    if (!file) {
        write_reason(filename, file.open_errno());
        return 0;
    }
    if (!write_image_header(file.get(), header))
        return write_failed("", filename);
    if (size0 && !read_bank(file.get(), 0, size0, filename))
        return 0;
    if (size1 && !read_bank(file.get(), 1, size1, filename))
        return 0;
    // What the system could not take shows at the latest when the file is
    // closed; the OK line would be a lie over a short file.
    // After the backspaces a progress text still stands on the line.
    if (!file.commit())
        return write_failed(size0 || size1 ? "\n" : "", filename);
    say("READ     : OK                         \n");
    return verify_after_read ? cart_verify(filename) : 1;
}
