// Captures what the code under test prints on standard output, and gives it
// the two streams that readproblem and the result lines write to.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

// Everything printed on standard output between construction and text().
class consolecapture {
public:
    consolecapture()
    {
        std::fflush(stdout);
        sink = std::tmpfile();
        saved = dup(STDOUT_FILENO);
        dup2(fileno(sink), STDOUT_FILENO);
    }
    ~consolecapture()
    {
        restore();
        std::fclose(sink);
    }

    std::string text()
    {
        restore();
        return readall(sink);
    }

    // The whole content of a stream opened for writing, read from its start.
    static std::string readall(std::FILE* stream)
    {
        std::fflush(stream);
        std::rewind(stream);
        std::string all;
        int c;
        while ((c = std::getc(stream)) != EOF)
            all += (char)c;
        return all;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
    }

    std::FILE* sink = nullptr;
    int saved = -1;
};
