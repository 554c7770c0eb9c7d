#include "ui/QrView.hpp"

#include <QPixmap>
#include <QWindow>

QrView::QrView(QWidget* parent) : QLabel(parent)
{
    setFixedSize(sidePoints, sidePoints);
    setAccessibleName(QStringLiteral("Pairing QR Code"));
}

void QrView::setPicture(const std::optional<PairModel::QrPicture>& picture)
{
    if (!picture || picture->image.width <= 0 || picture->image.height <= 0) {
        image_ = QImage();
    } else {
        const Platform::GrayImage& gray = picture->image;
        // Copies the pixels: the model's image may be replaced while this one is shown.
        image_ = QImage(gray.pixels.data(), gray.width, gray.height, gray.width, QImage::Format_Grayscale8).copy();
    }
    render();
}

void QrView::paintEvent(QPaintEvent* event)
{
    // Moved to a screen of another pixel ratio: draw the modules for its pixels.
    if (!image_.isNull() && pixmap().devicePixelRatio() != devicePixelRatioF()) render();
    QLabel::paintEvent(event);
}

void QrView::render()
{
    if (image_.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    const double ratio = devicePixelRatioF();
    const int pixels = qRound(sidePoints * ratio);
    QPixmap pixmap = QPixmap::fromImage(
        image_.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}
