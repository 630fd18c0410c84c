// VylaClassLinker: links a Java App's classes into the VM image.
#include "java/linker/Linker.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return vylalink::RunLinker(args, {}, std::cout);
}
