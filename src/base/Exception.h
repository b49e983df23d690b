#pragma once
// The failure kinds the program raises. Every failure carries a UTF-8 message that the
// application's failure report shows as it stands (plus the closing "." rule).
#include <QString>
#include <exception>
#include <string>
#include <utility>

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

// A picture whose data its reader refuses. Next to the message the user sees, a reader may
// name the check that refused the data (a short English phrase, never shown), so that tests
// can tell one refusal from another where the message is the same.
class EInvalidGraphic : public Exception {
public:
    explicit EInvalidGraphic(QString message, QString reason = QString())
        : Exception(std::move(message)), reason_(std::move(reason)) {}
    const QString& Reason() const { return reason_; }

private:
    QString reason_;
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
