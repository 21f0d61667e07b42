/*
 * Carries one image from an opened temporary to its committed name. open must come first and
 * succeed, since write uses out_ unchecked; start pairs each new output with the signal cleanup,
 * and discard undoes both.
 */
#include "dump/dump_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dump/progress.h"

DumpOutput::~DumpOutput()
{
    discard();
}

int DumpOutput::start(const char* name)
{
    out_.reset(new ImageOutput(name));
    if (!*out_) {
        tell("%s: cannot write: %s\n", name, std::strerror(out_->open_errno()));
        out_.reset();
        return 0;
    }
    remove_on_signal(out_->temporary());
    return 1;
}

int DumpOutput::open(const char* file)
{
    name_ = file;
    struct stat st;
    // Asked before start, which may open FILE itself. lstat does not follow links, so a link
    // counts as standing even when its target is missing.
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
    remove_on_signal(nullptr);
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
    // Bank 0's pages go out before bank 1's; an absent bank has page size 0 and is skipped, so its
    // empty data is not indexed.
    int ok = o.format == ImageFormat::lyx || write_image_header(f, header);
    for (int b = 0; b < 2 && ok; ++b)
        for (int p = 0; p < pages_per_bank && r.page_size[b] && ok; ++p)
            ok = write_image_page(f, &r.data[b][std::size_t(p) * r.page_size[b]], r.page_size[b]);
    if (!ok || !out_->commit()) {
        // Saved first, because the cleanup in discard may change errno.
        const int e = errno;
        discard();
        if (replaces_)
            tell("%s: write failed: %s; the earlier %s is as it was\n", name.c_str(), std::strerror(e),
                 name_.c_str());
        else
            tell("%s: write failed: %s\n", name.c_str(), std::strerror(e));
        return "";
    }
    remove_on_signal(nullptr);
    if (trusted && !in_place_)
        unlink(untrusted_name(name_.c_str()).c_str());
    return name;
}
