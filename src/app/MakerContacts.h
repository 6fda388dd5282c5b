#pragma once

namespace app {

// How to reach the people who make the program: the Contacts menu opens
// these, and nothing else names them.
namespace maker {

inline constexpr char kContactMail[] = "contact@vantorel.org";
inline constexpr char kWebSite[] = "https://vantorel.org";

}  // namespace maker

}  // namespace app
