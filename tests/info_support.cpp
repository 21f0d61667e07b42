/*
 * Helpers that build images, run pexaro-info, pick values out of its output and work out reference
 * sums. tool_sums goes through the shell's own tools, so a test can hold the program's sums
 * against results it had no part in. The text helpers return new strings and keep no state between
 * calls.
 */
#include "tests/info_support.h"

#include <sstream>

std::vector<std::uint8_t> make_image(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size,
                                     const std::vector<std::uint8_t>& data, const char* name,
                                     const char* maker)
{
    return image_bytes(bank0_page_size, bank1_page_size, data, name, maker);
}

std::string test_name(const char* label)
{
    std::string n = label;
    for (char& c : n)
        if (c == ' ')
            c = '_';
    return n;
}

RunResult run_info(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_program(PEXARO_INFO_PATH, args, "", cwd);
}

std::string field(const std::string& text, const std::string& label, int nth)
{
    std::size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
        at = text.find(label, at);
        if (at == std::string::npos)
            return "";
        // Searching on from behind the label is what makes nth count: 1 gives the second
        // appearance.
        at += label.size();
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    // On a last line without a newline, find gives npos; the count is then still past the end, and
    // substr stops there.
    return text.substr(at, text.find('\n', at) - at);
}

std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& keys)
{
    // The search restarts at the beginning after a replacement, so a value may bring in the {KEY}
    // of a later pair.
    for (const auto& k : keys)
        for (std::size_t at; (at = text.find("{" + k.first + "}")) != std::string::npos;)
            text.replace(at, k.first.size() + 2, k.second);
    return text;
}

namespace {

std::string shell(const std::string& command)
{
    RunResult r = run_program("/bin/sh", {"-c", command});
    return r.out;
}

std::string first_word(const std::string& s)
{
    std::istringstream in(s);
    std::string w;
    in >> w;
    return w;
}

}  // namespace

Sums tool_sums(const std::string& path, int from)
{
    // tail counts bytes from 1, so from = 64 becomes +65 and skips 64 bytes.
    const std::string data = "tail -c +" + std::to_string(from + 1) + " '" + path + "'";
    Sums s;
    s.md5 = first_word(shell(data + " | md5sum"));
    s.sha1 = first_word(shell(data + " | sha1sum"));
    // gzip ends its stream with the data's CRC32, low byte first.
    std::istringstream bytes(shell(data + " | gzip -c | tail -c 8 | head -c 4 | od -An -tx1"));
    std::string b[4];
    bytes >> b[0] >> b[1] >> b[2] >> b[3];
    // The bytes 78 56 34 12 give "12345678".
    s.crc32 = b[3] + b[2] + b[1] + b[0];
    return s;
}
