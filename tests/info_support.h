#pragma once
// What the tests of pexaro-info share: images built from generated data,
// runs of the program, and sums computed by other tools for comparison.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

// An image file's bytes (image_bytes) with a name and maker of its own.
std::vector<std::uint8_t> make_image(std::uint16_t bank0_page_size, std::uint16_t bank1_page_size,
                                     const std::vector<std::uint8_t>& data,
                                     const char* name = "TEST CART", const char* maker = "MAKER");

// A case's label as a test name: blanks become underscores.
std::string test_name(const char* label);

RunResult run_info(const std::vector<std::string>& args, const std::string& cwd = "");

// The rest of the line after "label" at its nth appearance in text ("" when
// there is none): the whole file's sums come first, the data's second.
std::string field(const std::string& text, const std::string& label, int nth = 0);

// Replaces every {KEY} in text with its value.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& keys);

struct Sums {
    std::string crc32, md5, sha1;
};
// The file's sums from its byte `from` on, by gzip's trailer, md5sum and sha1sum.
Sums tool_sums(const std::string& path, int from);
