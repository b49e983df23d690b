#pragma once
// The box of a picture item scaled by wheel notches about a board point: each notch up
// multiplies the picture's scale by 1.25, each notch down by 0.8. The box keeps the
// picture's aspect ratio, at least kMinSide pixels on its shorter side and at most kMaxSide
// on its longer one, and the point of the box under the pointer stays under it.
#include <QPoint>
#include <QSize>
#include <QtGlobal>
#include <optional>

class ItemScaling {
public:
    struct Box {
        qint64 left = 0;
        qint64 top = 0;
        qint64 width = 0;
        qint64 height = 0;
        bool operator==(const Box&) const = default;
    };

    static constexpr int kMinSide = 8;
    static constexpr int kMaxSide = 16384;
    static constexpr double kStepUp = 1.25;

    // The scaled box, or nothing when the box stays as it is: an empty picture or box, no
    // notch, a limit already reached, or a picture too narrow for both limits at once.
    static std::optional<Box> Scaled(const Box& box, QSize picture, QPoint pointer, int notches);

private:
    static double ScaleOf(const Box& box, QSize picture);
    static qint64 Anchored(qint64 start, qint64 oldLength, qint64 newLength, int pointer);
};
