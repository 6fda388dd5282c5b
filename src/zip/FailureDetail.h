#pragma once
// The developer's side of a failure whose message to the user stays general
// ("Internal error (exception)"): the site and what was thrown, logged for a
// developer and returned to be kept beside the message.
#include <exception>
#include <string>

namespace zip {

std::string failureDetail(const char* site, const std::exception& e);

}  // namespace zip
