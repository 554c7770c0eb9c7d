#pragma once

#include <QFrame>

#include <string>
#include <vector>

class QTextEdit;

// The activity log under the pairing screens: a 96-point scrolling box of selectable monospaced lines
// on a faint rounded background. Prose wraps to the box's width; a line with a word too long to wrap (a
// key line to add by hand) stays whole, for selecting and copying, and the box scrolls sideways to it.
// A focus frame shows while the text has the focus.
class LogBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int heightPoints = 96;

    explicit LogBox(QWidget* parent = nullptr);
    // The mark a log line of a failed or skipped server begins with.
    static constexpr QStringView failureMark = u"✗ ";

    void showLines(const std::vector<std::string>& lines);
    QString text() const;
    // Scrolls so the first failure line is at the top, at its start; false when there is none.
    bool showFirstFailure();
    // The number of the first line shown at the top (0 for the first).
    int firstShownLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appendLines(const QStringList& lines);

    QTextEdit* text_;
};
