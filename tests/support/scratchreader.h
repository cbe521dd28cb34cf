// A fixture for tests that call the reader: a scratch working directory and
// the two streams that readproblem expects open.
#pragma once

#include "store/store.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

class scratchreader : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchdir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::strcpy(prefix, "D");
        probnr = 1;
        pctneg = 50;
        dlextra = 10;
        infofile = std::tmpfile();
        outfile = std::tmpfile();
    }

    void TearDown() override
    {
        std::fclose(infofile);
        std::fclose(outfile);
        infofile = outfile = nullptr;
        std::filesystem::remove_all(dir);
    }

    std::string dir;
};
