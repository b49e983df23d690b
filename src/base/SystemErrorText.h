#pragma once
#include <QString>

// The system's text for an error number, in Japanese for the errors users meet and in
// the system's own words otherwise.
QString SystemErrorText(int errorNumber);
