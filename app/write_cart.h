#pragma once
// WRITE is accepted but writes nothing: no file is opened, nothing goes to the box.
int write_cart(const char* filename);
