// Reads parport0's base-addr file each way a program can open it (fopen, open,
// openat) and prints what each gave, one line each: run under the stand-in, it
// shows that glibc's routes all reach it. Then breaks two of ppdev's rules
// (a register access before the claim, exclusive use asked after it) and
// prints the refusals.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char path[] = "/proc/sys/dev/parport/parport0/base-addr";

void show(const char* how, int fd)
{
    char text[64] = "";
    ssize_t got = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0)
        close(fd);
    text[got > 0 ? got : 0] = '\0';
    std::printf("%s %s", how, got > 0 ? text : "-\n");
}

}  // namespace

int main()
{
    char text[64] = "";
    if (std::FILE* f = std::fopen(path, "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = '\0';
        std::fclose(f);
    }
    std::printf("fopen %s", text[0] ? text : "-\n");
    show("open", open(path, O_RDONLY));
    show("openat", openat(AT_FDCWD, path, O_RDONLY));

    int fd = open("/dev/parport0", O_RDWR);
    unsigned char value = 0x80;
    int r = ioctl(fd, PPWDATA, &value);
    std::printf("unclaimed write: %s\n", r == 0 ? "done" : std::strerror(errno));
    r = ioctl(fd, PPCLAIM) == 0 ? ioctl(fd, PPEXCL) : 0;
    std::printf("late exclusive use: %s\n", r == 0 ? "done" : std::strerror(errno));
    if (ioctl(fd, PPRELEASE) != 0)
        std::printf("release: %s\n", std::strerror(errno));
    close(fd);
    return 0;
}
