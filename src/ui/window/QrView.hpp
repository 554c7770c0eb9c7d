#pragma once

#include "model/PairModel.hpp"

#include <QImage>
#include <QLabel>

#include <optional>

// The pairing QR code in a white square of 220 × 220 points. Every module is drawn as a square of a
// whole number of device pixels, the largest that fits at the screen's scale, without smoothing; the
// white around the code (at least its own 4-module margin) stays white in every theme, so that a
// camera finds the code. Read by screen readers as the picture "Pairing QR Code".
class QrView : public QLabel {
    Q_OBJECT
public:
    static constexpr int sidePoints = 220;

    explicit QrView(QWidget* parent = nullptr);
    void setPicture(const std::optional<PairModel::QrPicture>& picture);
    bool hasPicture() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;     // the code with its margin, `modulePixels_` pixels per module
    int modulePixels_ = 1;
};
