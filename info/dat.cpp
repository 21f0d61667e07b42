/*
 * Streams an XML database through expat and checks each rom entry against the caller's images as
 * it goes by. look_up_dat opens the file and sets the handlers, and parse feeds it in chunks.
 * on_start follows the nesting, remembers the current game's name, reads a rom's attributes and
 * passes them to look_up_rom, which adds hits to the queries. The handlers share one Reader,
 * reached through expat's user data. A handler that meets a fault calls stop, which records the
 * reason and ends the parse, and parse then returns that status.
 */
#include "info/dat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <expat.h>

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
    // The exact length keeps both indexes in the loop inside the text; a 20-byte SHA-1 needs 40
    // digits.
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
    // Eight digits fill 32 bits, so the shifts below lose nothing. A short "1f" gives 0x0000001f,
    // the same as with its zeros written out.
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
    // Fifteen digits stay far below the limit of 64 bits, so the sum below cannot overflow. Signs,
    // spaces and an empty text are refused.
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

// expat passes names and values in turn, ended by a null name. The text found lasts only for the
// handler's call, so whatever is kept must be copied.
const char* attribute(const char** attrs, const char* name)
{
    for (; attrs[0]; attrs += 2)
        if (std::strcmp(attrs[0], name) == 0)
            return attrs[1];
    return nullptr;
}

// nullptr when the rom is sound, else what is wrong with it.
const char* read_rom(const char** attrs, const std::string& game, DatRom* r)
{
    const char* name = attribute(attrs, "name");
    const char* size = attribute(attrs, "size");
    const char* crc = attribute(attrs, "crc");
    const char* sha1 = attribute(attrs, "sha1");
    const char* status = attribute(attrs, "status");
    r->game = game;
    r->name = name ? name : "";
    r->status = status ? status : "";
    if (!size)
        return "a rom without a size";
    if (!parse_size(size, &r->size))
        return "a rom's size is not a decimal number";
    // The same DatRom serves every entry, so crc32 and sha1 may still hold an earlier rom's sums;
    // these flags tell whether they belong to this one.
    r->has_crc = crc != nullptr;
    if (crc && !parse_crc(crc, &r->crc32))
        return "a rom's crc is not 1 to 8 hexadecimal digits";
    r->has_sha1 = sha1 != nullptr;
    if (sha1 && !parse_hex_bytes(sha1, r->sha1, sizeof r->sha1))
        return "a rom's sha1 is not 40 hexadecimal digits";
    return nullptr;
}

int is_game(const char* name)
{
    // Newer databases name the entry <machine>; the content is the same.
    return std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0;
}

void keep(std::vector<DatHit>* hits, std::uint64_t* total, std::size_t kept, const DatRom& rom,
          ImageForm form)
{
    // Past the limit a hit is only counted: of 40 matches, the first 16 are kept and the total
    // says 40.
    if (hits->size() < kept)
        hits->push_back(DatHit{rom, form});
    ++*total;
}

void look_up_rom(const DatRom& r, DatQuery* queries, std::size_t count)
{
    // An entry with neither sum can be told from nothing.
    if (!r.has_sha1 && !r.has_crc)
        return;
    for (std::size_t q = 0; q < count; ++q) {
        const Digests* forms[2] = {queries[q].whole, queries[q].data};
        for (int f = 0; f < 2; ++f) {
            if (!forms[f])
                continue;
            const Digests& d = *forms[f];
            // An entry of another size is neither a match nor a near miss, so no sum is looked at.
            if (r.size != d.size)
                continue;
            // SHA-1 decides alone where there is one, even if a CRC is given too. Without it the
            // CRC must be present, as entries with neither have already returned.
            int same = r.has_sha1 ? std::memcmp(r.sha1, d.sha1, sizeof d.sha1) == 0
                                  : r.crc32 == d.crc32;
            DatLookup& l = queries[q].lookup;
            ImageForm form = f == 0 ? ImageForm::whole : ImageForm::data;
            if (same)
                keep(&l.matches, &l.match_total, dat_matches_kept, r, form);
            else
                keep(&l.near, &l.near_total, dat_near_kept, r, form);
        }
    }
}

struct Reader {
    XML_Parser parser = nullptr;
    DatQuery* queries = nullptr;
    std::size_t count = 0;
    DatCounts* counts = nullptr;
    DatError* error = nullptr;
    DatStatus status = DatStatus::ok;
    int depth = 0;
    int in_game = 0;  // the element at depth 1 is a game
    std::string game;
    DatRom rom;
};

// Ends the parse for good: XML_FALSE means it cannot be resumed, and XML_ParseBuffer then reports
// an error. The detail is copied into a string, since it may be an element name that expat owns.
void stop(Reader* r, DatStatus status, const char* detail)
{
    r->status = status;
    r->error->line = int(XML_GetCurrentLineNumber(r->parser));
    r->error->detail = detail;
    XML_StopParser(r->parser, XML_FALSE);
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs)
{
    Reader* r = static_cast<Reader*>(data);
    int depth = r->depth++;
    // depth already includes this element, so the 64th level passes and the 65th is refused.
    if (r->depth > dat_depth_max)
        return stop(r, DatStatus::refused, "elements nested deeper than 64");
    if (depth == 0) {
        if (std::strcmp(name, "datafile") != 0)
            stop(r, DatStatus::not_datafile, name);
        return;
    }
    if (depth == 1) {
        // Set anew for each element at this level, so a rom inside something other than a game is
        // skipped.
        r->in_game = is_game(name);
        if (r->in_game) {
            ++r->counts->games;
            const char* game = attribute(attrs, "name");
            r->game = game ? game : "";
        }
        return;
    }
    if (depth == 2 && r->in_game && std::strcmp(name, "rom") == 0) {
        if (const char* wrong = read_rom(attrs, r->game, &r->rom))
            return stop(r, DatStatus::bad_entry, wrong);
        ++r->counts->roms;
        look_up_rom(r->rom, r->queries, r->count);
    }
}

void XMLCALL on_end(void* data, const XML_Char*)
{
    --static_cast<Reader*>(data)->depth;
}

// A database has no need of entities of its own, and expanding them is how
// a small file grows into gigabytes.
void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*)
{
    stop(static_cast<Reader*>(data), DatStatus::refused,
         "the database declares an entity; entities are not expanded");
}

DatStatus parse(Reader* r, std::FILE* f)
{
    constexpr int chunk = 64 * 1024;
    for (;;) {
        void* buffer = XML_GetBuffer(r->parser, chunk);
        if (!buffer) {
            r->error->detail = XML_ErrorString(XML_GetErrorCode(r->parser));
            return DatStatus::bad_xml;
        }
        std::size_t n = std::fread(buffer, 1, chunk, f);
        // A failed read also returns a short count, so this has to be tested before a short count
        // is taken as the end.
        if (std::ferror(f)) {
            r->error->error_number = errno;
            return DatStatus::read_error;
        }
        // A file of exactly 65,536 bytes fills the first chunk, and the next round passes 0 bytes
        // as the last. Without that final call expat would not report elements left open.
        int last = n < std::size_t(chunk);
        if (XML_ParseBuffer(r->parser, int(n), last) != XML_STATUS_OK) {
            // Both a handler's stop and malformed XML end up here; a status other than ok marks
            // the first, whose line and detail must not be overwritten.
            if (r->status != DatStatus::ok)
                return r->status;
            r->error->line = int(XML_GetCurrentLineNumber(r->parser));
            r->error->detail = XML_ErrorString(XML_GetErrorCode(r->parser));
            return DatStatus::bad_xml;
        }
        if (last)
            return r->status;
    }
}

}  // namespace

DatStatus look_up_dat(const char* path, DatQuery* queries, std::size_t count, DatCounts* counts,
                      DatError* error)
{
    *counts = DatCounts{};
    *error = DatError{};
    for (std::size_t q = 0; q < count; ++q)
        queries[q].lookup = DatLookup{};

    OpenFile file;
    switch (open_plain_file(path, &file)) {
    case PlainOpen::ok:
        break;
    case PlainOpen::cannot_open:
        error->error_number = errno;
        return DatStatus::cannot_open;
    case PlainOpen::not_plain:
        return DatStatus::not_regular;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error->error_number = ENOMEM;
        return DatStatus::read_error;
    }
    Reader r;
    r.parser = parser;
    r.queries = queries;
    r.count = count;
    r.counts = counts;
    r.error = error;
    XML_SetUserData(parser, &r);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetEntityDeclHandler(parser, on_entity);
    // No parameter entity and no external DTD subset is ever read.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    DatStatus status = parse(&r, file.get());
    XML_ParserFree(parser);
    // Hits found before the failure are dropped, so a partial search cannot pass for a full one.
    if (status != DatStatus::ok)
        for (std::size_t q = 0; q < count; ++q)
            queries[q].lookup = DatLookup{};
    return status;
}
