// netstats: the shape of the networks of a set, as the search sees them. For each set (a
// folder of D<k>.gpr or .sch files, or a list of files) one row: instances, activities,
// distinct arcs per activity, the share of negative lags, strong components of two or more
// activities per network, the share of activities in them, their sizes (quartiles and the
// largest) and the share of arcs with both ends in one component.
//
//   netstats [--header] [--max-activities N] SET...
//
// An arc is a listed pair with a relation once the dummies' lags are raised (duplicates and
// self-loops counted once and not at all); the dummy end's own record is left out, as the
// deadline arc replaces it. .gpr files are read with the verifier's reader, .sch files with
// the importer's; --max-activities N reads .gpr files of up to N activities, as the solver's
// flag does (1000 without it).
#include "import/sch.h"
#include "maxactivities.h"
#include "verify/verify.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct network {
    int n = 0;
    std::map<std::pair<int, int>, int> arcs;  // (from, to) -> lag, the largest
};

void addarc(network& net, int from, int to, int lag)
{
    if (from == to)
        return;
    auto [at, fresh] = net.arcs.emplace(std::make_pair(from, to), lag);
    if (!fresh)
        at->second = std::max(at->second, lag);
}

// The raise of the dummies' lags, on every arc out of the dummy start and into the dummy end.
int raised(int from, int to, int lag, int n, int tailduration)
{
    if (from == 0)
        lag = std::max(lag, 0);
    if (to == n - 1)
        lag = std::max(lag, tailduration);
    return lag;
}

std::string readgprnet(const std::string& path, network& net, int most)
{
    verify::problem p;
    std::string why = verify::readgpr(path, p, most);
    if (!why.empty())
        return why;
    net.n = p.n;
    for (int i = 0; i < p.n - 1; ++i)
        for (int j : p.suc[i]) {
            int l = p.lag(i, j);
            if (l == verify::nolag && i != 0 && j != p.n - 1)
                continue;
            addarc(net, i, j, raised(i, j, l == verify::nolag ? -999999 : l, p.n, p.dur[i]));
        }
    return "";
}

std::string readschnet(const std::string& path, network& net)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    sch::project p;
    std::string why = sch::parse(text.str(), p);
    if (!why.empty())
        return why;
    net.n = (int)p.acts.size();
    for (int i = 0; i < net.n - 1; ++i)
        for (const sch::arc& a : p.acts[i].arcs)
            addarc(net, i, a.to, raised(i, a.to, a.lag, net.n, p.acts[i].dur));
    return "";
}

// Strong components (Tarjan, iterative): the component of every activity.
std::vector<int> components(const network& net, int& count)
{
    int n = net.n;
    std::vector<std::vector<int>> out(n);
    for (const auto& [key, lag] : net.arcs)
        out[key.first].push_back(key.second);
    std::vector<int> index(n, -1), low(n, 0), comp(n, -1), stack, callstack, edge(n, 0);
    std::vector<char> onstack(n, 0);
    int next = 0;
    count = 0;
    for (int root = 0; root < n; ++root) {
        if (index[root] >= 0)
            continue;
        callstack.push_back(root);
        index[root] = low[root] = next++;
        stack.push_back(root);
        onstack[root] = 1;
        while (!callstack.empty()) {
            int v = callstack.back();
            if (edge[v] < (int)out[v].size()) {
                int w = out[v][edge[v]++];
                if (index[w] < 0) {
                    index[w] = low[w] = next++;
                    stack.push_back(w);
                    onstack[w] = 1;
                    callstack.push_back(w);
                } else if (onstack[w])
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            callstack.pop_back();
            if (!callstack.empty())
                low[callstack.back()] = std::min(low[callstack.back()], low[v]);
            if (low[v] == index[v]) {
                for (;;) {
                    int w = stack.back();
                    stack.pop_back();
                    onstack[w] = 0;
                    comp[w] = count;
                    if (w == v)
                        break;
                }
                count++;
            }
        }
    }
    return comp;
}

struct tally {
    int instances = 0, refused = 0;
    long long activities = 0, arcs = 0, negative = 0, inside = 0, incomponents = 0, components = 0;
    std::vector<int> sizes;
    std::string firstrefusal;
};

void count(const network& net, tally& t)
{
    t.instances++;
    t.activities += net.n;
    int nrcomp = 0;
    std::vector<int> comp = components(net, nrcomp);
    std::vector<int> size(nrcomp, 0);
    for (int c : comp)
        size[c]++;
    for (int s : size)
        if (s >= 2) {
            t.components++;
            t.incomponents += s;
            t.sizes.push_back(s);
        }
    for (const auto& [key, lag] : net.arcs) {
        t.arcs++;
        t.negative += lag < 0;
        t.inside += comp[key.first] == comp[key.second];
    }
}

double quantile(std::vector<int>& v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    double at = q * double(v.size() - 1);
    std::size_t lo = (std::size_t)at;
    std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (at - double(lo)) * (v[hi] - v[lo]);
}

void row(const std::string& name, tally& t)
{
    double inst = std::max(1, t.instances);
    std::printf("%-22s %5d %7.1f %8.2f %7.3f %7.2f %7.3f %6.1f %6.1f %6.1f %6d %7.3f", name.c_str(), t.instances,
                double(t.activities) / inst, double(t.arcs) / double(std::max(1LL, t.activities)),
                double(t.negative) / double(std::max(1LL, t.arcs)), double(t.components) / inst,
                double(t.incomponents) / double(std::max(1LL, t.activities)), quantile(t.sizes, 0.25),
                quantile(t.sizes, 0.5), quantile(t.sizes, 0.75),
                t.sizes.empty() ? 0 : *std::max_element(t.sizes.begin(), t.sizes.end()),
                double(t.inside) / double(std::max(1LL, t.arcs)));
    if (t.refused)
        std::printf("  (%d refused: %s)", t.refused, t.firstrefusal.c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int most = takemaxactivities(argc, argv);
    std::vector<std::string> sets;
    bool header = false;
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: netstats [--header] [--max-activities N] SET...\n"
                        "  (a SET is a folder of .gpr or .sch files, or one file)\n");
            return 0;
        }
        if (arg == "--header")
            header = true;
        else
            sets.push_back(arg);
    }
    if (header)
        std::printf("%-22s %5s %7s %8s %7s %7s %7s %6s %6s %6s %6s %7s\n", "set", "inst", "acts", "arcs/act", "neg",
                    "comps", "in comp", "q1", "median", "q3", "most", "inside");
    for (const std::string& set : sets) {
        std::vector<std::string> files;
        if (fs::is_directory(set)) {
            for (const auto& e : fs::directory_iterator(set)) {
                std::string ext = e.path().extension().string();
                if (ext == ".gpr" || ext == ".sch")
                    files.push_back(e.path().string());
            }
            std::sort(files.begin(), files.end());
        } else
            files.push_back(set);
        tally t;
        for (const std::string& f : files) {
            network net;
            std::string why = fs::path(f).extension() == ".sch" ? readschnet(f, net) : readgprnet(f, net, most);
            if (!why.empty()) {
                if (t.refused++ == 0)
                    t.firstrefusal = f + ": " + why;
                continue;
            }
            count(net, t);
        }
        std::string name = fs::path(set).filename().string();
        if (name.empty())
            name = fs::path(set).parent_path().filename().string();
        row(name, t);
    }
    return 0;
}
