// pexaro-sim's whole command line run in-process (sim_main): arbitrary
// argument vectors, in a scratch folder that holds a few cartridge files.
// The input:
//   byte 0    bits 0-3: how many of the input's last bytes are keys for the
//             bench tests (after them every key is q); bits 4-6: how many
//             times key_waiting first says that no key is waiting
//   the rest  the arguments, each ended by a zero byte, then the keys
// Arguments that could name a place outside the folder (absolute, "=/",
// "..") are refused, and so are the traces, which write a line per port
// access. When no argument names a cartridge, an empty box is put first: the
// demo cartridge would make a READ take a quarter of a second.
// Whatever the arguments, the run ends with one of pexaro-sim's statuses,
// writes no file that the arguments do not name, and breaks no rule of the
// box's protocol (the box then ends the process, and libFuzzer reports it).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/image_file.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_cartridge.h"
#include "fuzz/scratch.h"
#include "platform/keyboard.h"
#include "sim/sim_front.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixture {
    const char* name;
    Bytes bytes;
};
std::vector<Fixture> fixtures;

void make_fixtures()
{
    const Bytes rom = random_rom(256, 1);
    ImageHeader h;
    build_image_header(&h, "FUZZ", "PEXARO", 256, 0);
    Bytes image(reinterpret_cast<const std::uint8_t*>(&h), reinterpret_cast<const std::uint8_t*>(&h) + sizeof h);
    image.insert(image.end(), rom.begin(), rom.end());
    fixtures = {{"b64.rom", rom}, {"b64.lnx", image}, {"bad.rom", Bytes(1000, 0x5a)}};
}

void lay_out_folder()
{
    clear_current_folder();
    for (const Fixture& f : fixtures)
        write_file(f.name, f.bytes);
    fuzz_check(mkdir("dir", 0755) == 0, "the scratch folder takes a subfolder");
}

// Keys from the input, then q for ever; key_waiting says no a few times first.
class ScriptedKeys final : public KeySource {
public:
    ScriptedKeys(const std::uint8_t* keys, std::size_t n, int no_key) : keys_(keys), n_(n), no_key_(no_key) {}
    int waiting() override
    {
        if (no_key_ > 0) {
            --no_key_;
            return 0;
        }
        return 1;
    }
    int take() override { return next_ < n_ ? keys_[next_++] : 'q'; }

private:
    const std::uint8_t* keys_;
    std::size_t n_, next_ = 0;
    int no_key_;
};

bool starts_with(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool refused(const std::string& a)
{
    return a[0] == '/' || a.find("=/") != std::string::npos || a.find("..") != std::string::npos ||
           starts_with(a, "--port-log") || starts_with(a, "--vcd");
}

bool names_cartridge(const std::string& a)
{
    return starts_with(a, "--bank0") || starts_with(a, "--bank1") || starts_with(a, "--image") ||
           starts_with(a, "--no-cart");
}

// A path as the folder's listing shows it: no empty or "." parts; letters in
// capitals, so that a tool that took the name in capitals still matches.
std::string normal_path(const std::string& path)
{
    std::string out, part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            const char c = path[i];
            part += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            continue;
        }
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        part.clear();
    }
    return out;
}

bool named(const std::string& entry, const std::vector<std::string>& args)
{
    const std::string e = normal_path(entry);
    for (const std::string& a : args) {
        if (normal_path(a) == e)
            return true;
        const std::size_t eq = a.find('=');
        if (eq != std::string::npos && normal_path(a.substr(eq + 1)) == e)
            return true;
    }
    return false;
}

void check_folder(const std::vector<std::string>& args)
{
    for (const std::string& entry : list_current_folder()) {
        if (entry == "dir")
            continue;
        const Fixture* fixture = nullptr;
        for (const Fixture& f : fixtures)
            if (entry == f.name)
                fixture = &f;
        if (fixture && read_file(fixture->name) == fixture->bytes)
            continue;
        fuzz_check(named(entry, args), "pexaro-sim writes only the files its arguments name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    enter_scratch_folder(argc, argv);
    make_fixtures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const std::size_t key_count = data[0] & 15u;
    if (size - 1 < key_count)
        return -1;
    const std::uint8_t* keys = data + size - key_count;

    std::vector<std::string> args;
    std::string arg;
    for (const std::uint8_t* p = data + 1; p < keys; ++p) {
        if (*p) {
            arg += char(*p);
            continue;
        }
        args.push_back(arg);
        arg.clear();
    }
    bool cartridge = false;
    for (const std::string& a : args) {
        if (!a.empty() && refused(a))
            return -1;
        cartridge = cartridge || names_cartridge(a);
    }

    std::vector<std::string> argv_text{"pexaro-sim"};
    if (!cartridge)
        argv_text.push_back("--no-cart");
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    lay_out_folder();
    ScriptedKeys key_source(keys, key_count, (data[0] >> 4) & 7);
    attach_key_source(&key_source);
    const int status = sim_main(int(argv.size() - 1), argv.data());
    attach_key_source(nullptr);

    fuzz_check(status >= 0 && status <= 2, "pexaro-sim ends with 1, 0 or 2 (3 ends the process)");
    check_folder(args);
    return 0;
}
