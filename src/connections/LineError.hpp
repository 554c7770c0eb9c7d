#pragma once

#include <exception>
#include <system_error>

// Why a line could not be read or sent. The asynchronous forms throw it; callbacks receive it.
class LineError : public std::exception {
public:
    enum class Kind { failed, closed, timeout, tooLong };

    static LineError failed(std::error_code error) { return LineError(Kind::failed, error); }
    static LineError closed() { return LineError(Kind::closed); }
    static LineError timeout() { return LineError(Kind::timeout); }
    static LineError tooLong() { return LineError(Kind::tooLong); }

    Kind kind() const { return kind_; }
    // The system's error, for `failed`.
    std::error_code error() const { return error_; }
    const char* what() const noexcept override;

    friend bool operator==(const LineError& a, const LineError& b) { return a.kind_ == b.kind_ && a.error_ == b.error_; }

private:
    explicit LineError(Kind kind, std::error_code error = {}) : kind_(kind), error_(error) {}
    Kind kind_;
    std::error_code error_;
};
