#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// The depth of a saved picture for a display of `depth` bits: 32 and 24 are
// kept as they are; anything else (16, 30, 8, unknown) gives 24, which holds
// every colour the window can show.
int BitsPerPixelForDepth(int depth);

// BitsPerPixelForDepth of the primary screen, or 24 when there is none.
int DisplayBitsPerPixel();

// An off-screen picture made for one save: sized, filled from the window,
// written to a file.
class TBitmap {
  public:
    // `bitsPerPixel` is the depth of the saved file: 24 or 32.
    explicit TBitmap(int bitsPerPixel = DisplayBitsPerPixel());

    // A new size keeps the pixels that still fit; new pixels are white and a
    // negative size counts as 0.
    void SetWidth(int width);
    void SetHeight(int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }

    // Renders `sourceRect` of `source`, child widgets included, with its top
    // left corner at that of `dest`: one picture pixel per widget pixel, even
    // on a scaled display. Nothing outside `dest` changes.
    void CopyRect(const QRect& dest, QWidget& source, const QRect& sourceRect);

    // Format_RGB32 at device pixel ratio 1; null while a side is 0.
    const QImage& Image() const { return image_; }

    // Writes the picture as a BMP file. `fileName` is in the system's bytes
    // (see NativePath.h); symbolic links are followed and kept. A new file is
    // created; an existing one must be a regular file the user may write
    // (anything else is refused and left as it is) and keeps its permissions,
    // owner, group and hard links: it is replaced through a temporary file
    // beside it where that keeps them, and rewritten in place where it cannot
    // (several hard links, an owner or group the user cannot give, a folder
    // the user may not write in). Throws EFCreateError when the file cannot
    // be created, reached or replaced, with nothing changed; EWriteError when
    // writing the data fails, with the earlier file as it was, unless a
    // rewrite in place failed and the earlier bytes could not be put back.
    void SaveToFile(const QByteArray& fileName) const;
    // The same for a name given as text, encoded as the system encodes names.
    void SaveToFile(const QString& fileName) const;

  private:
    void Resize(int width, int height);

    int bitsPerPixel_;
    int width_ = 0, height_ = 0;
    QImage image_;
};
