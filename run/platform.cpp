// The platform layer: everything the system needs from the operating system
// beyond <cstdio> lives here.
#include "run/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

std::FILE* openregular(const char* name, int* notregular)
{
    *notregular = 0;
    // O_NONBLOCK: an open of a pipe without a writer would wait for one.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A socket cannot be opened at all, yet it is there.
        struct stat there;
        *notregular = stat(name, &there) == 0 && !S_ISREG(there.st_mode);
        return nullptr;
    }
    struct stat opened;
    int known = fstat(fd, &opened) == 0;
    if (!known || !S_ISREG(opened.st_mode)) {
        *notregular = known;
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* stream = fdopen(fd, "r");
    if (!stream)
        close(fd);
    return stream;
}

int readchunk(std::FILE* stream, unsigned char* buffer, int size)
{
    // Straight from the descriptor: the stream's own buffer is never filled.
    for (;;) {
        ssize_t got = read(fileno(stream), buffer, (size_t)size);
        if (got >= 0)
            return (int)got;
        if (errno != EINTR)
            return 0;
    }
}

long long readclock()
{
    // The process's CPU clock at its full resolution: clock() ticks too
    // coarsely for instances solved in well under a millisecond.
    timespec now;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return (long long)std::clock() * (1000000000 / CLOCKS_PER_SEC);
    return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
}

void waitkey()
{
    std::fflush(stdout);
    termios saved;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        // Raw single key without echo, bypassing what the dialogue left buffered.
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        tcflush(STDIN_FILENO, TCIFLUSH);
        char key;
        ssize_t got = read(STDIN_FILENO, &key, 1);
        (void)got;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return;
    }
    // A pipe, a file or a closed input: one byte at most; EOF returns at once.
    std::getchar();
}

void assertfail(const char* expr, const char* file, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "\nAssertion failed: %s, file %s, line %d\n", expr, file, line);
    std::abort();
}
