#include "dump/dump_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "dump/progress.h"

namespace {

// The temporary that a signal takes away, and the handlers it then hands
// the signal on to (the progress line's, or the default).
char temporary_name[4096 + 16] = "";
const int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP};
void (*previous[3])(int) = {SIG_DFL, SIG_DFL, SIG_DFL};

void remove_and_end(int sig)
{
    if (temporary_name[0])
        unlink(temporary_name);
    for (int i = 0; i < 3; ++i) {
        if (cleaned_signals[i] != sig)
            continue;
        std::signal(sig, previous[i]);
        if (previous[i] != SIG_DFL && previous[i] != SIG_IGN) {
            previous[i](sig);
            return;
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void watch_temporary(const char* name)
{
    const std::size_t n = std::strlen(name);
    temporary_name[0] = 0;
    if (n >= sizeof temporary_name)
        return;
    std::memcpy(temporary_name, name, n + 1);
}

void install_cleanup()
{
    for (int i = 0; i < 3; ++i) {
        previous[i] = std::signal(cleaned_signals[i], remove_and_end);
        // A signal the run was started to ignore (nohup) stays ignored.
        if (previous[i] == SIG_IGN)
            std::signal(cleaned_signals[i], SIG_IGN);
    }
}

void remove_cleanup()
{
    temporary_name[0] = 0;
    for (int i = 0; i < 3; ++i)
        if (previous[i] != SIG_IGN)
            std::signal(cleaned_signals[i], previous[i]);
}

}  // namespace

DumpOutput::~DumpOutput()
{
    discard();
    if (!name_.empty())
        remove_cleanup();
}

int DumpOutput::start(const char* name)
{
    out_.reset(new ImageOutput(name));
    if (!*out_) {
        tell("%s: cannot write: %s\n", name, std::strerror(out_->open_errno()));
        out_.reset();
        return 0;
    }
    watch_temporary(out_->temporary());
    return 1;
}

int DumpOutput::open(const char* file)
{
    install_cleanup();
    name_ = file;
    struct stat st;
    const int stood = lstat(file, &st) == 0;
    if (!start(file))
        return 0;
    // Written directly (a device, a pipe), there is nothing to keep.
    in_place_ = !out_->temporary()[0];
    replaces_ = stood && !in_place_;
    return 1;
}

void DumpOutput::discard()
{
    if (out_)
        out_->discard();
    out_.reset();
    temporary_name[0] = 0;
}

std::string DumpOutput::write(const DumpOptions& o, const ImageHeader& header, const DumpRead& r, int trusted)
{
    std::string name = name_;
    if (!trusted && replaces_) {
        discard();
        name = untrusted_name(name_.c_str());
        if (!start(name.c_str()))
            return "";
    }
    std::FILE* f = out_->get();
    int ok = o.format == ImageFormat::lyx || write_image_header(f, header);
    for (int b = 0; b < 2 && ok; ++b)
        for (int p = 0; p < pages_per_bank && r.page_size[b] && ok; ++p)
            ok = write_image_page(f, &r.data[b][std::size_t(p) * r.page_size[b]], r.page_size[b]);
    if (!ok || !out_->commit()) {
        const int e = errno;
        discard();
        if (replaces_)
            tell("%s: write failed: %s; the earlier %s is as it was\n", name.c_str(), std::strerror(e),
                 name_.c_str());
        else
            tell("%s: write failed: %s\n", name.c_str(), std::strerror(e));
        return "";
    }
    temporary_name[0] = 0;
    if (trusted && !in_place_)
        unlink(untrusted_name(name_.c_str()).c_str());
    return name;
}
