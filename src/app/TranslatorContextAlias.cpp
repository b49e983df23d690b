/*
 * Answers lookups in one context by asking another translator for the same text under a second
 * context.
 */
#include "app/TranslatorContextAlias.h"

// The source is kept by reference, so it must outlive this object.
TranslatorContextAlias::TranslatorContextAlias(const QTranslator& source, QByteArray context,
                                               QByteArray sourceContext, QObject* parent)
    : QTranslator(parent), source_(source), context_(std::move(context)),
      sourceContext_(std::move(sourceContext)) {}

// The disambiguation is left out: the other context holds the plain message.
QString TranslatorContextAlias::translate(const char* context, const char* sourceText, const char*,
                                          int n) const {
    if (context == nullptr || context_ != context) {
        return QString();
    }
    // A null string above lets Qt go on to the next installed translator.
    return source_.translate(sourceContext_.constData(), sourceText, nullptr, n);
}
