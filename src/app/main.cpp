#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Tovel.h"
#include "app/UserFolder.h"

int main(int argc, char** argv)
{
    // --home, first: the desktop's start, in the user's own settings folder.
    if (argc < 2 || strcmp(argv[1], "--home") != 0)
        return tovelMain(argc, argv);
    std::vector<std::string> args(argv + 2, argv + argc);
    const std::string problem = enterUserFolder(userFolder(), installedSettings(), args);
    if (!problem.empty())
        printf("%s; working in the current folder\n", problem.c_str());
    std::vector<char*> rest = {argv[0]};
    for (std::string& a : args)
        rest.push_back(a.data());
    rest.push_back(nullptr);
    return tovelMain(int(rest.size()) - 1, rest.data());
}
