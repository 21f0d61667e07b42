// The README's commands on a machine as it comes: the Debian packages that
// are missing are installed, or named in one line where they cannot be, and
// make demo reads and verifies with none of the test-only packages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

void write_mode(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    write_text(path, text);
    chmod(path.c_str(), mode);
}

// deps/ copied beside stand-ins for dpkg-query, which says libexpat1-dev is
// missing, and apt-get, which writes down how it was called. PATH holds
// them and the few tools the installer uses, and no sudo.
class DepsInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(dir.path().c_str(), 0755);
        mkdir(dir.file("deps").c_str(), 0755);
        mkdir(bin.c_str(), 0755);
        for (const char* f : {"install", "packages.txt"})
            write_mode(dir.file("deps/") + f, read_text(std::string(PEXARO_SOURCE_DIR "/deps/") + f));
        write_mode(bin + "/dpkg-query",
                   "#!/bin/sh\nfor a; do p=$a; done\n"
                   "[ \"$p\" = libexpat1-dev ] || echo 'install ok installed'\n",
                   0755);
        write_mode(bin + "/apt-get", "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/apt-get.log\"\n", 0755);
        for (const char* tool : {"sh", "dirname", "grep", "id", "env", "cat"}) {
            std::string path = "/usr/bin/" + std::string(tool);
            if (access(path.c_str(), X_OK) != 0)
                path = "/bin/" + std::string(tool);
            ASSERT_EQ(symlink(path.c_str(), (bin + "/" + tool).c_str()), 0) << tool;
        }
    }
    RunResult install(void (*in_child)(), const std::string& uses)
    {
        return finish_program(start_program(
            "/bin/sh", {"-c", "PATH=" + bin + " exec sh " + dir.file("deps/install") + " " + uses},
            in_child));
    }
    TempDir dir;
    const std::string bin = dir.file("bin");
};

TEST_F(DepsInstall, RootInstallsWhatIsMissingAndSaysWhy)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root, as CI runs";
    RunResult r = install(nullptr, "build test");
    EXPECT_EQ(r.out,
              "deps: installing from Debian:\n"
              "  libexpat1-dev: pexaro-info's cartridge database reader (build)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_text(bin + "/apt-get.log"),
              "update -q\ninstall -y -q --no-install-recommends libexpat1-dev\n");
    // What a use does not need is not looked at.
    EXPECT_EQ(install(nullptr, "test ci").out, "");
}

TEST_F(DepsInstall, WithoutRootOrSudoOneLineAndStop)
{
    RunResult r = install(become_nobody, "build");
    ASSERT_NE(r.status, 125) << "cannot run as an ordinary user";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "deps: missing: libexpat1-dev; install them with: sudo apt-get install -y "
                     "--no-install-recommends libexpat1-dev\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(access((bin + "/apt-get.log").c_str(), F_OK), -1);
}

// From a copy of the tree as a clone has it: a configure without a library
// names its package and leaves no cache behind; then make demo, on a machine
// without GoogleTest, builds, reads and verifies, and exits 0.
// make as a user starts it, not as a child of the make that runs the tests;
// nor with the terminal of the one that started them (a make on a terminal
// says so in MAKE_TERMOUT and MAKE_TERMERR, and CMake then colours its
// messages), nor in the build folder it was given (make test BUILD=...).
RunResult make(const std::string& tree, const std::string& cmake_args)
{
    return run_program("/usr/bin/env",
                       {"-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL", "-u", "MAKE_TERMOUT", "-u",
                        "MAKE_TERMERR", "-u", "CLICOLOR_FORCE", "make", "-C", tree, "demo", "BUILD=build",
                        "JOBS=4", "CMAKE_ARGS=" + cmake_args});
}

TEST(FreshTree, DemoAfterAMissingPackage)
{
    TempDir dir;
    const std::string tree = dir.file("tree");
    RunResult copy = run_program(
        "/bin/sh", {"-c", "mkdir \"$2\" && cd \"$1\" && git ls-files -co --exclude-standard -z | "
                          "xargs -0 tar -cf - | tar -xf - -C \"$2\"",
                    "sh", PEXARO_SOURCE_DIR, tree});
    ASSERT_EQ(copy.status, 0) << copy.err;

    RunResult r = make(tree, "-DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(("\n" + r.err).find("\nMissing the Debian package libexpat1-dev, for pexaro-info's DAT reader: "
                                  "sudo apt-get install libexpat1-dev\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(access((tree + "/build/CMakeCache.txt").c_str(), F_OK), -1);

    r = make(tree, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("VERIFY   : OK"), std::string::npos);
    EXPECT_EQ(read_file(tree + "/build/demo.lnx").size(), 64u + 256 * 1024);
}

}  // namespace
