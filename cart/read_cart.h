#pragma once
// READ: sizes both banks, writes the header and every page of each present
// bank to the file, then verifies the file unless verification is off.
// 1 on success, 0 on failure.
int read_cart(const char* filename);
