// Runs a Z80 exerciser (zexdoc.com, zexall.com) under the minimal CP/M machine.
// Usage: zex_run FILE.com [--expect-error GROUP]...
// Passes when the run completes and exactly the named groups report ERROR.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "cpm_machine.h"
#include "testing/testdata.h"

namespace {

constexpr uint64_t ZEX_MAX_TSTATES = 100'000'000'000ull;  // far beyond a full run

// The group name is the text before the run of dots that pads each result line.
std::vector<std::string> groups_in_error(const std::string &output)
{
    std::vector<std::string> groups;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.find("ERROR") != std::string::npos)
            groups.push_back(line.substr(0, line.find("...")));
        start = end + 1;
    }
    return groups;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: zex_run FILE.com [--expect-error GROUP]...\n");
        return 2;
    }
    std::vector<std::string> expected;
    for (int k = 2; k < argc; ++k) {
        if (strcmp(argv[k], "--expect-error") == 0 && k + 1 < argc) {
            expected.push_back(argv[++k]);
        } else {
            fprintf(stderr, "usage: zex_run FILE.com [--expect-error GROUP]...\n");
            return 2;
        }
    }
    testdata_require(argv[1]);  // the exercisers come with the outside test data
    static cpm_machine m;
    m.echo = true;
    if (!cpm_load(&m, argv[1]))
        return 1;
    bool ended = cpm_run(&m, ZEX_MAX_TSTATES);
    printf("\n[zex] %s after %llu T-states\n", ended ? "ended" : "stopped",
           (unsigned long long)m.tstates);

    std::vector<std::string> errors = groups_in_error(m.output);
    bool ok = ended && m.output.find("Tests complete") != std::string::npos;
    for (const auto &g : errors)
        if (std::find(expected.begin(), expected.end(), g) == expected.end()) {
            printf("[zex] unexpected ERROR: %s\n", g.c_str());
            ok = false;
        }
    for (const auto &g : expected)
        if (std::find(errors.begin(), errors.end(), g) == errors.end()) {
            printf("[zex] expected ERROR missing: %s\n", g.c_str());
            ok = false;
        }
    printf("[zex] %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
