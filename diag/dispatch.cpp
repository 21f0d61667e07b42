#include "diag/dispatch.h"

#include <cstring>

#include "diag/bench_tests.h"
#include "diag/loopback.h"

namespace {

struct TestEntry {
    const char* name;
    bool prefix;  // matched on the name's length alone, so SIZES runs SIZE
    int (*run)();
};

// Tried in this order; the first that matches runs.
const TestEntry tests[] = {
    {"LOOPBACK", false, loopback_test},
    {"SIZE", true, size_test},
    {"CART", true, cart_test},
    {"INPORT", false, inport_test},
    {"PAGE", false, page_test},
    {"COUNTER", false, counter_test},
};

const TestEntry* find_test(const char* name)
{
    for (const TestEntry& t : tests) {
        bool match = t.prefix ? std::strncmp(name, t.name, std::strlen(t.name)) == 0
                              : std::strcmp(name, t.name) == 0;
        if (match)
            return &t;
    }
    return nullptr;
}

}  // namespace

int run_test(const char* name)
{
    const TestEntry* t = find_test(name);
    return t ? t->run() : 0;
}

int is_test_name(const char* name)
{
    return find_test(name) != nullptr;
}
