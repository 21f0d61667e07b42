#include "info/dat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "cart/image_file.h"

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 2n hex digits into n bytes.
int parse_hex_bytes(const char* text, std::uint8_t* out, std::size_t n)
{
    if (std::strlen(text) != 2 * n)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        int hi = hex_digit(text[2 * i]);
        int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return 0;
        out[i] = std::uint8_t(hi << 4 | lo);
    }
    return 1;
}

// One to eight hex digits: some databases drop a CRC's leading zeros.
int parse_crc(const char* text, std::uint32_t* out)
{
    std::size_t n = std::strlen(text);
    if (n == 0 || n > 8)
        return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int d = hex_digit(text[i]);
        if (d < 0)
            return 0;
        v = v << 4 | std::uint32_t(d);
    }
    *out = v;
    return 1;
}

int parse_size(const char* text, std::uint64_t* out)
{
    if (!*text || std::strlen(text) > 15)
        return 0;
    std::uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + std::uint64_t(*p - '0');
    }
    *out = v;
    return 1;
}

DatStatus bad_entry(const tinyxml2::XMLElement* rom, DatError* error, const char* what)
{
    error->line = rom->GetLineNum();
    error->detail = what;
    return DatStatus::bad_entry;
}

DatStatus read_rom(const tinyxml2::XMLElement* rom, const char* game, DatRom* r, DatError* error)
{
    const char* name = rom->Attribute("name");
    const char* size = rom->Attribute("size");
    const char* crc = rom->Attribute("crc");
    const char* sha1 = rom->Attribute("sha1");
    const char* status = rom->Attribute("status");
    r->game = game;
    r->name = name ? name : "";
    r->status = status ? status : "";
    if (!size)
        return bad_entry(rom, error, "a rom without a size");
    if (!parse_size(size, &r->size))
        return bad_entry(rom, error, "a rom's size is not a decimal number");
    r->has_crc = crc != nullptr;
    if (crc && !parse_crc(crc, &r->crc32))
        return bad_entry(rom, error, "a rom's crc is not 1 to 8 hexadecimal digits");
    r->has_sha1 = sha1 != nullptr;
    if (sha1 && !parse_hex_bytes(sha1, r->sha1, sizeof r->sha1))
        return bad_entry(rom, error, "a rom's sha1 is not 40 hexadecimal digits");
    return DatStatus::ok;
}

int is_game(const tinyxml2::XMLElement* e)
{
    // Newer databases name the entry <machine>; the content is the same.
    return std::strcmp(e->Name(), "game") == 0 || std::strcmp(e->Name(), "machine") == 0;
}

}  // namespace

DatStatus load_dat(const char* path, Dat* dat, DatError* error)
{
    dat->roms.clear();
    dat->games = 0;
    error->error_number = 0;
    error->line = 0;
    error->detail.clear();

    OpenFile file(path, "rb");
    if (!file) {
        error->error_number = errno;
        return DatStatus::cannot_open;
    }
    long long length = 0;
    if (!is_regular_file(file.get(), &length))
        return DatStatus::not_regular;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.get()) != tinyxml2::XML_SUCCESS) {
        error->error_number = std::ferror(file.get()) ? errno : 0;
        error->line = doc.ErrorLineNum();
        error->detail = doc.ErrorName();
        return DatStatus::bad_xml;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "datafile") != 0) {
        error->line = root ? root->GetLineNum() : 0;
        error->detail = root ? root->Name() : "";
        return DatStatus::not_datafile;
    }
    for (const tinyxml2::XMLElement* g = root->FirstChildElement(); g;
         g = g->NextSiblingElement()) {
        if (!is_game(g))
            continue;
        ++dat->games;
        const char* game = g->Attribute("name");
        for (const tinyxml2::XMLElement* rom = g->FirstChildElement("rom"); rom;
             rom = rom->NextSiblingElement("rom")) {
            DatRom r;
            DatStatus s = read_rom(rom, game ? game : "", &r, error);
            if (s != DatStatus::ok)
                return s;
            dat->roms.push_back(r);
        }
    }
    return DatStatus::ok;
}

void look_up(const Dat& dat, const Digests& whole, const Digests& data, DatLookup* out)
{
    out->matches.clear();
    out->near.clear();
    const Digests* forms[2] = {&whole, &data};
    for (const DatRom& r : dat.roms) {
        for (int f = 0; f < 2; ++f) {
            const Digests& d = *forms[f];
            // An entry with neither sum can be told from nothing.
            if (r.size != d.size || (!r.has_sha1 && !r.has_crc))
                continue;
            int same = r.has_sha1 ? std::memcmp(r.sha1, d.sha1, sizeof d.sha1) == 0
                                  : r.has_crc && r.crc32 == d.crc32;
            DatHit hit{&r, f == 0 ? ImageForm::whole : ImageForm::data};
            (same ? out->matches : out->near).push_back(hit);
        }
    }
}
