/*
 * Offers two ways to get a new object: the descriptor's factory starts from defaults, and Clone
 * starts from this object's state.
 */
#include "platform/TIcon.h"
#include "platform/Exception.h"

// Callers share one descriptor, created when first asked for.
const TGraphicClass& TIcon::Class() {
    static const TGraphicClass cls{QStringLiteral("TIcon"),
                                   [] { return std::make_unique<TIcon>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    return std::make_unique<TIcon>(*this);
}

void TIcon::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("アイコンイメージが不正です"));
}

void TIcon::Draw(QPainter&, const QRect&) const {}
void TIcon::WriteData(TStream&) const {}
void TIcon::ReadData(QByteArray) {}
