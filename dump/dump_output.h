#pragma once
// The image's file. It is opened before the cartridge is read, so that a
// destination that cannot be written stops the run before the minutes of
// reading; until it is committed its temporary is removed on every way out,
// Ctrl-C and SIGTERM included. A dump that cannot be trusted does not replace
// an earlier FILE: its image goes beside it, as FILE.untrusted.
#include <memory>
#include <string>

#include "cart/image_file.h"
#include "dump/dump_options.h"
#include "dump/dump_read.h"

class DumpOutput {
public:
    DumpOutput() = default;
    ~DumpOutput();  // discards what was not committed
    DumpOutput(const DumpOutput&) = delete;
    DumpOutput& operator=(const DumpOutput&) = delete;
    // Opens FILE's temporary (or FILE, where it is written directly). 1, or
    // 0 with "FILE: cannot write: ..." on standard error.
    int open(const char* file);
    // No image: an earlier FILE stays as it was, and nothing is left beside it.
    void discard();
    // Writes the image: into FILE, or, when the dump cannot be trusted and
    // would replace a FILE that stood there, into FILE.untrusted. A trusted
    // image in FILE takes a stale FILE.untrusted away. The name written, or
    // "" when the write failed (said on standard error).
    std::string write(const DumpOptions& o, const ImageHeader& header, const DumpRead& r, int trusted);

private:
    int start(const char* name);
    std::unique_ptr<ImageOutput> out_;
    std::string name_;
    int replaces_ = 0;  // a FILE stands that the commit would replace
    int in_place_ = 0;  // FILE is written directly: no FILE.untrusted beside it
};

// FILE's name for the image of a dump that cannot be trusted.
inline std::string untrusted_name(const char* file)
{
    return std::string(file) + ".untrusted";
}
