// floor: the least a batch run must do, as the bound the solver's whole batch is held
// against. It takes the solver's five answers from standard input and, for every D<k>.gpr
// of the batch in the current directory, reads the file once into memory, parses it, and
// computes the earliest starts by a FIFO worklist over the arcs as written (start-to-start
// lags converted from the relation kinds; no check of any field, no lag matrix, no
// search). It prints "D<k> <earliest start of the dummy end>" per instance.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct arc {
    int to, lag;
};

// Whitespace-separated integers of a buffer that ends in a zero byte.
struct parser {
    const char* p;
    int next()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            p++;
        int v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + (*p++ - '0');
        return negative ? -v : v;
    }
};

std::vector<char> text;

bool readwhole(const char* name)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0)
        return false;
    text.clear();
    char chunk[1 << 16];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.insert(text.end(), chunk, chunk + got);
    close(fd);
    text.push_back(0);
    return true;
}

}  // namespace

int main()
{
    int first = 0, last = 0, pctneg = 0, dlextra = 0;
    double rate = 0;
    if (std::scanf("%d %d %d %d %lf", &first, &last, &pctneg, &dlextra, &rate) != 5) {
        std::fprintf(stderr, "floor: standard input must hold five answers: first last pctneg dlextra rate\n");
        return 2;
    }
    std::vector<int> dur, start, count, head, queue, queued, taken;
    std::vector<int> from, to, lag;
    std::vector<arc> arcs;
    for (int k = first; k <= last; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "D%d.gpr", k);
        if (!readwhole(name)) {
            std::printf("D%d not found\n", k);
            continue;
        }
        parser in{text.data()};
        int n = in.next(), nrres = in.next();
        for (int r = 0; r < nrres; r++)
            in.next();
        dur.assign(n, 0);
        from.clear(), to.clear(), lag.clear();
        std::vector<int> type, kind;
        for (int i = 0; i < n; i++) {
            dur[i] = in.next();
            for (int r = 0; r < nrres; r++)
                in.next();
            int s = in.next();
            for (int e = 0; e < s; e++) {
                int j = in.next() - 1, t = in.next(), kd = in.next(), v = in.next();
                from.push_back(i), to.push_back(j), type.push_back(t), kind.push_back(kd), lag.push_back(v);
            }
        }
        // Start-to-start lags, the successor's start arcs in one array per tail.
        count.assign(n + 1, 0);
        std::size_t m = from.size();
        for (std::size_t e = 0; e < m; e++) {
            int i = from[e], j = to[e];
            int offset = kind[e] == 2 ? -dur[j] : kind[e] == 3 ? dur[i] : kind[e] == 4 ? dur[i] - dur[j] : 0;
            int l = lag[e] + offset;
            if (type[e] == 2)
                std::swap(from[e], to[e]), l = -l;
            lag[e] = l;
            count[from[e] + 1]++;
        }
        for (int i = 0; i < n; i++)
            count[i + 1] += count[i];
        arcs.resize(m);
        head.assign(count.begin(), count.end() - 1);
        for (std::size_t e = 0; e < m; e++)
            arcs[head[from[e]]++] = {to[e], lag[e]};
        start.assign(n, -999);
        start[0] = 0;
        queue.assign(n, 0);
        queued.assign(n, 0);
        taken.assign(n, 0);
        int front = 0, waiting = 0;
        // A cycle of positive length would raise starts for ever: give up after more
        // raises than a network without one can need.
        long long raises = 0, most = (long long)n * (long long)(m + 1);
        // From the dummy start, then from every activity not yet taken.
        for (int phase = 0; phase < 2; phase++) {
            for (int i = 0; i < n; i++)
                if (phase == 0 ? i == 0 : !taken[i]) {
                    queue[(front + waiting++) % n] = i;
                    queued[i] = 1;
                }
            while (waiting > 0) {
                int i = queue[front];
                front = (front + 1) % n;
                waiting--;
                queued[i] = 0;
                taken[i] = 1;
                for (int e = count[i]; e < count[i + 1]; e++) {
                    int j = arcs[e].to, cand = start[i] + arcs[e].lag;
                    if (cand <= start[j])
                        continue;
                    start[j] = cand;
                    if (++raises > most) {
                        waiting = 0;
                        break;
                    }
                    if (!queued[j]) {
                        queue[(front + waiting++) % n] = j;
                        queued[j] = 1;
                    }
                }
            }
        }
        if (raises > most)
            std::printf("D%d cycle of positive length\n", k);
        else
            std::printf("D%d %d\n", k, start[n - 1]);
    }
    return 0;
}
