// The tests' own reading of what the solver's flags write, sharing nothing
// with the solver: the instance file as the README describes it, the CSV
// files by their headers, and the check of a schedule against the instance.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A CSV file of the solver: its header's names and its rows, every field as text.
struct csvfile {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    bool wellformed = true;  // every line ends with a line end and has a field per name

    int column(const std::string& name) const
    {
        auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : (int)(at - names.begin());
    }
    const std::string& field(size_t row, const std::string& name) const { return rows[row].at(column(name)); }
};

inline std::vector<std::string> splitfields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

inline csvfile readcsv(const std::string& text)
{
    csvfile file;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            file.wellformed = false;
            break;
        }
        std::vector<std::string> fields = splitfields(text.substr(at, end - at));
        if (first)
            file.names = fields;
        else if (fields.size() != file.names.size())
            file.wellformed = false;
        else
            file.rows.push_back(fields);
        first = false;
        at = end + 1;
    }
    return file;
}

// A field that is a plain decimal integer, as the files promise.
inline bool integerfield(const std::string& text, long long* value)
{
    size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.size() > 19)
        return false;
    for (size_t k = digits; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9')
            return false;
    *value = std::stoll(text);
    return true;
}

// An instance file read as the README describes it; activities from 0.
struct gprmodel {
    int n = 0;
    std::vector<long long> dur;
    std::map<std::pair<int, int>, long long> arcs;  // every arc, with the dummies' lags raised
    long long endstart = 0;  // longest path to the dummy end under the lags as read, the deadline's base

    bool read(const std::string& text)
    {
        std::istringstream in(text);
        int k = 0;
        if (!(in >> n >> k) || n < 2)
            return false;
        for (int r = 0; r < k; r++) {
            long long skip;
            in >> skip;
        }
        struct entry {
            int i, j, type, kind;
            long long v;
        };
        std::vector<entry> entries;
        std::set<std::pair<int, int>> listed;
        dur.assign(n, 0);
        for (int i = 0; i < n; i++) {
            long long skip;
            int count = 0;
            in >> dur[i];
            for (int r = 0; r < k; r++)
                in >> skip;
            in >> count;
            for (int e = 0; e < count; e++) {
                entry x{i, 0, 0, 0, 0};
                in >> x.j >> x.type >> x.kind >> x.v;
                x.j--;
                entries.push_back(x);
                listed.insert({i, x.j});
            }
        }
        if (!in)
            return false;
        // Every relation as the least start-to-start distance; a maximal one
        // bounds the reverse pair.
        std::map<std::pair<int, int>, long long> relation;
        auto raise = [&relation](int i, int j, long long value) {
            auto at = relation.find({i, j});
            if (at == relation.end())
                relation[{i, j}] = value;
            else
                at->second = std::max(at->second, value);
        };
        for (const entry& x : entries) {
            if ((x.type != 1 && x.type != 2) || x.kind < 1 || x.kind > 4)
                continue;
            long long d = x.kind == 1 ? x.v : x.kind == 2 ? x.v - dur[x.j] : x.kind == 3 ? x.v + dur[x.i]
                                                                                        : x.v - dur[x.j] + dur[x.i];
            if (x.type == 1)
                raise(x.i, x.j, d);
            else
                raise(x.j, x.i, -d);
        }
        // A listed pair is an arc when a relation gives it a lag, and always out
        // of the dummy start and into the dummy end.
        std::map<std::pair<int, int>, long long> asread;
        for (const auto& pair : listed) {
            auto at = relation.find(pair);
            bool dummy = pair.first == 0 || pair.second == n - 1;
            if (at == relation.end() && !dummy)
                continue;
            long long value = at == relation.end() ? LLONG_MIN : at->second;
            if (at != relation.end())
                asread[pair] = value;
            if (pair.first == 0)
                value = std::max(value, 0LL);
            if (pair.second == n - 1 && pair.first != pair.second)
                value = std::max(value, dur[pair.first]);
            // The dummy end's entry naming itself without a relation: the diagonal's 0.
            if (value == LLONG_MIN)
                value = 0;
            arcs[pair] = value;
        }
        // Longest paths from the dummy start under the lags as read (no cycle
        // of positive length in a solved instance: n rounds settle them).
        std::vector<long long> far(n, LLONG_MIN);
        far[0] = 0;
        for (int round = 0; round < n; round++)
            for (const auto& [pair, value] : asread)
                if (far[pair.first] != LLONG_MIN)
                    far[pair.second] = std::max(far[pair.second], far[pair.first] + value);
        endstart = far[n - 1];
        return true;
    }
};

// One activity's row of schedules.csv, activities from 0, parent -1 at the root.
struct schedulerow {
    long long start;
    int parent;
    std::string arc;
};

// What is wrong with the schedule and tree of one instance (empty when
// nothing): integer starts, the root at its fixed value, every arc and the
// deadline met, a tree of tight arcs of the network that spans from the root.
inline std::vector<std::string> schedulefaults(const gprmodel& model, const std::vector<schedulerow>& rows,
                                               bool forward, long long deadline)
{
    std::vector<std::string> faults;
    int n = model.n, last = n - 1;
    if ((int)rows.size() != n)
        return {"rows for " + std::to_string(rows.size()) + " activities, not " + std::to_string(n)};
    int root = forward ? 0 : last;
    if (rows[root].arc != "root" || rows[root].parent != -1)
        faults.push_back("the root row is not marked root");
    if (rows[root].start != (forward ? 0 : deadline))
        faults.push_back("the root starts at " + std::to_string(rows[root].start));
    auto startof = [&rows](int v) { return rows[v].start; };
    for (const auto& [pair, value] : model.arcs)
        if (startof(pair.second) < startof(pair.first) + value)
            faults.push_back("arc " + std::to_string(pair.first + 1) + " -> " + std::to_string(pair.second + 1) +
                             " broken");
    if (startof(last) - startof(0) > deadline)
        faults.push_back("deadline broken");
    for (int v = 0; v < n; v++) {
        if (v == root)
            continue;
        const schedulerow& r = rows[v];
        std::string who = "activity " + std::to_string(v + 1) + ": ";
        if (r.parent < 0 || r.parent >= n || r.parent == v) {
            faults.push_back(who + "no parent");
            continue;
        }
        int from, to;
        long long lag;
        if (r.arc == "deadline") {
            if (!((v == 0 && r.parent == last) || (v == last && r.parent == 0))) {
                faults.push_back(who + "deadline arc between other activities");
                continue;
            }
            from = last, to = 0, lag = -deadline;
        } else if (r.arc == "in" || r.arc == "out") {
            from = r.arc == "in" ? r.parent : v;
            to = r.arc == "in" ? v : r.parent;
            auto at = model.arcs.find({from, to});
            if (at == model.arcs.end()) {
                faults.push_back(who + "tree arc " + std::to_string(from + 1) + " -> " + std::to_string(to + 1) +
                                 " is no arc");
                continue;
            }
            lag = at->second;
        } else {
            faults.push_back(who + "arc '" + r.arc + "'");
            continue;
        }
        if (startof(to) != startof(from) + lag)
            faults.push_back(who + "tree arc not tight");
    }
    // Spanning and acyclic: every parent chain reaches the root within n steps.
    for (int v = 0; v < n; v++) {
        int at = v, steps = 0;
        while (at != root && steps <= n && rows[at].parent >= 0 && rows[at].parent < n) {
            at = rows[at].parent;
            steps++;
        }
        if (at != root) {
            faults.push_back("activity " + std::to_string(v + 1) + " does not hang from the root");
            break;
        }
    }
    return faults;
}

// The cash flows of every instance, from info.out's lines "k : (i/cf) ...".
inline std::map<int, std::vector<long long>> cashflows(const std::string& info)
{
    std::map<int, std::vector<long long>> flows;
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(" : ");
        if (colon == std::string::npos || line.find('(') == std::string::npos)
            continue;
        int k = 0;
        try {
            k = std::stoi(line.substr(0, colon));
        } catch (...) {
            continue;
        }
        std::vector<long long>& cf = flows[k];
        for (size_t at = line.find('('); at != std::string::npos; at = line.find('(', at + 1)) {
            size_t slash = line.find('/', at);
            cf.push_back(std::stoll(line.substr(slash + 1)));
        }
    }
    return flows;
}

// The net present value of a schedule: each cash flow at its activity's
// completion, discounted continuously to time 0.
inline double presentvalue(const gprmodel& model, const std::vector<schedulerow>& rows,
                           const std::vector<long long>& cf, double rate)
{
    double value = 0;
    for (int i = model.n - 1; i >= 0; i--)
        value += (double)cf[i] * std::exp(-rate * (double)(rows[i].start + model.dur[i]));
    return value;
}
