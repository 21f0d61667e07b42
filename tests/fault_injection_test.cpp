// What the tool does when things go wrong, end to end through pexaro-sim: a
// cartridge pulled out, a noisy link, no box, a full disk, a bad or hostile
// file name. Each case gives the messages, the exit status and the state of
// the file afterwards; in none may any other file change.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "cart/image_file.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// The analyses read 4096 bytes of each bank before the first page of a READ.
constexpr int analysis_reads = 2 * 4096;
std::string pull_after_pages(int pages)
{
    return "pull=" + std::to_string(analysis_reads + 256 * pages);
}

const std::string read_ok = "READ     : OK                         \n";
const std::string verify_ok = "VERIFY   : OK                       \n";
const std::string verify_failed = "VERIFY   : FAILED                   \n";
const std::string read_failed = "ERROR    : Cartridge read failed\n";
const std::string analysed = "ANALYSE  : BANK0 64K\nANALYSE  : BANK1 N/A\n";
const std::string not_working =
    "LOOPBACK : FAILED\n"
    "ERROR    : PEXARO doesn't appear to be working ????\n"
    "ERROR    : (Check its plugged in and switched on)\n";

const std::string spaced_name = "my dump \xc3\xa9\xff.lnx";  // UTF-8 e acute, then a byte no encoding has
const std::string long_name = std::string(300, 'x') + ".lnx";  // past NAME_MAX

// The console without the progress texts and their backspaces, which the
// transcript tests check: what is left are the lines a user reads.
std::string messages(const std::string& out)
{
    static const std::regex progress("(Reading|Verifying) BANK[01]: Page <[0-9]{3}> of <256>\b*");
    return std::regex_replace(out, progress, "");
}

std::vector<std::string> split_lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t end = s.find('\n', at);
        end = end == std::string::npos ? s.size() : end + 1;
        lines.push_back(s.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Expected lines against actual ones. A line "...\n" stands for any lines;
// a line ending in "*\n" for one or more lines that begin with what is
// before the star (faults drawn at random spoil bytes a test cannot name).
bool lines_match(const std::vector<std::string>& want, std::size_t w, const std::vector<std::string>& got,
                 std::size_t g)
{
    if (w == want.size())
        return g == got.size();
    const std::string& line = want[w];
    if (line == "...\n") {
        for (std::size_t k = g; k <= got.size(); ++k)
            if (lines_match(want, w + 1, got, k))
                return true;
        return false;
    }
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "*\n") == 0) {
        const std::string prefix = line.substr(0, line.size() - 2);
        std::size_t k = g;
        while (k < got.size() && got[k].compare(0, prefix.size(), prefix) == 0) {
            ++k;
            if (lines_match(want, w + 1, got, k))
                return true;
        }
        return false;
    }
    return g < got.size() && got[g] == line && lines_match(want, w + 1, got, g + 1);
}

// What the named file holds after the run.
enum class After {
    absent,   // it is not there
    kept,     // what it held before
    image,    // the image of the cartridge, byte for byte
    pulled,   // the image's length, pages up to the pull as read, 0xFF after
    stuck,    // the image with data line 3 stuck at 1 in every byte
    written,  // the image's length, its bytes spoilt where the fault struck
    device,   // a device or a folder: nothing to look at
};

struct Case {
    const char* what;
    Args sim;           // pexaro-sim's options besides the cartridge
    Args tool;          // pexaro's arguments
    std::string out;    // standard output without progress texts
    int status;
    After after;
    int pages = 0;      // After::pulled: the pages read before the pull
    std::string file;   // the file the command names
    Bytes before = {};  // what the file holds before the run; none when empty
    mode_t mode = 0;    // the file's mode before the run, when not 0
    std::string err = "";  // standard error: the system's reason for a file that failed
};

class FaultInjection : public ::testing::Test {
protected:
    TempDir dir;
    Bytes rom = random_rom(256, 77);
    Bytes image;

    void SetUp() override
    {
        ImageHeader h;
        build_image_header(&h, "N", "M", 256, 0);
        image.assign(reinterpret_cast<const std::uint8_t*>(&h), reinterpret_cast<const std::uint8_t*>(&h) + sizeof h);
        image.insert(image.end(), rom.begin(), rom.end());
        write_file(dir.file("b64.rom"), rom);
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    }

    std::vector<std::string> folder() const
    {
        std::vector<std::string> names;
        for (const std::string& d : {std::string(""), std::string("sub/")}) {
            DIR* in = opendir(dir.file(d).c_str());
            if (!in)
                continue;
            while (dirent* e = readdir(in))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(d + e->d_name);
            closedir(in);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    Bytes expected(const Case& c) const
    {
        Bytes b = image;
        if (c.after == After::pulled)
            std::fill(b.begin() + 64 + 256 * c.pages, b.end(), 0xff);
        if (c.after == After::stuck)
            for (std::size_t i = 64; i < b.size(); ++i)
                b[i] |= 0x08;
        return b;
    }

    void run(const Case& c, const std::string& runner = "", const Args& runner_args = {})
    {
        const bool local = !c.file.empty() && c.file[0] != '/';
        if (!c.before.empty())
            write_file(dir.file(c.file), c.before);
        if (c.mode) {
            ASSERT_EQ(chmod(dir.file(c.file).c_str(), c.mode), 0);
        }
        const std::vector<std::string> fixtures = folder();

        Args args = runner_args;
        if (!runner.empty())
            args.push_back(PEXARO_SIM_PATH);
        args.insert(args.end(), {"--bank0", "b64.rom"});
        args.insert(args.end(), c.sim.begin(), c.sim.end());
        args.push_back("--");
        args.insert(args.end(), c.tool.begin(), c.tool.end());
        RunResult r = runner.empty() ? run_sim(args, "", dir.path()) : run_program(runner, args, "", dir.path());

        EXPECT_TRUE(lines_match(split_lines(c.out), 0, split_lines(messages(r.out)), 0))
            << c.what << "\n--- wanted:\n" << c.out << "--- got:\n" << messages(r.out);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;

        std::vector<std::string> want = fixtures;
        const bool made = c.after != After::absent && c.after != After::device;
        if (local && made && std::find(want.begin(), want.end(), c.file) == want.end())
            want.push_back(c.file);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(folder(), want) << c.what << ": only the named file may change";

        struct stat st;
        const std::string path = local ? dir.file(c.file) : c.file;
        switch (c.after) {
        case After::absent:
            EXPECT_NE(stat(path.c_str(), &st), 0) << c.what;
            break;
        case After::kept:
            EXPECT_EQ(read_file(path), c.before) << c.what;
            break;
        case After::image:
        case After::pulled:
        case After::stuck:
            EXPECT_TRUE(read_file(path) == expected(c)) << c.what;
            break;
        case After::written:
            EXPECT_EQ(read_file(path).size(), image.size()) << c.what;
            break;
        case After::device:
            break;
        }
        // What the named file held is all a run may change: the ROM stays.
        EXPECT_EQ(read_file(dir.file("b64.rom")), rom) << c.what;
    }

    // The first 16 offsets of the page at which the cartridge, pulled out,
    // reads otherwise than the file: a pulled cartridge reads 0xFF.
    std::string pulled_mismatches(int page) const
    {
        std::string lines;
        int found = 0;
        for (int o = 0; o < 256 && found < 16; ++o) {
            if (rom[std::size_t(page) * 256 + std::size_t(o)] == 0xff)
                continue;
            char line[80];
            std::snprintf(line, sizeof line, "VERIFY   : Mismatch in BANK<0>:PAGE<%02x>:OFFSET<%03x>\n", page, o);
            lines += line;
            ++found;
        }
        return lines + "VERIFY   : Too many errors in BANK0, aborting\n";
    }
};

TEST_F(FaultInjection, EachFaultEndsWithItsMessageStatusAndFile)
{
    const Bytes old_image(131136, 0x11);
    const Case cases[] = {
        // The cartridge pulled out after 100 pages: verification finds an
        // empty bank where the header records one. The file stays as written.
        {"pulled during READ", {"--fault", pull_after_pages(100)}, {"read", "p.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + "ANALYSE  : BANK0 N/A\nERROR    : Cartridge BANK0 size mismatch\n" +
             read_failed,
         0, After::pulled, 100, "p.lnx"},
        // Without verification READ trusts the box: the pages after the pull
        // are written as the box gave them, 0xFF, and the run succeeds.
        {"pulled during READ -n", {"--fault", pull_after_pages(100)}, {"-n", "read", "p.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok, 1, After::pulled, 100, "p.lnx"},
        // A READ that fails still replaces the image it was told to write.
        {"pulled during READ over an old image", {"--fault", pull_after_pages(10)}, {"read", "old.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + "ANALYSE  : BANK0 N/A\nERROR    : Cartridge BANK0 size mismatch\n" +
             read_failed,
         0, After::pulled, 10, "old.lnx", old_image},
        {"pulled during VERIFY", {"--fault", pull_after_pages(50)}, {"verify", "good.lnx"},
         "LOOPBACK : OK\n" + analysed + pulled_mismatches(50) + verify_failed, 0, After::kept, 0, "good.lnx", image},
        // Every status read flipped one time in a thousand: the start-up
        // self-test fails before any file is touched.
        {"noisy link", {"--fault", "flip=0.001"}, {"read", "f.lnx", "n", "m"}, not_working, 0, After::absent, 0,
         "f.lnx"},
        // One in a hundred thousand: the self-test passes, the read takes
        // spoilt bits, and verification finds them.
        {"slightly noisy link", {"--fault", "flip=0.00001"}, {"read", "f.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + analysed + "VERIFY   : Mismatch in BANK<0>:*\n" + verify_failed +
             read_failed,
         0, After::written, 0, "f.lnx"},
        {"slightly noisy link during VERIFY", {"--fault", "flip=0.00001"}, {"verify", "good.lnx"},
         "LOOPBACK : OK\n" + analysed + "VERIFY   : Mismatch in BANK<0>:*\n" + verify_failed, 0, After::kept, 0,
         "good.lnx", image},
        // A dirty contact on one page: the two reads of it differ.
        {"flaky page", {"--fault", "flaky=5"}, {"read", "d.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + analysed + "VERIFY   : Mismatch in BANK<0>:PAGE<05>:*\n" +
             verify_failed + read_failed,
         0, After::written, 0, "d.lnx"},
        // A data line stuck high reads the same wrong bytes every time: no
        // read of the cartridge alone can tell (a comparison with a known
        // dump can).
        {"stuck data line", {"--fault", "data-bit=3:1"}, {"read", "s.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + analysed + verify_ok, 1, After::stuck, 0, "s.lnx"},
        {"no box", {"--no-box"}, {"read", "x.lnx", "n", "m"}, not_working, 0, After::absent, 0, "x.lnx"},
        {"box on LPT2, tool on LPT1", {"--lpt", "2"}, {"read", "x.lnx", "n", "m"}, not_working, 0, After::absent, 0,
         "x.lnx"},
        {"box on LPT2, tool on LPT2", {"--lpt", "2"}, {"-p2", "-n", "read", "x.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok, 1, After::image, 0, "x.lnx"},
        // A full disk shows when the first buffer is handed over.
        {"full disk", {}, {"read", "/dev/full", "n", "m"},
         "LOOPBACK : OK\n" + analysed + "\nERROR    : Disk write operation failed on /dev/full\n" + read_failed, 0,
         After::device, 0, "/dev/full", {}, 0, "pexaro: cannot write /dev/full: No space left on device\n"},
        {"full disk -n", {}, {"-n", "read", "/dev/full", "n", "m"},
         "LOOPBACK : OK\n" + analysed + "\nERROR    : Disk write operation failed on /dev/full\n" + read_failed, 0,
         After::device, 0, "/dev/full", {}, 0, "pexaro: cannot write /dev/full: No space left on device\n"},
        // /dev/full reads as endless zeros.
        {"verify the full disk", {}, {"verify", "/dev/full"}, "LOOPBACK : OK\nERROR    : /dev/full is not a lynx image\n",
         0, After::device, 0, "/dev/full"},
        {"folder that does not exist", {}, {"read", "none/x.lnx", "n", "m"}, "LOOPBACK : OK\n" + analysed + read_failed,
         0, After::absent, 0, "none/x.lnx", {}, 0, "pexaro: cannot write none/x.lnx: No such file or directory\n"},
        {"verify in a folder that does not exist", {}, {"verify", "none/x.lnx"},
         "LOOPBACK : OK\nERROR    : Could not open none/x.lnx\n", 0, After::absent, 0, "none/x.lnx", {}, 0,
         "pexaro: cannot open none/x.lnx: No such file or directory\n"},
        {"name of a folder", {}, {"read", "sub", "n", "m"}, "LOOPBACK : OK\n" + analysed + read_failed, 0,
         After::device, 0, "sub", {}, 0, "pexaro: cannot write sub: Is a directory\n"},
        {"verify a folder", {}, {"verify", "sub"}, "LOOPBACK : OK\nERROR    : Disk read operation failed on sub\n", 0,
         After::device, 0, "sub", {}, 0, "pexaro: cannot read sub: Is a directory\n"},
        // READ replaces an existing image whole: nothing of the longer old
        // file is left behind the new one.
        {"existing image replaced", {}, {"read", "old.lnx", "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + analysed + verify_ok, 1, After::image, 0, "old.lnx", old_image},
        // The name is used as typed: spaces, case and bytes outside ASCII.
        {"name with spaces and non-ASCII bytes", {}, {"read", spaced_name, "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_ok + analysed + verify_ok, 1, After::image, 0, spaced_name},
        {"verify a name with spaces and non-ASCII bytes", {}, {"verify", spaced_name},
         "LOOPBACK : OK\n" + analysed + verify_ok, 1, After::kept, 0, spaced_name, image},
        {"name longer than the system allows", {}, {"read", long_name, "n", "m"},
         "LOOPBACK : OK\n" + analysed + read_failed, 0, After::absent, 0, long_name, {}, 0,
         "pexaro: cannot write " + long_name + ": File name too long\n"},
        {"verify a name longer than the system allows", {}, {"verify", long_name},
         "LOOPBACK : OK\nERROR    : Could not open " + long_name + "\n", 0, After::absent, 0, long_name, {}, 0,
         "pexaro: cannot open " + long_name + ": File name too long\n"},
        // Typing errors: refused before any file is made.
        {"maker left out", {}, {"read", "t.lnx", "name"},
         "LOOPBACK : OK\nERROR    : Missing Cartname/Manufacturer arguments\n", 0, After::absent, 0, "t.lnx"},
        {"command misspelt", {}, {"raed", "t.lnx", "n", "m"},
         "LOOPBACK : OK\n...\nInvalid command argument - Use READ/WRITE/VERIFY/TEST\n", 0, After::absent, 0, "t.lnx"},
    };
    for (const Case& c : cases) {
        run(c);
        if (c.file[0] != '/')
            ::unlink(dir.file(c.file).c_str());
    }
}

// A file the user may not write. Root may write any file whatever its mode,
// so as root the tool runs as nobody, through setpriv, on a folder nobody may
// enter and read.
TEST_F(FaultInjection, ReadOnlyFileIsLeftAsItWas)
{
    const std::string setpriv = "/usr/bin/setpriv";
    const Args as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    const bool root = geteuid() == 0;
    if (root) {
        if (access(setpriv.c_str(), X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv: root writes a read-only file";
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        Args probe = as_nobody;
        probe.insert(probe.end(), {PEXARO_SIM_PATH, "--help"});
        if (run_program(setpriv, probe, "", dir.path()).out.find("Usage: pexaro-sim") == std::string::npos)
            GTEST_SKIP() << "running as root, and nobody may not run pexaro-sim where it was built";
    }
    const Case c = {"read-only file", {}, {"read", "ro.lnx", "n", "m"}, "LOOPBACK : OK\n" + analysed + read_failed, 0,
                    After::kept, 0, "ro.lnx", Bytes(131136, 0x22), 0444,
                    "pexaro: cannot write ro.lnx: Permission denied\n"};
    if (root)
        run(c, setpriv, as_nobody);
    else
        run(c);
}

}  // namespace
