/*
 * Builds the failure messages; the stored UTF-8 copy keeps what()'s pointer valid.
 */
#include "base/Exception.h"

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EArgumentOutOfRangeException::EArgumentOutOfRangeException()
    : Exception(QStringLiteral("引数が範囲外です")) {}
