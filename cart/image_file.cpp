#include "cart/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Text into a zero-filled field; a text that fills the field has no zero.
void put_text(char* field, std::size_t size, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(field, text, n < size ? n : size);
}

constexpr char part_suffix[] = ".part";

int starts_with_proc(const char* path)
{
    return std::strncmp(path, "/proc/", 6) == 0;
}

// A name written in place: a device, FIFO or socket, and the names that stand
// for one of the process's own descriptors (a link into /proc, or a name in a
// /proc folder): a file beside those would be no file of the user's. st:
// what stands under the name, or nullptr when nothing does.
int written_in_place(const char* name, const struct stat* st)
{
    if (st && !S_ISREG(st->st_mode))
        return 1;
    if (starts_with_proc(name))
        return 1;
    char target[64];
    ssize_t n = readlink(name, target, sizeof target - 1);
    if (n > 0) {
        target[n] = 0;
        if (starts_with_proc(target))
            return 1;
    }
    const char* slash = std::strrchr(name, '/');
    if (!slash)
        return 0;
    char folder[4096];
    std::size_t len = std::size_t(slash - name);
    if (len == 0 || len >= sizeof folder)
        return 0;
    std::memcpy(folder, name, len);
    folder[len] = 0;
    char real[PATH_MAX];
    return realpath(folder, real) && starts_with_proc(real);
}

// The temporary file, fresh: whatever stood under its name (a partial image
// of an earlier run, a link planted there) goes first, so nothing is written
// through it.
std::FILE* open_part(const char* part, mode_t mode)
{
    if (unlink(part) != 0 && errno != ENOENT)
        return nullptr;
    int fd = open(part, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        int e = errno;
        ::close(fd);
        unlink(part);
        errno = e;
    }
    return f;
}

}  // namespace

ImageOutput::ImageOutput(const char* name) : name_(name)
{
    std::size_t n = std::strlen(name);
    struct stat st;
    const int existed = n && stat(name, &st) == 0;
    // An empty name names no file, and ".part" would be one: it is opened as
    // it stands, and fails.
    if (n == 0 || written_in_place(name, existed ? &st : nullptr) || n + sizeof part_suffix > sizeof part_) {
        f_ = std::fopen(name, "wb");
        open_errno_ = f_ ? 0 : errno;
        return;
    }
    mode_t mode = 0666;
    if (existed) {
        // The rename would replace a file that opening for writing refuses.
        int fd = open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            open_errno_ = errno;
            return;
        }
        ::close(fd);
        // The new image keeps the permissions of the one it replaces.
        mode = st.st_mode & 0777;
    }
    std::memcpy(part_, name, n);
    std::memcpy(part_ + n, part_suffix, sizeof part_suffix);
    f_ = open_part(part_, mode);
    open_errno_ = f_ ? 0 : errno;
    if (f_ && existed)
        fchmod(fileno(f_), mode);  // the umask may have taken bits the old file had
}

ImageOutput::~ImageOutput()
{
    if (f_)
        std::fclose(f_);
}

int ImageOutput::commit()
{
    if (!f_) {
        errno = open_errno_ ? open_errno_ : EBADF;
        return 0;
    }
    // A full disk often shows only when the buffer is handed over, or at close.
    int ok = std::fflush(f_) == 0 && !std::ferror(f_);
    int e = ok ? 0 : errno;
    // On the disk before it takes the name: a crash after the rename must
    // not leave an empty file where the old image stood.
    if (ok && part_[0] && fsync(fileno(f_)) != 0) {
        ok = 0;
        e = errno;
    }
    if (std::fclose(f_) != 0 && ok) {
        ok = 0;
        e = errno;
    }
    f_ = nullptr;
    if (ok && part_[0] && rename(part_, name_) != 0) {
        ok = 0;
        e = errno;
    }
    if (ok)
        part_[0] = 0;  // it is the name now
    if (!ok)
        errno = e ? e : EIO;
    return ok;
}

void ImageOutput::discard()
{
    if (f_)
        std::fclose(f_);
    f_ = nullptr;
    if (part_[0])
        unlink(part_);
    part_[0] = 0;
}

PlainOpen open_plain_file(const char* path, OpenFile* file, long long* length)
{
    // O_NONBLOCK: opening a FIFO without a writer would wait for one.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return PlainOpen::cannot_open;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return PlainOpen::not_plain;
    }
    std::FILE* f = nullptr;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(f = fdopen(fd, "rb"))) {
        int e = errno;
        ::close(fd);
        errno = e;
        return PlainOpen::cannot_open;
    }
    file->adopt(f);
    if (length)
        *length = st.st_size;
    return PlainOpen::ok;
}

int OpenFile::close()
{
    if (!f_)
        return 1;
    // A full disk often shows only when the buffer is handed over, or at close.
    int ok = std::fflush(f_) == 0 && !std::ferror(f_);
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
}

void build_image_header(ImageHeader* header, const char* name, const char* maker,
                        std::uint16_t bank0_page_size, std::uint16_t bank1_page_size)
{
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, image_magic, sizeof image_magic);
    // A 32-character name fills its field; the maker's field follows directly.
    put_text(header->cartname, sizeof header->cartname, name);
    put_text(header->manuf, sizeof header->manuf, maker);
    put_u16(header->bank0_page_size, bank0_page_size);
    put_u16(header->bank1_page_size, bank1_page_size);
    put_u16(header->version, image_version);
}

HeaderCheck read_image_header(std::FILE* f, ImageHeader* header)
{
    if (std::fread(header, 1, sizeof *header, f) != sizeof *header)
        return HeaderCheck::short_read;
    if (std::memcmp(header->magic, image_magic, sizeof image_magic) != 0)
        return HeaderCheck::bad_magic;
    if (header->bank0_page_size[0] != 0)
        return HeaderCheck::unended_magic;
    if (get_u16(header->version) != image_version)
        return HeaderCheck::bad_version;
    return HeaderCheck::ok;
}

int read_image_page(std::FILE* f, std::uint8_t* buffer, std::uint16_t page_size)
{
    return std::fread(buffer, 1, page_size, f) == page_size;
}

int write_image_header(std::FILE* f, const ImageHeader& header)
{
    return std::fwrite(&header, sizeof header, 1, f) == 1;
}

int write_image_page(std::FILE* f, const std::uint8_t* buffer, std::uint16_t page_size)
{
    return std::fwrite(buffer, 1, page_size, f) == page_size;
}
