#pragma once

#include <QFrame>

#include <string>
#include <vector>

class QPlainTextEdit;

// The activity log under the pairing screens: a 96-point scrolling box of selectable monospaced lines
// on a faint rounded background.
class LogBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int heightPoints = 96;

    explicit LogBox(QWidget* parent = nullptr);
    void showLines(const std::vector<std::string>& lines);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit* text_;
};
