/*
 * Entry point of the version reporter; PrintVersion does all the work.
 */
#include "version/VersionReporter.h"

int main(int argc, char **argv) { return PrintVersion(argc, argv); }
