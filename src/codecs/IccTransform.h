#pragma once
// The conversion of a picture's pixels from its embedded ICC profile to sRGB, with Little
// CMS 2: perceptual intent, or relative colorimetric where the profile has no perceptual
// table. Made once per profile and kind of input and shared: transforms are kept in a small
// cache keyed by the profile's SHA-256, since making one costs far more than using it. A
// transform may be used from several threads at once.
#include <QByteArray>
#include <QImage>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

class IccTransform {
public:
    // The samples the transform takes: 32-bit RGB pixels in QImage's byte order (RGB32 and
    // ARGB32, alpha kept), the same premultiplied, or 4-byte CMYK (inverted: Adobe's JPEG
    // inks) turned into RGB32 pixels in place.
    enum class Input { Rgb32, Argb32Premultiplied, Cmyk, CmykInverted };

    ~IccTransform();
    IccTransform(const IccTransform&) = delete;
    IccTransform& operator=(const IccTransform&) = delete;

    // The transform from profile to sRGB for input; null when there is no profile, it is
    // damaged or unusable, or its colour space is not that of input (a grey profile on RGB
    // pixels): such pictures are drawn as stored.
    static std::shared_ptr<const IccTransform> ToSrgb(const QByteArray& profile, Input input);

    // Converts count pixels of 4 bytes in place.
    void Convert(uchar* pixels, qsizetype count) const;
    // Converts rows [first, end) of image (of 4 bytes a pixel) in place.
    void ConvertRows(QImage& image, int first, int end) const;
    void ConvertRows(uchar* pixels, qsizetype rowBytes, int width, int rows) const;

    // Conversions of rows that run on threads of their own while the caller goes on (with
    // the decode of the rows below); Finish, or the destructor, waits for all of them. The
    // process runs at most two such threads at once: where none is free the rows are
    // converted at once, and a conversion that has places reuses them in turn.
    class Background {
    public:
        explicit Background(std::shared_ptr<const IccTransform> transform);
        ~Background() { Finish(); }
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;

        // Starts converting rows [first, end) of image, which must stay where it is until
        // Finish. Converted at once where no thread can be had.
        void ConvertRows(QImage& image, int first, int end);
        void Finish();

    private:
        std::shared_ptr<const IccTransform> transform_;
        std::deque<std::thread> threads_;
        size_t places_ = 0; // helper threads' places taken, given back by Finish
    };

private:
    struct Handle;
    IccTransform(std::unique_ptr<Handle> handle, Input input);

    std::unique_ptr<Handle> handle_;
    Input input_;
};
