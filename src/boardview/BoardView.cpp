#include "boardview/BoardView.h"
#include <algorithm>
#include <cmath>

namespace {

qint64 Limited(double value) {
    return qint64(
        std::clamp(value, double(-BoardView::kPanelLimit), double(BoardView::kPanelLimit)));
}

// Whole powers of the step, made by exact multiplications where they are exact.
double StepPower(int n) {
    double power = 1.0;
    for (int i = 0; i < std::abs(n); ++i) {
        power *= BoardView::kStep;
    }
    return n >= 0 ? power : 1.0 / power;
}

} // namespace

BoardView::Point BoardView::BoardPointAt(QPointF panel) const {
    const QPointF board = ToBoard(panel + QPointF(0.5, 0.5));
    return {qint64(std::floor(board.x())), qint64(std::floor(board.y()))};
}

// The first pixel whose centre shows b or a later point, as BoardPointAt finds it: the
// estimate is corrected by that very test, so that rounding never lets the two disagree.
qint64 BoardView::Edge(double b, double origin) const {
    const auto shows = [&](double pixel) { return (pixel + 0.5) / zoom_ + origin >= b; };
    double pixel = std::clamp(std::ceil((b - origin) * zoom_ - 0.5), -double(kPanelLimit) - 1,
                              double(kPanelLimit) + 1);
    while (pixel > -double(kPanelLimit) && shows(pixel - 1)) {
        --pixel;
    }
    while (pixel < double(kPanelLimit) && !shows(pixel)) {
        ++pixel;
    }
    return Limited(pixel);
}

QRect BoardView::DrawnRect(const Box& box) const {
    if (box.Empty()) {
        return {};
    }
    const qint64 left = Edge(double(box.left), origin_.x());
    const qint64 top = Edge(double(box.top), origin_.y());
    // One pixel at least; beyond the limit the rectangle stays empty.
    qint64 right = std::max(Edge(double(box.right) + 1, origin_.x()), left + 1);
    qint64 bottom = std::max(Edge(double(box.bottom) + 1, origin_.y()), top + 1);
    right = std::min(right, kPanelLimit);
    bottom = std::min(bottom, kPanelLimit);
    return QRect(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1)));
}

BoardView::Box BoardView::BoardBoxOf(const QRect& area) const {
    if (area.isEmpty()) {
        return {};
    }
    // A pixel's margin each side takes in the items of less than a pixel drawn at one.
    const QPointF first = ToBoard(QPointF(area.left() - 1, area.top() - 1));
    const QPointF last = ToBoard(QPointF(qreal(area.right()) + 2, qreal(area.bottom()) + 2));
    static constexpr double kBeyond = 1e18;
    const auto whole = [](double v) { return qint64(std::clamp(v, -kBeyond, kBeyond)); };
    return {whole(std::floor(first.x())) - 1, whole(std::floor(first.y())) - 1,
            whole(std::ceil(last.x())) + 1, whole(std::ceil(last.y())) + 1};
}

BoardView BoardView::ZoomedAbout(QPointF panel, double factor) const {
    double zoom = zoom_ * factor;
    const double steps = std::log(zoom) / std::log(kStep);
    const double nearest = std::round(steps);
    if (std::abs(steps - nearest) < 1e-9 && std::abs(nearest) < 64) {
        zoom = StepPower(int(nearest));
    }
    zoom = std::clamp(zoom, std::min(kMinZoom, zoom_), std::max(kMaxZoom, zoom_));
    if (zoom == zoom_) {
        return *this;
    }
    const QPointF board = ToBoard(panel);
    return BoardView(zoom, board - panel / zoom);
}

BoardView BoardView::PannedBy(QPointF distance) const {
    return BoardView(zoom_, origin_ - distance / zoom_);
}

BoardView BoardView::Fitting(const Box& bounds, QSize panel, int margin) {
    if (bounds.Empty()) {
        return {};
    }
    // Edges of up to 2^31 in size are exact in a double, and so are their sums.
    const double width = double(bounds.right) - double(bounds.left) + 1;
    const double height = double(bounds.bottom) - double(bounds.top) + 1;
    const double room = std::max(1, panel.width() - 2 * margin);
    const double roomHigh = std::max(1, panel.height() - 2 * margin);
    const double zoom = std::min({1.0, room / width, roomHigh / height});
    const QPointF centre((double(bounds.left) + double(bounds.right) + 1) / 2,
                         (double(bounds.top) + double(bounds.bottom) + 1) / 2);
    return BoardView(zoom, centre - QPointF(panel.width(), panel.height()) / 2 / zoom);
}
