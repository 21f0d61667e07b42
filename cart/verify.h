#pragma once
// VERIFY: the image file's header against the cartridge's bank sizes, then
// every page of each present bank against the file, up to 16 differing
// bytes reported per bank. 1 when the cartridge matches the file.
int cart_verify(const char* filename);
