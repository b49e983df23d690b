#pragma once
// A translator that answers the messages of one context with the translations that another
// translator holds for them under a second context.
#include <QByteArray>
#include <QTranslator>

class TranslatorContextAlias : public QTranslator {
public:
    TranslatorContextAlias(const QTranslator& source, QByteArray context, QByteArray sourceContext,
                           QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const QTranslator& source_;
    QByteArray context_;
    QByteArray sourceContext_;
};
