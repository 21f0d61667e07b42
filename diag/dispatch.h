#pragma once
// The single entry of every test of the box, by name (upper case, as the
// command line gives it). A name that matches no test runs nothing, prints
// nothing and gives 0.

// 1 when the named test passed, 0 when it failed or there is no such test.
int run_test(const char* name);
// 1 when the name selects a test.
int is_test_name(const char* name);
