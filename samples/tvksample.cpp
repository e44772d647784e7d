// tvksample <out.db> [--layout=sql|topspeed]: writes the TVK sample database for today's date into
// a SQLite file (TopSpeed column layout unless asked otherwise). Prints nothing but errors.
#include "tvksampledatabase.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv) {
    std::string file;
    TvkLayout layout = TvkLayout::TopSpeed;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--layout=sql")
            layout = TvkLayout::Sql;
        else if (arg == "--layout=topspeed")
            layout = TvkLayout::TopSpeed;
        else if (arg.rfind("--", 0) != 0 && file.empty())
            file = arg;
        else
            usage = true;
    }
    if (usage || file.empty()) {
        std::fprintf(stderr, "usage: tvksample <out.db> [--layout=sql|topspeed]\n");
        return 2;
    }
    try {
        WriteTvkSampleDatabase(file, layout, TvkDate::Today());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tvksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
