// A fresh prefix and session for the processes a system test starts: temporary folders named
// after the test program, made the ones this process and its children use.
#pragma once

#include <stdlib.h>

#include <string>

namespace rv::testing {

inline std::string TempDir(const std::string& tag, const char* what) {
  std::string tmpl = "/tmp/rv-" + tag + "-" + what + "-XXXXXX";
  const char* d = ::mkdtemp(tmpl.data());
  return d ? d : "";
}

struct FreshSession {
  std::string prefix;
  std::string session;
};

inline FreshSession UseFreshPrefixAndSession(const std::string& tag) {
  FreshSession fresh{TempDir(tag, "prefix"), TempDir(tag, "session")};
  ::setenv("RINGVALE_PREFIX", fresh.prefix.c_str(), 1);
  ::setenv("RINGVALE_SESSION", fresh.session.c_str(), 1);
  return fresh;
}

}  // namespace rv::testing
