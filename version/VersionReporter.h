#pragma once
// The version reporter: prints the product version from its own version
// record.

// Fills the four numbers from the version record of the file. A path
// without a folder is looked up the way the shell found the program: along
// PATH. False when no such file or no record.
bool ReadFixedFileVersion(const char *path, int &major, int &minor, int &release, int &build);

// The program: "Vyla Version is %d.%d.%d.%d" or "Vyla Version is unknown."
// on standard output, without a line end; always returns 0.
int PrintVersion(int argc, char **argv);
