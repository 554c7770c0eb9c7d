#include "ui/window/QrView.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Widgets.hpp"

#include <QPixmap>
#include <QPainter>

#include <algorithm>

QrView::QrView(QWidget* parent) : QLabel(parent)
{
    setFixedSize(sidePoints, sidePoints);
    setAccessibleName(Look::qs(i18n("Pairing QR Code")));
}

void QrView::setPicture(const std::optional<PairModel::QrPicture>& picture)
{
    if (!picture || picture->image.width <= 0 || picture->image.height <= 0 || picture->modulePixels <= 0) {
        image_ = QImage();
    } else {
        const Platform::GrayImage& gray = picture->image;
        // Copies the pixels: the model's image may be replaced while this one is shown.
        image_ = QImage(gray.pixels.data(), gray.width, gray.height, gray.width, QImage::Format_Grayscale8).copy();
        modulePixels_ = picture->modulePixels;
    }
    // Held as the label's picture too, so screen readers meet an image; painted below at whole pixels.
    setPixmap(image_.isNull() ? QPixmap() : QPixmap::fromImage(image_));
    update();
}

void QrView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (image_.isNull()) return;

    // Whole device pixels per module, at the scale of the screen the window is on now.
    const double ratio = devicePixelRatioF();
    const int sidePixels = static_cast<int>(sidePoints * ratio);
    const int modules = image_.width() / modulePixels_;
    const int perModule = std::max(1, sidePixels / modules);
    const int codePixels = perModule * modules;
    QImage code = image_.scaled(codePixels, codePixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    code.setDevicePixelRatio(ratio);
    const int offsetPixels = (sidePixels - codePixels) / 2;
    painter.drawImage(QPointF(offsetPixels / ratio, offsetPixels / ratio), code);
}
