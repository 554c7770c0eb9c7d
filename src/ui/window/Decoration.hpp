#pragma once

#include <QPixmap>
#include <QWidget>

// A picture that only decorates what is beside it. A screen reader passes over it: it is a plain widget
// (an empty filler on the accessibility tree), not an unnamed image.
class Decoration : public QWidget {
    Q_OBJECT
public:
    Decoration(const QPixmap& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};
