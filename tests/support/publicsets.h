// The public RCPSP/max instances beside the source tree, for the tests that
// run them; they are absent where the tree stands alone.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

inline std::filesystem::path publicroot()
{
    return std::filesystem::path(MAXNPV_SHARED_DIR) / "benchmarks" / "rcpsp-max";
}

// Every .sch file of every set, sorted; empty when there are none.
inline std::vector<std::filesystem::path> publicinstances()
{
    std::vector<std::filesystem::path> files;
    std::filesystem::path root = publicroot();
    if (!std::filesystem::is_directory(root))
        return files;
    for (const auto& set : std::filesystem::directory_iterator(root))
        if (set.is_directory())
            for (const auto& file : std::filesystem::directory_iterator(set.path()))
                if (file.path().extension() == ".sch")
                    files.push_back(file.path());
    std::sort(files.begin(), files.end());
    return files;
}
