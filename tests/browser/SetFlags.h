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
    w->availability().restore({v.file.value_or(f.FileIsAvailable()), v.infos.value_or(f.InfosIsAvailable()),
                               v.hexa.value_or(f.HexaIsAvailable()), v.del.value_or(f.DeleteIsAvailable()),
                               v.multiple.value_or(f.FlagMultipleSelection())});
}
