// The libftdi calls the USB adapter port makes, served by the stand-in's
// adapter instead of a chip on the bus. Loaded in place of the real library
// (LD_PRELOAD into an unmodified program, or linked instead of it), it
// answers as libftdi 1.5 does: the same results and error texts.
#include <ftdi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/ftdi_stand_in/adapter.h"

namespace {

// One adapter on the bus at a time, open in one context.
std::unique_ptr<Adapter> adapter;
// Read anew at every open; the Adapter keeps its own copy, so a later change here does not reach
// an open one.
Scenario scenario;

// A stand-in handle: libftdi's callers only test it for null.
libusb_device_handle* const open_handle = reinterpret_cast<libusb_device_handle*>(&adapter);

// Covers a program that ends without ftdi_free(). It runs on a normal exit, not when a signal
// kills the process.
struct AccountAtExit {
    ~AccountAtExit() { write_account(); }
} account_at_exit;

// The context keeps the pointer and not a copy, so text has to outlive it; the callers here pass
// string literals.
int fail(ftdi_context* ftdi, int code, const char* text)
{
    ftdi->error_str = text;
    return code;
}

// The calls that need an open device fail as libftdi's do without one.
int closed(ftdi_context* ftdi)
{
    // A set usb_dev is what permits callers to dereference adapter: opening sets both and
    // close_device() clears both, which holds while only one context is open at a time.
    return !ftdi || !ftdi->usb_dev;
}

void counted()
{
    ++account().calls;
}

void close_device(ftdi_context* ftdi)
{
    ftdi->usb_dev = nullptr;
    // The count must be taken before the reset, since the box goes away with the adapter.
    account().violations = adapter->violations();
    adapter.reset();
}

}  // namespace

extern "C" {

int ftdi_init(ftdi_context* ftdi)
{
    counted();
    // Clears usb_dev without closing anything, so a context that is still open must be closed
    // before it is initialised again.
    std::memset(ftdi, 0, sizeof *ftdi);
    ftdi->usb_read_timeout = ftdi->usb_write_timeout = 5000;
    ftdi->type = TYPE_BM;
    ftdi->baudrate = -1;
    ftdi->readbuffer_chunksize = ftdi->writebuffer_chunksize = 4096;
    ftdi->max_packet_size = 512;
    ftdi->index = 1;
    ftdi->in_ep = 0x02;
    ftdi->out_ep = 0x81;
    ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    return 0;
}

ftdi_context* ftdi_new(void)
{
    // Each new context starts the account from zero, so the log covers what happened since the
    // latest ftdi_new(). The ftdi_init() below is already call number one.
    account() = Account();
    auto* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
    if (ftdi)
        ftdi_init(ftdi);
    return ftdi;
}

int ftdi_set_interface(ftdi_context* ftdi, enum ftdi_interface interface)
{
    counted();
    // Any choice other than B counts as A. interface is zero-based, index one-based.
    ftdi->interface = interface == INTERFACE_B ? 1 : 0;
    ftdi->index = ftdi->interface + 1;
    return 0;
}

int ftdi_usb_open_desc_index(ftdi_context* ftdi, int vendor, int product, const char* description,
                             const char* serial, unsigned int index)
{
    counted();
    scenario = read_scenario();
    // A null serial matches any adapter, a given one must match exactly, and a description with
    // any text in it matches none. With one adapter on the bus, only index 0 exists.
    if (scenario.absent || vendor != scenario.vid || product != scenario.pid || index > 0 ||
        (description && *description) || (serial && std::strcmp(serial, scenario.serial)))
        return fail(ftdi, -3, "device not found");
    if (scenario.permission)
        return fail(ftdi, -4, "usb_open() failed");
    // The default from ftdi_init() lets the driver be detached, so sio fails only for a caller
    // that turned this off; held fails either way.
    if (scenario.held || (scenario.sio && ftdi->module_detach_mode == DONT_DETACH_SIO_MODULE))
        return fail(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    ++account().opens;
    account().interface = ftdi->interface;
    // A fresh adapter has its reset clock, no queued answers and MPSSE off, even if the last one
    // was pulled out.
    adapter = std::make_unique<Adapter>(scenario);
    ftdi->usb_dev = open_handle;
    ftdi->type = static_cast<ftdi_chip_type>(scenario.type);
    return 0;
}

int ftdi_usb_close(ftdi_context* ftdi)
{
    counted();
    // Closing twice is harmless: the second call finds usb_dev null and still returns 0.
    if (!closed(ftdi))
        close_device(ftdi);
    return 0;
}

void ftdi_deinit(ftdi_context* ftdi)
{
    counted();
    if (!closed(ftdi))
        close_device(ftdi);
}

void ftdi_free(ftdi_context* ftdi)
{
    counted();
    if (!closed(ftdi))
        close_device(ftdi);
    std::free(ftdi);
    // Written here as well, so the log can be read while the process is still running.
    write_account();
}

// Set-up calls: taken while the adapter is there.
int ftdi_usb_reset(ftdi_context* ftdi)
{
    counted();
    if (closed(ftdi))
        return fail(ftdi, -2, "USB device unavailable");
    return adapter->gone() ? fail(ftdi, -1, "FTDI reset failed") : 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency)
{
    counted();
    if (closed(ftdi))
        return fail(ftdi, -3, "USB device unavailable");
    if (latency < 1)
        return fail(ftdi, -1, "latency out of range. Only valid for 1-255");
    return adapter->gone() ? fail(ftdi, -2, "unable to set latency timer") : 0;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode)
{
    (void)bitmask;
    counted();
    if (closed(ftdi))
        return fail(ftdi, -2, "USB device unavailable");
    if (adapter->gone())
        return fail(ftdi, -1, "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?");
    // Leaving MPSSE mode makes take() count the bytes sent and drop them.
    adapter->set_mpsse(mode == BITMODE_MPSSE);
    ftdi->bitbang_enabled = mode != BITMODE_RESET;
    ftdi->bitbang_mode = mode;
    return 0;
}

int ftdi_tcioflush(ftdi_context* ftdi)
{
    counted();
    if (closed(ftdi))
        return fail(ftdi, -3, "USB device unavailable");
    return adapter->gone() ? fail(ftdi, -1, "FTDI purge of RX buffer failed") : 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size)
{
    counted();
    if (closed(ftdi))
        return fail(ftdi, -666, "USB device unavailable");
    ++account().round_trips;
    // There is no partial count: a pull halfway gives -1 although the commands before it did run.
    if (!adapter->take(buf, size))
        return fail(ftdi, -1, "usb bulk write failed");
    return size;
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size)
{
    counted();
    if (closed(ftdi))
        return fail(ftdi, -666, "USB device unavailable");
    if (adapter->gone())
        return fail(ftdi, -1, "usb bulk read failed");
    ++account().answer_reads;
    // May be fewer than size, or 0 when nothing is queued; the caller has to ask again for the
    // rest.
    return adapter->give(buf, size);
}

// Answers asked for ahead: collected when the caller waits for them.
ftdi_transfer_control* ftdi_read_data_submit(ftdi_context* ftdi, unsigned char* buf, int size)
{
    counted();
    if (closed(ftdi) || adapter->gone())
        return nullptr;
    // Only the request is noted, so buf must stay valid until the transfer is done or cancelled.
    // Answers queued after this call can still fill it.
    auto* tc = static_cast<ftdi_transfer_control*>(std::calloc(1, sizeof(ftdi_transfer_control)));
    tc->buf = buf;
    tc->size = size;
    tc->ftdi = ftdi;
    return tc;
}

int ftdi_transfer_data_done(ftdi_transfer_control* tc)
{
    counted();
    ftdi_context* ftdi = tc->ftdi;
    int result;
    if (closed(ftdi) || adapter->gone()) {
        ftdi->error_str = "usb bulk read failed";
        result = -1;
    } else {
        ++account().answer_reads;
        result = adapter->give(tc->buf, tc->size);
    }
    // The handle is used up whether the read succeeded or failed, so the caller must not touch tc
    // again.
    std::free(tc);
    return result;
}

void ftdi_transfer_data_cancel(ftdi_transfer_control* tc, struct timeval* to)
{
    (void)to;
    counted();
    // Nothing was taken from the queue for this request, so its answers remain for the next read.
    std::free(tc);
}

const char* ftdi_get_error_string(ftdi_context* ftdi)
{
    counted();
    return ftdi && ftdi->error_str ? ftdi->error_str : "";
}

}  // extern "C"
