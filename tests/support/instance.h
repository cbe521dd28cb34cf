// Instance files written from a short description, for the reader's tests.
#pragma once

#include <string>
#include <vector>

// One successor entry as the file has it: successor number f (1-based),
// relation type, relation kind, lag value.
struct relation {
    int f, type, kind, value;
};

struct activity {
    int dur;
    std::vector<relation> successors;
};

// Minimal finish-to-start relation of value 0 towards file number f.
inline relation fs0(int f)
{
    return {f, 1, 3, 0};
}

// The text of a D<k>.gpr file: "N K", K availabilities, then one record per
// activity. Every resource field holds the activity's position plus one, so
// that a reader that takes one for a duration goes visibly wrong.
inline std::string instancetext(const std::vector<activity>& activities, int nrresources = 1)
{
    std::string text;
    auto field = [&text](const char* gap, long long value) {
        text += gap;
        text += std::to_string(value);
    };
    field("", (long long)activities.size());
    field(" ", nrresources);
    text += "\n";
    for (int k = 0; k < nrresources; k++)
        field(" ", 17);
    text += "\n";
    int position = 0;
    for (const activity& a : activities) {
        position++;
        field("", a.dur);
        for (int k = 0; k < nrresources; k++)
            field(" ", position + 1);
        field("  ", (long long)a.successors.size());
        for (const relation& r : a.successors) {
            field("  ", r.f);
            field(" ", r.type);
            field(" ", r.kind);
            field(" ", r.value);
        }
        text += "\n";
    }
    return text;
}

// A chain of n activities, each linked to the next by a finish-to-start
// relation of value 0; durations 0 for the dummies and 1 between them.
inline std::vector<activity> chain(int n)
{
    std::vector<activity> activities;
    for (int i = 0; i < n; i++) {
        activity a{i == 0 || i == n - 1 ? 0 : 1, {}};
        if (i < n - 1)
            a.successors.push_back(fs0(i + 2));
        activities.push_back(a);
    }
    return activities;
}
