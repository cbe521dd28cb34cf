// Order strength of a network: the share of its pairs of activities that the precedence
// order relates, out of all n(n-1)/2 pairs. The generator aims at it (maxnpv-gen --os) and
// the collected results report it, both through this one piece of code.
#pragma once

#include <utility>
#include <vector>

namespace order {

// Activities 0..n-1 and arcs (i, j), i before j. A pair counts when either activity reaches
// the other along the arcs; a pair on a cycle counts once. 0 for fewer than two activities.
double strength(int n, const std::vector<std::pair<int, int>>& arcs);

// One successor entry of an instance file, activities numbered from 0: the entry of
// from's record naming to, with its relation type, kind and value as written.
struct relation {
  int from, to, type, kind, value;
};

// Order strength of an instance file, among its non-dummy activities (the first and the
// last of dur are the dummies; no pair and no path through them counts). Each entry that
// sets a lag (type 1 or 2, kind 1..4) is a start-to-start distance as the solver reads it:
// a minimal relation of i towards j the arc i -> j, a maximal one the arc j -> i with the
// negated value, the latter only where j's record names i. The largest distance per ordered
// pair holds. Each pair joined by an arc is then ordered once:
//   - by a maximal relation: i before j when i's record holds one towards j (j is the
//     successor it bounds from above), unless j's record holds one towards i as well;
//   - else, with arcs both ways (a time window written as two minimal relations), by the
//     window's middle: i before j when d(i,j) > d(j,i), both ways when equal (a cycle);
//   - else by its one arc, when its distance is 0 or more;
//   - a lone arc of negative distance orders its pair too, unless its head already reaches
//     its tail through the arcs above: then it is a maximal lag closing a cycle.
// Negative minimal lags between otherwise unrelated activities thus count as order, as the
// generator writes them; a pair on a cycle counts once.
double strength(const std::vector<int>& dur, const std::vector<relation>& relations);

}  // namespace order
