#pragma once
// Puts the window's availability flags in the state a test starts from:
// the flags named are set, the others keep their values.
#include "browser/Availability.h"
#include "browser/MainWindow.h"

#include <optional>

struct FlagValues {
    std::optional<bool> file = std::nullopt;
    std::optional<bool> infos = std::nullopt;
    std::optional<bool> hexa = std::nullopt;
    std::optional<bool> del = std::nullopt;
    std::optional<bool> multiple = std::nullopt;
};

inline void setFlags(browser::MainWindow* w, const FlagValues& v) {
    const browser::AvailabilityFlags& f = w->flags();
    w->availability().restore(browser::AvailabilityFlags({.file = v.file.value_or(f.FileIsAvailable()),
                                                          .infos = v.infos.value_or(f.InfosIsAvailable()),
                                                          .hexa = v.hexa.value_or(f.HexaIsAvailable()),
                                                          .del = v.del.value_or(f.DeleteIsAvailable()),
                                                          .multiple = v.multiple.value_or(f.FlagMultipleSelection())}));
}
