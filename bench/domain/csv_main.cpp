// Helper of the CSV run script, one CSV step per process:
//   veldorn-bench-csv export WORKSPACE OUT   the export text of a workspace answer, written to OUT
//   veldorn-bench-csv import CSV [NOW]       an import into an empty workspace (run under /usr/bin/time
//                                            for peak memory); with NOW (microseconds) the save body is
//                                            printed, so that it can be compared with Node's
#include "csv_exchange.h"
#include "veldorn/domain/order_csv.h"
#include "veldorn/domain/workspace.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

} // namespace

int main(int argc, char** argv) {
    using namespace veldorn;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "export" && argc == 4) {
        Workspace workspace = Workspace::fromText(readFile(argv[2]));
        workspace.sortOrdersNewestFirst();
        std::ofstream(argv[3], std::ios::binary) << exportOrdersCsv(workspace.orders);
        return 0;
    }
    if (mode == "import" && (argc == 3 || argc == 4)) {
        const std::string text = readFile(argv[2]);
        const DateTime now = argc == 4 ? DateTime{std::strtoll(argv[3], nullptr, 10)} : currentTime();
        const std::string body = bench::importCsvSaveBody(text, bench::emptyWorkspaceDocument(), now);
        if (body.empty())
            return 1;
        if (argc == 4)
            std::cout << body;
        else
            std::cout << body.size() << " bytes of body\n";
        return 0;
    }
    std::cerr << "usage: veldorn-bench-csv export WORKSPACE OUT | import CSV [NOW]\n";
    return 2;
}
