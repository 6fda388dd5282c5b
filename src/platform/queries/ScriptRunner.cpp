/*
 * Holds native scripts by number and open parameter runs by handle in two maps, both guarded by
 * one mutex. A plain call looks up a script and runs it with no parameters. A parameter run is
 * opened for a number, given integer or string values in order, then completed: the run is taken
 * out of the map and its script runs outside the lock. call() drives these steps from a list of
 * values.
 */
#include "platform/queries/ScriptRunner.h"

#include <charconv>

namespace platform {

ScriptRunner& ScriptRunner::instance() {
    // A function-local static, so it is built on the first call and its initialisation is
    // thread-safe.
    static ScriptRunner runner;
    return runner;
}

void ScriptRunner::registerScript(int number, NativeScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[number] = std::move(script);
}

bool ScriptRunner::hasScript(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scripts_.count(number) != 0;
}

// Returns a copy of the function, so the script can run after the lock is released; an unknown
// number gives an empty function.
NativeScript ScriptRunner::find(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(number);
    return it == scripts_.end() ? NativeScript() : it->second;
}

std::string ScriptRunner::RuntimeScriptFunction(int number) {
    NativeScript script = find(number);
    return script ? script({}) : std::string();
}

std::int32_t ScriptRunner::RuntimeStartParamScript(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::int32_t handle = nextRun_;
    // Handles wrap from INT32_MAX back to 1, so 0 and negative handles are never issued.
    nextRun_ = nextRun_ == INT32_MAX ? 1 : nextRun_ + 1;
    runs_[handle] = Run{number, {}};
    return handle;
}

void ScriptRunner::RuntimeAddIntegerScriptParam(std::int32_t run, std::int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A handle that is not open, because it was never started or is already completed, drops the
    // value silently.
    if (auto it = runs_.find(run); it != runs_.end()) it->second.params.emplace_back(value);
}

void ScriptRunner::RuntimeAddStringScriptParam(std::int32_t run, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = runs_.find(run); it != runs_.end()) it->second.params.emplace_back(value);
}

std::string ScriptRunner::RuntimeCompleteParamScriptFunction(std::int32_t run) {
    Run r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = runs_.find(run);
        if (it == runs_.end()) return {};
        r = std::move(it->second);
        runs_.erase(it);  // a run completes once, even when its script throws
    }
    // The mutex is not recursive and is released by now, so a script may call back into the
    // runner.
    NativeScript script = find(r.number);
    return script ? script(r.params) : std::string();
}

std::string ScriptRunner::call(int number, const std::vector<ScriptValue>& args) {
    if (args.empty()) return RuntimeScriptFunction(number);
    std::int32_t run = RuntimeStartParamScript(number);
    for (const auto& v : args) {
        // Only int32 stays an integer; an int64 of 5 becomes "5", and true becomes "True".
        if (const auto* i = std::get_if<std::int32_t>(&v)) RuntimeAddIntegerScriptParam(run, *i);
        else
            RuntimeAddStringScriptParam(run, textOf(v));
        // The yield between values pumps no events (a handler is never
        // re-entered from inside itself), so there is nothing to do here.
    }
    return RuntimeCompleteParamScriptFunction(run);
}

std::string ScriptRunner::textOf(const ScriptValue& value) {
    struct Visitor {
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(double v) const {
            char buf[64];
            // to_chars with no format writes the shortest text that reads back as the same double,
            // so 0.1 gives "0.1"; 64 bytes holds any such text.
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, res.ptr);
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace platform
