// Loads one workspace answer the way the client does (parse, validate, sort, search index) and
// reports the order count; run under /usr/bin/time for peak memory.
#include "veldorn/domain/order_search.h"
#include "veldorn/domain/workspace.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string text;
    {
        std::ifstream in(argv[1], std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = std::move(buffer).str();
    }
    auto workspace = veldorn::Workspace::fromDocument(veldorn::parseDocument(text));
    text = {};
    workspace.sortOrdersNewestFirst();
    const veldorn::OrderSearchIndex index(workspace.orders);
    std::cout << workspace.orders.size() << " orders, " << index.size() << " indexed\n";
    return 0;
}
