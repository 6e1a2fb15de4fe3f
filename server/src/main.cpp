// veldorn-server: the backend of CRM Veldorn. See app/commands.h for the subcommands.
#include "app/commands.h"

#include <iostream>
#include <malloc.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Request bodies and documents of megabytes are mapped on their own and given back to the system
    // as soon as they are freed. Left to itself the allocator raises this threshold to the largest
    // block freed so far, after which such blocks stay in each thread's heap once a save is done.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    std::vector<std::string> args(argv + 1, argv + argc);
    return veldorn::server::runCommand(args, std::cout, std::cerr);
}
