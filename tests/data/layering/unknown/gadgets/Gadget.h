#pragma once
#include "platform/system/UniqueFd.h"
