// The vendor's addresses shown in the About box and in the version block.
#pragma once

namespace rv_vendor {
inline constexpr const char* kCompany = "Corvane Telephony Labs";
inline constexpr const char* kWebAddress = "http://www.corvane.example/ringvale/";
inline constexpr const char* kWebText = "www.corvane.example";
inline constexpr const char* kSupportMail = "support@corvane.example";
inline constexpr const char* kRights = "Copyright (C) 2005 Corvane Telephony Labs";
}  // namespace rv_vendor
