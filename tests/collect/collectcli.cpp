// The collect subcommand as a program of its own, for the tests that run it from outside
// (with another PATH, or to see its exit status and messages as a researcher would).
#include "collect/collect.h"

int main(int argc, char** argv) {
  char name[] = "collect";
  argv[0] = name;
  return collectmain(argc, argv);
}
