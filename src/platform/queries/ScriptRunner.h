#pragma once
// The runtime's script runner: compiled scripts addressed by number. Here a
// "script" is a native function registered under its number, so the calling
// steps stay what callers expect while nothing is interpreted.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// A value of any runtime type, as callers hand it to a query.
using ScriptValue = std::variant<std::int32_t, std::int64_t, double, bool, std::string>;
// What a script receives: 32-bit integers stay integers, the rest is text.
using ScriptParam = std::variant<std::int32_t, std::string>;
using NativeScript = std::function<std::string(const std::vector<ScriptParam>& params)>;

class ScriptRunner {
public:
    // The program's runner; queries register into it.
    static ScriptRunner& instance();

    // Replaces whatever was registered under `number`.
    void registerScript(int number, NativeScript script);
    bool hasScript(int number) const;

    // The runtime's calling steps. An unknown script number or run handle
    // answers "" (the program never reads a script's status). Exceptions a
    // script raises reach the caller unchanged.
    std::string RuntimeScriptFunction(int number);
    std::int32_t RuntimeStartParamScript(int number);
    void RuntimeAddIntegerScriptParam(std::int32_t run, std::int32_t value);
    void RuntimeAddStringScriptParam(std::int32_t run, const std::string& value);
    std::string RuntimeCompleteParamScriptFunction(std::int32_t run);

    // Runs `number` over `args` by those steps: no arguments, a plain run;
    // otherwise each value in order, a 32-bit integer as an integer and any
    // other value as its text form.
    std::string call(int number, const std::vector<ScriptValue>& args);

    // The runtime's text form of a value ("True"/"False", decimal digits,
    // the shortest text that reads back as the same double).
    static std::string textOf(const ScriptValue& value);

private:
    struct Run {
        int number = 0;
        std::vector<ScriptParam> params;
    };
    NativeScript find(int number) const;

    mutable std::mutex mutex_;
    std::map<int, NativeScript> scripts_;
    std::map<std::int32_t, Run> runs_;
    std::int32_t nextRun_ = 1;
};

}  // namespace platform
