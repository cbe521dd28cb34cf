// maxnpv-gen's manifest.toml: every parameter of the set with its value, and a command
// line that makes the same set again.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <sstream>

#include "scratch.h"

namespace fs = std::filesystem;

namespace {

TEST(Manifest, ParametersAndTheCommandThatMakesTheSetAgain) {
  scratch::dir d;
  const std::string args =
      "--first 2 --last 4 --acts 5..9 --succ 1.5 --max-share 0.3 --kinds 1,0,2,0 --lag -3..7 --res 2 "
      "--fault cycle --fault deadend --seed 18446744073709551615 'a set'";
  scratch::result g = scratch::run(d.path(), GEN_EXE, args);
  ASSERT_EQ(g.status, 0) << g.err;
  toml::table m = toml::parse_file((d / "a set" / "manifest.toml").string());
  // Ranges and lists as the options take them, in strings; numbers as numbers.
  const std::pair<const char*, const char*> texts[] = {
      {"acts", "5..9"},
      {"kinds", "1,0,2,0"},
      {"dur", "0..10"},
      {"lag", "-3..7"},
      {"slack", "0..10"},
      {"avail", "10..20"},
      {"req", "0..5"},
      {"faults", "cycle,deadend"},
      // Above the largest TOML integer.
      {"seed", "18446744073709551615"},
  };
  for (const auto& [key, value] : texts) EXPECT_EQ(m[key].value<std::string>().value_or("(none)"), value) << key;
  const std::pair<const char*, double> numbers[] = {{"first", 2},       {"last", 4},          {"succ", 1.5},
                                                    {"max_share", 0.3}, {"max_as_min", 0.25}, {"res", 2}};
  for (const auto& [key, value] : numbers) EXPECT_EQ(m[key].value<double>().value_or(-1), value) << key;
  EXPECT_TRUE(m["first"].is_integer() && m["res"].is_integer() && m["succ"].is_floating_point());
  EXPECT_FALSE(m.contains("os")) << "--os was not given";
  std::string version = m["version"].value_or(std::string());
  EXPECT_NE(version.find(" (commit "), std::string::npos) << version;
  std::string command = m["command"].value_or(std::string());
  EXPECT_EQ(command, std::string(GEN_EXE) + " " + args);

  // The command, run by the shell in another folder, writes the same instances.
  fs::create_directories(d / "again");
  std::string quoted;
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  scratch::result again = scratch::run(d / "again", "/bin/sh", "-c '" + quoted + "'");
  ASSERT_EQ(again.status, 0) << again.err;
  for (const char* name : {"D2.gpr", "D3.gpr", "D4.gpr"}) {
    EXPECT_EQ(scratch::slurp(d / "again" / "a set" / name), scratch::slurp(d / "a set" / name)) << name;
    EXPECT_FALSE(scratch::slurp(d / "a set" / name).empty());
  }
  EXPECT_EQ(scratch::slurp(d / "again" / "a set" / "manifest.toml"), scratch::slurp(d / "a set" / "manifest.toml"));

  // --os in place of --succ, and no fault.
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--last 2 --os 0.4 os").status, 0);
  toml::table o = toml::parse_file((d / "os" / "manifest.toml").string());
  EXPECT_EQ(o["os"].value_or(-1.0), 0.4);
  EXPECT_FALSE(o.contains("succ"));
  EXPECT_EQ(o["faults"].value_or(std::string("?")), "");
  EXPECT_EQ(o["seed"].value_or(int64_t(-1)), 1);

  // The shape of the public sets: its own parameters, given and default, and none of
  // the precedence order's, which it does not use; its command makes the same set.
  const std::string shape = "--last 3 --acts 20 --comps 3..5 --arcs 9 --inside 0.5 --succ 4 shape";
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, shape).status, 0);
  toml::table c = toml::parse_file((d / "shape" / "manifest.toml").string());
  EXPECT_EQ(c["comps"].value_or(std::string("(none)")), "3..5");
  const std::pair<const char*, double> shaped[] = {
      {"arcs", 9}, {"inside", 0.5}, {"comp_share", 0.86}, {"back", 0.55}, {"max_as_min", 0.25}};
  for (const auto& [key, value] : shaped) EXPECT_EQ(c[key].value<double>().value_or(-1), value) << key;
  for (const char* unused : {"succ", "os", "max_share"}) EXPECT_FALSE(c.contains(unused)) << unused;
  EXPECT_EQ(c["command"].value_or(std::string()), std::string(GEN_EXE) + " " + shape);
  fs::create_directories(d / "shape again");
  ASSERT_EQ(scratch::run(d / "shape again", GEN_EXE, shape).status, 0);
  for (const char* name : {"D1.gpr", "D3.gpr", "manifest.toml"})
    EXPECT_EQ(scratch::slurp(d / "shape again" / "shape" / name), scratch::slurp(d / "shape" / name)) << name;
}

}  // namespace
