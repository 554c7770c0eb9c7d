#pragma once

#include <QLineEdit>

// The pairing link on one line: shortened in the middle when it does not fit, the whole text as soon as
// the user clicks into it to select. Its text (and accessible name) is always the whole link.
class LinkField : public QLineEdit {
    Q_OBJECT
public:
    explicit LinkField(QWidget* parent = nullptr);
    void setLink(const QString& link);
    // What is drawn while the field is not being selected in.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textArea() const;
};
