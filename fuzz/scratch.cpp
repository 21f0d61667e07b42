/*
 * Moves a fuzz target into a temporary folder, then lists or empties that folder between runs. The
 * arguments are made absolute before the change of folder, while relative paths still mean what
 * the caller meant. Listing and clearing walk from ".", so they act on whatever folder is current
 * and belong after that move.
 */
#include "fuzz/scratch.h"

#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/test_support.h"

namespace {

int remove_inside(const char* path, const struct stat*, int, struct FTW* ftw)
{
    // Level 0 is "." itself, which must stay.
    if (ftw->level > 0)
        ::remove(path);
    return 0;
}

// nftw hands its callback no context, so the list being filled is passed here; calls must not
// overlap.
std::vector<std::string>* listing = nullptr;

int list_entry(const char* path, const struct stat*, int, struct FTW* ftw)
{
    if (ftw->level > 0)
        listing->push_back(path + 2);  // past "./"
    return 0;
}

std::string absolute(const std::string& path, const std::string& cwd)
{
    return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

}  // namespace

void enter_scratch_folder(int* argc, char*** argv)
{
    char here[4096];
    if (!getcwd(here, sizeof here)) {
        std::perror("pexaro fuzz: current folder");
        std::abort();
    }
    // Static, because the new argv points into these after the function returns.
    static std::vector<std::string> text;
    static std::vector<char*> args;
    const char* const path_flags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    bool prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && a[0] != '-')
            a = absolute(a, here);
        for (const char* flag : path_flags)
            if (a.compare(0, std::strlen(flag), flag) == 0)
                a = flag + absolute(a.substr(std::strlen(flag)), here);
        prefix = prefix || a.compare(0, std::strlen(path_flags[0]), path_flags[0]) == 0;
        text.push_back(a);
    }
    if (!prefix)
        text.push_back(std::string(path_flags[0]) + here + "/");
    // Pointers are taken only once text is complete, since a growing vector moves its strings.
    for (std::string& a : text)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    *argc = int(text.size());
    *argv = args.data();

    static TempDir folder;
    if (chdir(folder.path().c_str()) != 0) {
        std::perror("pexaro fuzz: scratch folder");
        std::abort();
    }
}

void clear_current_folder()
{
    // FTW_DEPTH visits a folder after its contents, so it is empty when removed; FTW_PHYS keeps
    // the walk from following links.
    nftw(".", remove_inside, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> list_current_folder()
{
    std::vector<std::string> names;
    listing = &names;
    nftw(".", list_entry, 16, FTW_PHYS);
    listing = nullptr;
    std::sort(names.begin(), names.end());
    return names;
}
