// Loads one workspace answer the way the client does (strict read, rules, sort, search index) and
// reports the order count; run under /usr/bin/time for peak memory. With --document it also builds
// the snapshot document, as the first change after a load does.
#include "veldorn/domain/order_search.h"
#include "veldorn/domain/workspace.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

int main(int argc, char** argv) {
    const bool document = argc == 3 && std::string_view(argv[1]) == "--document";
    if (argc != 2 && !document)
        return 2;
    std::string text;
    {
        std::ifstream in(argv[argc - 1], std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = std::move(buffer).str();
    }
    auto workspace = veldorn::Workspace::fromText(std::move(text));
    workspace.sortOrdersNewestFirst();
    const veldorn::OrderSearchIndex index(workspace.orders);
    std::cout << workspace.orders.size() << " orders, " << index.size() << " indexed";
    if (document)
        std::cout << ", document of " << workspace.snapshot()->size() << " keys";
    std::cout << "\n";
    return 0;
}
