#pragma once
// The outcome of an operation on outside data: a value, or a message that says what went wrong.
// File and format code reports failures this way instead of throwing, so that a damaged file can
// never unwind through game code.
#include <string>
#include <utility>

namespace eng::io {

template <class T>
class Result {
public:
    static Result Ok(T value) { return Result(std::move(value), {}, true); }
    static Result Fail(std::string error) { return Result(T{}, std::move(error), false); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }

    const T& value() const& { return value_; }
    T& value() & { return value_; }
    T&& value() && { return std::move(value_); }

    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    Result(T value, std::string error, bool ok)
        : value_(std::move(value)), error_(std::move(error)), ok_(ok) {}

    T value_;
    std::string error_;
    bool ok_;
};

// An outcome without a value.
class Status {
public:
    static Status Ok() { return Status({}, true); }
    static Status Fail(std::string error) { return Status(std::move(error), false); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    Status(std::string error, bool ok) : error_(std::move(error)), ok_(ok) {}

    std::string error_;
    bool ok_;
};

}  // namespace eng::io
