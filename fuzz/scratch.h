#pragma once
// The folder a fuzz target works in: a fresh one, entered once, so that
// every relative name the target uses lands in it; removed with all it holds
// when the process ends normally.
#include <string>
#include <vector>

// Makes the folder and enters it. Called from LLVMFuzzerInitialize with
// libFuzzer's arguments, whose relative paths (the corpus folders and inputs,
// -artifact_prefix, -exact_artifact_path, -dict) it first makes absolute,
// since libFuzzer reads and writes them later; without -artifact_prefix
// crashes go to the folder the target was started in. (The program's own
// name must stay as it is: start a target by its full path when it is to
// start copies of itself, as -fork does.)
void enter_scratch_folder(int* argc, char*** argv);

// Removes everything in the current folder, subfolders included.
void clear_current_folder();

// Every entry under the current folder, as relative paths ("dir/file"), sorted.
std::vector<std::string> list_current_folder();
