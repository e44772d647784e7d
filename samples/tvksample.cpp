// tvksample <out.db> [--layout=sql|topspeed] [--students=N] [--attendance=realistic|stress]: writes the
// TVK sample database for today's date into a SQLite file (TopSpeed column layout unless asked
// otherwise), at the sample's size of twenty students unless asked for more. Prints nothing but errors.
#include "tvksampledatabase.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The number after a prefix, when the argument is the prefix and a positive decimal number.
bool ReadCount(const std::string &arg, const std::string &prefix, int &count) {
    if (arg.rfind(prefix, 0) != 0)
        return false;
    const std::string digits = arg.substr(prefix.size());
    if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::atoi(digits.c_str());
    return count > 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string file;
    TvkLayout layout = TvkLayout::TopSpeed;
    TvkSampleScale scale;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--layout=sql")
            layout = TvkLayout::Sql;
        else if (arg == "--layout=topspeed")
            layout = TvkLayout::TopSpeed;
        else if (arg == "--attendance=realistic")
            scale.attendance = TvkSampleAttendance::Realistic;
        else if (arg == "--attendance=stress")
            scale.attendance = TvkSampleAttendance::Stress;
        else if (ReadCount(arg, "--students=", scale.students))
            continue;
        else if (arg.rfind("--", 0) != 0 && file.empty())
            file = arg;
        else
            usage = true;
    }
    if (usage || file.empty()) {
        std::fprintf(
            stderr,
            "usage: tvksample <out.db> [--layout=sql|topspeed] [--students=N] [--attendance=realistic|stress]\n");
        return 2;
    }
    try {
        WriteTvkSampleDatabase(file, layout, TvkDate::Today(), scale);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tvksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
