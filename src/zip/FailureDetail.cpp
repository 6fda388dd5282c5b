/*
 * Joins the site and the exception's text as "site: what", logs it under "zip" and returns it.
 */
#include "zip/FailureDetail.h"

#include "platform/system/DebugLog.h"

namespace zip {

std::string failureDetail(const char* site, const std::exception& e) {
    std::string detail = std::string(site) + ": " + e.what();
    platform::debugLog("zip", detail);
    return detail;
}

}  // namespace zip
