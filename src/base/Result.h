#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <variant>

namespace vistrel {

// The outcome of an asynchronous operation, handed to its completion
// callback: a value or the exception that ended the operation (a
// vistrel::Error for every failure the browser code reports). value()
// rethrows that exception, so a caller can let it travel on as if the call
// had been synchronous.
template <typename T>
class Result {
 public:
  static Result Ok(T value) { return Result(std::move(value)); }
  static Result Fail(std::exception_ptr error) { return Result(std::move(error)); }

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const& {
    if (!ok()) std::rethrow_exception(std::get<std::exception_ptr>(state_));
    return std::get<T>(state_);
  }
  T&& value() && {
    if (!ok()) std::rethrow_exception(std::get<std::exception_ptr>(state_));
    return std::get<T>(std::move(state_));
  }
  std::exception_ptr error() const { return ok() ? nullptr : std::get<std::exception_ptr>(state_); }

 private:
  explicit Result(T value) : state_(std::move(value)) {}
  explicit Result(std::exception_ptr error) : state_(std::move(error)) {}
  std::variant<T, std::exception_ptr> state_;
};

template <>
class Result<void> {
 public:
  static Result Ok() { return Result(nullptr); }
  static Result Fail(std::exception_ptr error) { return Result(std::move(error)); }

  bool ok() const { return !error_; }
  void value() const {
    if (error_) std::rethrow_exception(error_);
  }
  std::exception_ptr error() const { return error_; }

 private:
  explicit Result(std::exception_ptr error) : error_(std::move(error)) {}
  std::exception_ptr error_;
};

// The text of a failed result, for logs and test messages; empty when it
// succeeded.
template <typename T>
std::string ErrorText(const Result<T>& result) {
  if (result.ok()) return {};
  try {
    std::rethrow_exception(result.error());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

template <typename T>
using Completion = std::function<void(Result<T>)>;

}  // namespace vistrel
