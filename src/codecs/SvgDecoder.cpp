/*
 * Renders an SVG document held in memory to an RGBA8888 image, bounding the size and the drawing
 * work before Qt SVG sees the bytes. Decode first parses the document into a DocumentShape, which
 * refuses broken XML, oversized or too deeply nested trees and unsuitable embedded pictures, and
 * then counts the elements with use references followed. The root's attributes give the picture's
 * size, which must pass the caller's limits; that size and the element count together decide how
 * far the render is scaled down. Only then does QSvgRenderer parse the same bytes again and paint
 * them. Refusals made here are thrown by Fail as EInvalidGraphic.
 */
#include "codecs/SvgDecoder.h"
#include "base/Exception.h"
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The side of a picture whose document gives no size of its own.
constexpr double kDefaultSide = 512;

[[noreturn]] void Fail(const QString& reason) {
    throw EInvalidGraphic(QStringLiteral("SVG 画像が不正です (%1)").arg(reason), reason);
}

// A length in CSS pixels; none for a percentage, a font-relative unit or no number.
std::optional<double> AbsoluteLength(QStringView text) {
    // A minus sign does not match, so a negative length counts as not given, as does a missing
    // attribute's empty text. Zero does match. Units are matched in lower case only.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*(px|pt|pc|mm|cm|in)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const double value = match.capturedView(1).toDouble();
    const QStringView unit = match.capturedView(2);
    // CSS fixes 96 pixels to the inch, so "72pt" and "25.4mm" both come to 96. The factor stays 1
    // for px and for a bare number.
    double perUnit = 1;
    if (unit == u"pt") {
        perUnit = 96.0 / 72;
    } else if (unit == u"pc") {
        perUnit = 16;
    } else if (unit == u"mm") {
        perUnit = 96 / 25.4;
    } else if (unit == u"cm") {
        perUnit = 96 / 2.54;
    } else if (unit == u"in") {
        perUnit = 96;
    }
    const double length = value * perUnit;
    // A matching number can still overflow: "1e308in" becomes infinite when multiplied by 96.
    return std::isfinite(length) ? std::optional<double>(length) : std::nullopt;
}

// The width and height of a view box "min-x min-y width height"; none unless both are
// positive.
std::optional<QSizeF> ViewBoxSize(QStringView text) {
    // Spaces and commas may be mixed, so "0 0 200 100" and "0,0,200,100" both give four parts. The
    // first two are not checked, since only the size is used.
    const QList<QStringView> parts =
        text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    bool wideOk = false;
    bool highOk = false;
    const double width = parts[2].toDouble(&wideOk);
    const double height = parts[3].toDouble(&highOk);
    // The negated comparisons also turn away NaN, for which width > 0 is false.
    if (!wideOk || !highOk || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
        !std::isfinite(height)) {
        return std::nullopt;
    }
    return QSizeF(width, height);
}

// The document's elements as a tree with its use references, read to bound the render's
// work before Qt SVG draws it.
class DocumentShape {
public:
    explicit DocumentShape(const QByteArray& bytes) {
        QXmlStreamReader reader(bytes);
        // Indices of the elements whose end tag has not come yet, innermost last; the last one is
        // the parent of the next element to start.
        std::vector<int> open;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                Start(reader, open);
            } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
                open.pop_back();
            }
        }
        // A parse error also makes atEnd true, so the loop above ends on malformed XML and the
        // error is picked up here.
        if (reader.hasError()) {
            Fail(reader.errorString());
        }
        if (nodes_.empty() || !rootIsSvg_) {
            Fail(QStringLiteral("the root element is not svg"));
        }
    }

    // The elements drawn with every use reference expanded; fails on a cyclic reference or
    // nesting deeper than the bound.
    qint64 ExpandedElements() { return Visit(0, 1).weight; }

    // The root's attributes as written, empty when missing; GivenSize interprets them.
    QString width_;
    QString height_;
    QString viewBox_;

private:
    // Nodes name each other by index into nodes_, because the vector may move its elements as it
    // grows. The weight and height hold only once the state is Done.
    struct Node {
        std::vector<int> children;
        QString reference; // the id a use element names
        enum class State { New, Visiting, Done } state = State::New;
        qint64 weight = 0; // elements, with references expanded
        int height = 0;    // levels below and including this one
    };

    void Start(const QXmlStreamReader& reader, std::vector<int>& open) {
        if (qint64(nodes_.size()) >= SvgDecoder::kMaxElements) {
            Fail(QStringLiteral("more than %1 elements").arg(SvgDecoder::kMaxElements));
        }
        // The open elements are the new one's ancestors, so one with kMaxDepth ancestors is
        // refused.
        if (int(open.size()) >= SvgDecoder::kMaxDepth) {
            Fail(QStringLiteral("elements nested more than %1 deep").arg(SvgDecoder::kMaxDepth));
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        const auto index = int(nodes_.size());
        nodes_.emplace_back();
        if (open.empty()) {
            rootIsSvg_ = reader.name() == u"svg" && index == 0;
            width_ = attributes.value(QStringLiteral("width")).toString();
            height_ = attributes.value(QStringLiteral("height")).toString();
            viewBox_ = attributes.value(QStringLiteral("viewBox")).toString();
        } else {
            nodes_[size_t(open.back())].children.push_back(index);
        }
        // The first element with an id keeps it; later duplicates are ignored. References are
        // looked up only in Visit, once the whole document is read, so a use may name an element
        // that comes after it.
        const QStringView id = attributes.value(QStringLiteral("id"));
        if (!id.isEmpty() && !ids_.contains(id.toString())) {
            ids_.insert(id.toString(), index);
        }
        QStringView link = attributes.value(QStringLiteral("http://www.w3.org/1999/xlink"),
                                            QStringLiteral("href"));
        if (link.isEmpty()) {
            link = attributes.value(QStringLiteral("href"));
        }
        if (reader.name() == u"use" && link.startsWith(u'#')) {
            nodes_.back().reference = link.mid(1).toString();
        }
        if (reader.name() == u"image") {
            CheckEmbeddedPicture(link.trimmed());
        }
        open.push_back(index);
    }

    // Qt SVG would read a file named by a picture element, and reads a picture given in
    // the document by its content, whatever type it names: another SVG document among them,
    // which would escape these bounds. Only PNG, JPEG and GIF pictures are let through.
    static void CheckEmbeddedPicture(QStringView link) {
        // A missing or empty link fails here too.
        if (!link.startsWith(u"data:")) {
            Fail(QStringLiteral("a picture names another file"));
        }
        const qsizetype comma = link.indexOf(u',');
        if (comma < 0 || !link.left(comma).endsWith(u";base64")) {
            Fail(QStringLiteral("a picture in the document is not in base64"));
        }
        // 16 base64 characters are the first 12 bytes.
        const QByteArray start =
            QByteArray::fromBase64(link.mid(comma + 1).trimmed().left(16).toLatin1());
        if (!start.startsWith("\x89PNG\r\n\x1a\n") && !start.startsWith("\xff\xd8\xff") &&
            !start.startsWith("GIF8")) {
            Fail(QStringLiteral("a picture in the document is not PNG, JPEG or GIF"));
        }
    }

    struct Visited {
        qint64 weight;
        int height;
    };

    // Walks the tree depth first and works out each node once; a Done node's result is reused
    // wherever it is referenced, but counted each time. A group of three shapes weighs 4 and a use
    // of it 5, so a root holding that group and two such uses weighs 1 + 4 + 5 + 5 = 15.
    Visited Visit(int index, int depth) {
        Node& node = nodes_[size_t(index)];
        // A node still being visited is on the current path, as when a use inside a group names
        // that group. Without this test the recursion would not end there.
        if (node.state == Node::State::Visiting) {
            Fail(QStringLiteral("a cyclic use reference"));
        }
        if (node.state == Node::State::New) {
            if (depth > SvgDecoder::kMaxDepth) {
                Fail(QStringLiteral("references nested more than %1 deep")
                         .arg(SvgDecoder::kMaxDepth));
            }
            node.state = Node::State::Visiting;
            qint64 weight = 1;
            int below = 0;
            std::vector<int> next = node.children;
            // A reference to an unknown id adds nothing; a known target is treated as one more
            // child.
            const auto target = ids_.constFind(node.reference);
            if (!node.reference.isEmpty() && target != ids_.constEnd()) {
                next.push_back(target.value());
            }
            for (const int child : next) {
                const Visited visited = Visit(child, depth + 1);
                // Capped just past the bound: repeated references multiply the count quickly, and
                // the cap keeps the sum from overflowing while still failing the test below.
                weight = std::min(weight + visited.weight, SvgDecoder::kMaxElements + 1);
                below = std::max(below, visited.height);
            }
            Node& done = nodes_[size_t(index)];
            done.state = Node::State::Done;
            done.weight = weight;
            done.height = below + 1;
        }
        const Node& done = nodes_[size_t(index)];
        // Tested on every visit, since a finished node may be reached again at a greater depth. At
        // depth 5 with height 3 its lowest level is 5 - 1 + 3 = 7.
        if (depth - 1 + done.height > SvgDecoder::kMaxDepth) {
            Fail(QStringLiteral("references nested more than %1 deep").arg(SvgDecoder::kMaxDepth));
        }
        if (done.weight > SvgDecoder::kMaxElements) {
            Fail(QStringLiteral("more than %1 elements with references expanded")
                     .arg(SvgDecoder::kMaxElements));
        }
        return {done.weight, done.height};
    }

    // In document order, so index 0 is the root, where ExpandedElements starts.
    std::vector<Node> nodes_;
    QHash<QString, int> ids_;
    bool rootIsSvg_ = false;
};

// The size the document gives, else its view box's proportions at the default side.
QSizeF GivenSize(const DocumentShape& shape) {
    const std::optional<double> width = AbsoluteLength(shape.width_);
    const std::optional<double> height = AbsoluteLength(shape.height_);
    // One length alone is not enough; the view box or the default side then decides both.
    if (width && height) {
        return QSizeF(*width, *height);
    }
    if (const std::optional<QSizeF> box = ViewBoxSize(shape.viewBox_)) {
        const double longer = std::max(box->width(), box->height());
        // The longer side becomes 512: a view box of 200 by 100 gives 512 by 256.
        return QSizeF(box->width() / longer * kDefaultSide, box->height() / longer * kDefaultSide);
    }
    return QSizeF(kDefaultSide, kDefaultSide);
}

// Rounds to whole pixels, at least 1, so a length of 0 or 0.2 still gives a side of 1. The length
// must be small enough for llround, which Decode checks first.
qint64 Side(double length) {
    return std::max<qint64>(1, qint64(std::llround(length)));
}

} // namespace

QImage SvgDecoder::Decode(const QByteArray& bytes, DecodeLimits limits) {
    DocumentShape shape(bytes);
    const qint64 elements = shape.ExpandedElements();
    const QSizeF given = GivenSize(shape);
    // Lengths past this are over any limit; they are refused before they are rounded.
    constexpr double kLongest = double(qint64(1) << 40);
    if (!(given.width() < kLongest) || !(given.height() < kLongest) ||
        !limits.Allows(Side(given.width()), Side(given.height()))) {
        Fail(QStringLiteral("%1 × %2 ピクセルは大きすぎます")
                 .arg(given.width())
                 .arg(given.height()));
    }
    const double pixels = double(Side(given.width())) * double(Side(given.height()));
    // Never enlarges. Area goes with the square of the scale, hence the roots: at four times
    // kMaxRenderPixels the scale is 0.5. The last term does the same for pixels times elements, so
    // a document with many elements is drawn smaller.
    const double scale = std::min({1.0, std::sqrt(double(kMaxRenderPixels) / pixels),
                                   std::sqrt(double(kMaxPixelWork) / (pixels * double(elements)))});
    // Rounding down keeps the sides from exceeding the scaled size, except that a very thin
    // picture keeps one pixel.
    const qint64 width = std::max<qint64>(1, qint64(double(Side(given.width())) * scale));
    const qint64 height = std::max<qint64>(1, qint64(double(Side(given.height())) * scale));
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) {
        Fail(QStringLiteral("Qt SVG cannot read the document"));
    }
    limits.MakeRoom(width, height);
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        Fail(QStringLiteral("out of memory"));
    }
    // A new QImage's pixels are uninitialised, and whatever the document leaves undrawn must stay
    // transparent.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is converted.
        QPainter painter(&canvas);
        renderer.render(&painter, QRectF(0, 0, double(width), double(height)));
    }
    // Painting was done with premultiplied alpha; the result carries straight alpha.
    return canvas.convertToFormat(QImage::Format_RGBA8888);
}
