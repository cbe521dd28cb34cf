// What one call of the reader leaves behind, so that two forms of it can be
// held equal on the same file: the result, the texts it wrote to output.txt
// and info.out, failwhy, and the store. Shared by the reader's differential
// test and the fuzz target.
#pragma once

#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

// Activities whose entries are taken, whatever the limit: as far as the plain reader
// reaches, so that read-outs at different limits compare.
constexpr int readoutspan = 2501;

// Written to failwhy before each call: a call that sets no reason leaves it.
constexpr const char* whyunset = "(no reason written)";

struct readout {
    int result = 0;
    std::string output, info, why;
    int nract = 0, nrres = 0;
    tick deadline = 0;
    std::vector<tick> dur, cf, st, nrsuc, nrpred;
    std::vector<tick> lists;     // successors, then predecessors, of 0..N-1 as far as their counts go
    std::vector<tick> listlags;  // the lags of those entries, likewise
};

// The whole content of a stream that the call wrote to, from its start.
inline std::string writtentext(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string all;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
        all.append(block, got);
    return all;
}

inline void emptystream(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    if (ftruncate(fileno(stream), 0) != 0)
        std::perror("ftruncate");
}

inline int clampcount(int count, int most)
{
    return std::clamp(count, 0, most);
}

// Whether the call got as far as the lists' lags: it read the file through,
// and then either prepared the instance or found no feasible schedule.
inline bool convertedlags(const readout& r)
{
    return r.result == 1 || r.output.find("no feasible schedule") != std::string::npos;
}

// Runs reader with outfile and infofile emptied (both must be open for
// reading and writing) and takes what it left into r, whose storage is
// reused.
inline void readwith(int (*reader)(), readout& r)
{
    emptystream(outfile);
    emptystream(infofile);
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    r.result = reader();
    r.output = writtentext(outfile);
    r.info = writtentext(infofile);
    r.why = failwhy;
    r.nract = nract;
    r.nrres = nrres;
    r.deadline = deadline;
    r.dur.assign(dur, dur + readoutspan);
    r.cf.assign(cf, cf + readoutspan);
    r.st.assign(st, st + readoutspan);
    r.nrsuc.assign(nrsuc, nrsuc + readoutspan);
    r.nrpred.assign(nrpred, nrpred + readoutspan);
    r.lists.clear();
    r.listlags.clear();
    for (int i = 0; i < clampcount(nract, readoutspan); i++) {
        for (int k = 0; k < clampcount(nrsuc[i], maxactlimit); k++) {
            r.lists.push_back(sucarc[sucat[i] + k].other);
            r.listlags.push_back(sucarc[sucat[i] + k].lag);
        }
        for (int k = 0; k < clampcount(nrpred[i], maxactlimit); k++) {
            r.lists.push_back(predarc[predat[i] + k].other);
            r.listlags.push_back(predarc[predat[i] + k].lag);
        }
    }
}

// The first thing in which two read-outs differ, or "" when they agree.
inline std::string difference(const readout& fast, const readout& plain)
{
    auto number = [](long long v) { return std::to_string(v); };
    if (fast.result != plain.result)
        return "result " + number(fast.result) + " against " + number(plain.result);
    if (fast.why != plain.why)
        return "reason \"" + fast.why + "\" against \"" + plain.why + "\"";
    if (fast.output != plain.output)
        return "output.txt \"" + fast.output + "\" against \"" + plain.output + "\"";
    if (fast.info != plain.info)
        return "info.out differs";
    if (fast.nract != plain.nract || fast.nrres != plain.nrres)
        return "N or K";
    if (fast.deadline != plain.deadline)
        return "deadline " + number(fast.deadline) + " against " + number(plain.deadline);
    struct named {
        const char* name;
        const std::vector<tick>& fast;
        const std::vector<tick>& plain;
    };
    const named arrays[] = {{"dur", fast.dur, plain.dur},       {"cf", fast.cf, plain.cf},
                            {"st", fast.st, plain.st},          {"nrsuc", fast.nrsuc, plain.nrsuc},
                            {"nrpred", fast.nrpred, plain.nrpred}, {"lists", fast.lists, plain.lists},
                            {"lags of the lists", fast.listlags, plain.listlags}};
    for (const named& a : arrays)
        if (a.fast != a.plain) {
            auto at = std::mismatch(a.fast.begin(), a.fast.end(), a.plain.begin(), a.plain.end());
            return std::string(a.name) + " from entry " + number((int)(at.first - a.fast.begin()));
        }
    return "";
}
