// Fuzz target: any bytes as the rest of a client notification, through all four records.
// Besides memory safety it checks that every record lands on one of its defined codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dialer/decimal.h"
#include "dialer/skype/skype_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);

  CSkypeCallStatus call(rest);
  int status = call.GetStatus();
  int kind = call.GetKind();
  if (status != CSkypeCallStatus::STATUS_NOT_SET && (status < 0 || status > 11)) __builtin_trap();
  if (kind != CSkypeCallStatus::KIND_NOT_SET && (kind < 100 || kind > 104)) __builtin_trap();
  if (call.GetId().size() > rest.size()) __builtin_trap();

  CSkypeError error(rest);
  if (error.GetCode() != ParseLeadingDecimal(rest.substr(0, rest.find(' ', 1))) &&
      rest.find(' ', 1) != std::string::npos)
    __builtin_trap();

  CSkypeConnStatus conn(rest);
  if (conn.GetCode() < 0 || conn.GetCode() > 5) __builtin_trap();

  CSkypeUserStatus user(rest);
  if (user.GetCode() < 0 || user.GetCode() > 7 || user.GetText().empty()) __builtin_trap();
  return 0;
}
