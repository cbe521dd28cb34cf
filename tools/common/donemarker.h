// The done marker of a sweep's run: what it records of the solver's files when the run
// was complete, and the one test of whether they still hold what it recorded, shared by
// the worker, the runner, status and collect.
#pragma once

#include <string>

namespace donemarker {

// The marker's text for the run folder dir (its descriptor): the records of the range,
// then for output.txt, info.out and each of the solver's CSV files there, its size,
// modification and change times in nanoseconds, and SHA-256.
std::string text(int dir, long long records);

// "" when the run in the folder dir is complete: its done marker is a regular file and
// every file it names is still a regular file of the size, and the content, it recorded.
// Otherwise why not, naming the file: "no done marker", "output.txt changed since ...".
// Markers made before the times and digests were kept are held to their sizes alone.
std::string whyincomplete(int dir);

}  // namespace donemarker
