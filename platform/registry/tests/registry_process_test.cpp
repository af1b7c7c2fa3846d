// Several processes share one hive file: concurrent writers lose nothing, a writer that dies
// right after a write leaves the value behind, and the read-only machine switch reaches a
// process through its environment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

// Runs a separate writer program as child processes against one hive file in a temporary prefix,
// then inspects that file from the test process. Start builds each child's environment from the
// prefix variable, any extra variables and the inherited environ, spawns the child with
// posix_spawn and sends its standard output to a file in the prefix. Wait reaps the child, reads
// that output and folds the exit status into one int. A test opens the hive with UseHiveFile only
// after it has waited for every child, and TearDown drops that connection before removing the
// prefix.
extern char** environ;

namespace fs = std::filesystem;

namespace {

class RegistryProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv_prefix_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    prefix_ = tmpl;
  }
  void TearDown() override {
    rv::registry::UseMemoryHive();
    fs::remove_all(prefix_);
  }

  struct Child {
    pid_t pid = -1;
    std::string out;
  };

  // Starts the writer with the prefix (and any extra variables) in its environment; its
  // standard output goes to a file of the prefix.
  Child Start(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    // The static counter gives each child in the process its own output file, across tests as
    // well.
    static int n = 0;
    Child c;
    c.out = prefix_ + "/out" + std::to_string(n++) + ".txt";
    // The child finds the hive through the prefix variable, which leads the list.
    std::vector<std::string> env = {"RINGVALE_PREFIX=" + prefix_};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (char** e = environ; *e; ++e) {
      // Inherited variables that share the prefix variable's nine-character family are dropped, so
      // a setting in the test's own environment reaches the child only through extraEnv.
      if (std::strncmp(*e, "RINGVALE_", 9) != 0) env.emplace_back(*e);
    }
    // posix_spawn takes argv[0] as the program path and does no PATH search.
    args.insert(args.begin(), RV_REGISTRY_WRITER);
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of args and env, so those vectors must stay alive and
    // unchanged until posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the output file in the child only, before the writer starts.
    posix_spawn_file_actions_addopen(&actions, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(0, posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }
  // Waits for the child; returns its exit code, or -signal when a signal ended it.
  static int Wait(const Child& c, std::string* out = nullptr) {
    int status = 0;
    EXPECT_EQ(c.pid, waitpid(c.pid, &status, 0));
    if (out) {
      std::ifstream in(c.out);
      *out = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // For example, a child ended by abort gives -SIGABRT, and a normal exit(1) gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  static DWORD CountValues(const char* path) {
    HKEY k = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &k)) << path;
    DWORD n = 0;
    char name[64];
    // cch is reset each round because a successful RegEnumValue overwrites it with the name
    // length.
    DWORD cch = sizeof name;
    // Counting stops at the first call that does not succeed, normally ERROR_NO_MORE_ITEMS.
    while (RegEnumValue(k, n, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      ++n;
      cch = sizeof name;
    }
    RegCloseKey(k);
    return n;
  }

  std::string prefix_;
};

TEST_F(RegistryProcessTest, ConcurrentWritersLoseNoValue) {
  constexpr int kWriters = 4, kValues = 100;
  std::vector<Child> children;
  for (int i = 0; i < kWriters; ++i)
    children.push_back(Start({"write", "w" + std::to_string(i), std::to_string(kValues)}));
  for (const Child& c : children) {
    std::string out;
    // The child's output is printed only when its exit code is not zero.
    EXPECT_EQ(0, Wait(c, &out)) << out;
  }
  rv::registry::UseHiveFile(prefix_ + "/registry.db");
  EXPECT_EQ(static_cast<DWORD>(kWriters * kValues), CountValues("Software\\Writers\\Shared"));
  for (int i = 0; i < kWriters; ++i) {
    std::string path = "Software\\Writers\\w" + std::to_string(i);
    EXPECT_EQ(static_cast<DWORD>(kValues), CountValues(path.c_str()));
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k));
    DWORD v = 0, cb = sizeof v;
    // The last name is like "w2_99" and must hold 99, which shows each writer's final write
    // reached the file.
    std::string last = "w" + std::to_string(i) + "_" + std::to_string(kValues - 1);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueEx(k, last.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(&v), &cb));
    EXPECT_EQ(static_cast<DWORD>(kValues - 1), v);
    RegCloseKey(k);
  }
}

TEST_F(RegistryProcessTest, WriteSurvivesTheWriterDying) {
  // The test expects the child to end by SIGABRT after storing Last = 1, and the value must still
  // be readable afterwards.
  EXPECT_EQ(-SIGABRT, Wait(Start({"crash"})));
  rv::registry::UseHiveFile(prefix_ + "/registry.db");
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_READ, &k));
  DWORD v = 0, cb = sizeof v;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueEx(k, "Last", nullptr, nullptr, reinterpret_cast<LPBYTE>(&v), &cb));
  EXPECT_EQ(1u, v);
  RegCloseKey(k);
}

TEST_F(RegistryProcessTest, EnvironmentMakesTheMachineReadOnly) {
  std::string out;
  // With the variable set, the test expects exit code 1 and the output "create 5"; 5 is the
  // Windows code of ERROR_ACCESS_DENIED. Without the variable, the same command exits with 0.
  EXPECT_EQ(1, Wait(Start({"machine-key"}, {"RINGVALE_HKLM_READONLY=1"}), &out));
  EXPECT_EQ("create 5\n", out);
  EXPECT_EQ(0, Wait(Start({"machine-key"}), &out)) << out;
}

}  // namespace
