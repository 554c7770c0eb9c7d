#pragma once

#include "model/PairModel.hpp"

#include <QLabel>

#include <optional>

// The pairing QR code at 220 × 220 points, enlarged without smoothing so every module stays a sharp
// square of solid pixels. Read by screen readers as the picture "Pairing QR Code".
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
    void render();

    QImage image_;
};
