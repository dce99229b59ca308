// The array layer's exceptions: index out of range, unknown element kind, non-ASCII narrow text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace brevant::orvanedata {

class Exception : public std::exception {
public:
    ~Exception() override = default;
    virtual int32_t getExceptionID() const noexcept = 0;
};

class EArrayIndexOutOfRange : public Exception {
public:
    EArrayIndexOutOfRange() = default;
    const char* what() const noexcept override { return "Array index is out of range."; }
    int32_t getExceptionID() const noexcept override { return 1; }
};

class EArrayUnknownDataType : public Exception {
public:
    explicit EArrayUnknownDataType(const std::string& typeName) : typeName_(typeName) {}
    const char* what() const noexcept override { return "Unknown DataType field in orvane::data::Array."; }
    int32_t getExceptionID() const noexcept override { return 8; }
    // The kind's name, carried for diagnosis only; it is part of no message.
    const std::string& getTypeName() const noexcept { return typeName_; }

private:
    std::string typeName_;
};

class NonAsciiCharInInputDataException : public Exception {
public:
    NonAsciiCharInInputDataException() = default;
    const char* what() const noexcept override { return "Input data can only contain ASCII characters."; }
    int32_t getExceptionID() const noexcept override { return 15; }
};

}  // namespace brevant::orvanedata
