#pragma once
// The failure kinds the program raises. Every failure carries a UTF-8 message that the
// application's failure report shows as it stands (plus the closing "." rule).
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// The silent kind: ends a handler without any report.
class EAbort : public Exception {
public:
    EAbort() : Exception(QString()) {}
};

class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

class EArgumentOutOfRangeException : public Exception {
public:
    EArgumentOutOfRangeException();
};

class EStreamError : public Exception {
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
    using EStreamError::EStreamError;
};

class EFOpenError : public EFileStreamError {
    using EFileStreamError::EFileStreamError;
};

class EFCreateError : public EFileStreamError {
    using EFileStreamError::EFileStreamError;
};

class EFilerError : public EStreamError {
    using EStreamError::EStreamError;
};

class EReadError : public EFilerError {
    using EFilerError::EFilerError;
};

class EWriteError : public EFilerError {
    using EFilerError::EFilerError;
};
