// main() of a folder's test program: runs the test class named by the first
// argument (see test_main.h). Without one, or with an unknown name, it lists
// the names and fails.

#include "test_main.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, QvtTestRunner> &registry()
{
    static std::map<std::string, QvtTestRunner> tests;
    return tests;
}

// "…/tests/client/tst_orders_fetch.cpp" → "orders_fetch".
std::string testName(const char *sourceFile)
{
    std::string name = sourceFile;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (name.rfind("tst_", 0) == 0)
        name.erase(0, 4);
    return name;
}

} // namespace

int qvtRegisterTest(const char *sourceFile, QvtTestRunner runner)
{
    registry()[testName(sourceFile)] = runner;
    return 0;
}

int main(int argc, char **argv)
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s TEST [QTest arguments]\ntests:", argc > 0 ? argv[0] : "test");
        for (const auto &[name, runner] : registry())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // QTest sees the program name followed by its own arguments.
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    return found->second(int(args.size()) - 1, args.data());
}
