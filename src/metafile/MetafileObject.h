#pragma once
// The drawing objects a metafile creates and selects, kept with the values of their
// records. The canvas turns them into Qt pens, brushes and fonts when it draws.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRgb>
#include <QString>
#include <vector>

struct MetafilePen {
    quint32 style = 0; // style, end cap, join and type bits as the records give them
    double width = 0;  // logical units; 0 is one device pixel
    QColor color = Qt::black;
    std::vector<double> dashes; // user style, logical units
};

struct MetafileBrush {
    enum Style : quint32 {
        Solid = 0,
        Null = 1,
        Hatched = 2,
        Pattern = 3,
        DibPattern = 5,
        DibPatternPt = 6
    };
    quint32 style = Solid;
    QColor color = Qt::white;
    quint32 hatch = 0;
    QImage pattern;
    bool monochrome =
        false; // the pattern's dark pixels take the text colour, light ones the background
};

struct MetafileFont {
    int height = 0; // logical units; negative: character height, positive: cell height
    int width = 0;
    int escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 1;
    int pitchAndFamily = 0;
    QString faceName;
};

struct MetafileObject {
    enum class Kind { None, Pen, Brush, Font, Palette, Region };
    Kind kind = Kind::None;
    MetafilePen pen;
    MetafileBrush brush;
    MetafileFont font;
    QList<QRgb> palette;
    QPainterPath region; // logical units
};
