#pragma once
// The one way an operation that can fail says how it went: a Result<T> holds either the value or a
// message that says what went wrong, in words fit for the log. Loaders of outside data, file writes
// and the runner's options return it; nothing that can fail on outside input throws through game
// code or answers with a bare bool.
//
//     Result<Settings> r = LoadSettings(path);
//     if (!r) { Log::Warning(r.error()); return; }
//     Use(r.value());
//
//     Result<> WriteFile(path, bytes);       // no value: ok or the reason
//     return Result<>::Fail("disk full");
//
// It must be looked at ([[nodiscard]]). Reading the value of a failure is a fault of the caller:
// asserted where assertions are on, and never undefined behaviour elsewhere (it throws
// std::bad_variant_access). The error of a success is empty, so `why = r.error()` may be passed on
// either way.
//
// No boundary answers with a bool and an error out-parameter, or an optional and an error string.
// The one other form allowed is a report that hands back what was done along with a failure, where
// that partial data is the point: io::XmlValueRead (the elements read before the fault),
// SceneLoadOperation (a load under way that may fail later) and, in the game, the reports of a
// livery archive's unpacking and of the start-up import (the files installed and skipped). Each says
// whether it went well and keeps the reason in an `error`.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace eng {

template <class T = void>
class [[nodiscard]] Result {
    static_assert(!std::is_reference_v<T>, "a Result holds its value");

public:
    using value_type = T;

    static Result Ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result Fail(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }
    // A success from its value: `return parsed;` in a function returning Result<T>.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok() && "the value of a failed Result");
        return std::get<0>(state_);
    }
    T& value() & {
        assert(ok() && "the value of a failed Result");
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok() && "the value of a failed Result");
        return std::get<0>(std::move(state_));
    }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }

    // The value, or `fallback` on a failure.
    T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::get<0>(std::move(state_)) : std::move(fallback); }

    // What went wrong; empty on a success.
    const std::string& error() const { return ok() ? Empty() : std::get<1>(state_); }

private:
    template <std::size_t I, class A>
    Result(std::in_place_index_t<I> i, A&& a) : state_(i, std::forward<A>(a)) {}
    static const std::string& Empty() {
        static const std::string e;
        return e;
    }
    std::variant<T, std::string> state_;
};

// An outcome without a value.
template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    static Result Ok() { return Result(true, {}); }
    static Result Fail(std::string error) { return Result(false, std::move(error)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // What went wrong; empty on a success.
    const std::string& error() const { return error_; }

private:
    Result(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
    bool ok_;
    std::string error_;
};

// A failure passed on with what the caller knows in front: Fail("Settings.xml: " + r.error()).
template <class T, class U>
Result<T> FailWith(const Result<U>& failed, const std::string& context) {
    return Result<T>::Fail(context.empty() ? failed.error() : context + ": " + failed.error());
}

}  // namespace eng
