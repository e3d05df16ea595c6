#pragma once

#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

namespace Ui {
class ProgressWindow;
}

/// A small painted busy animation: a sheet flying from one folder to another
/// (copying) or a magnifying glass sweeping over a sheet (finding). Its phase
/// follows the clock, so it moves on with every repaint even while the event
/// loop is busy.
class BusyAnimation : public QWidget {
    Q_OBJECT
public:
    enum class Kind { CopyFile, FindFile };

    explicit BusyAnimation(QWidget *parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {272, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// 0 .. 1 through one cycle of the animation.
    double phase() const;
    void paintCopy(QPainter &painter, double phase) const;
    void paintFind(QPainter &painter, double phase) const;

    Kind m_kind = Kind::CopyFile;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};

/// The progress window of the spreadsheet export ("检索数据"): an animation,
/// a bar with the percentage beside it and a line saying how many rows are
/// being processed. It lives only while an export runs.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget *parent = nullptr);
    ~ProgressWindow() override;

    /// Shows the window over its parent and paints it at once.
    void showNow();
    /// The number of rows is known: says so and shows the bar and percentage.
    void showRowCount(int rows);
    /// The bar runs over 0 .. rows + 1 in steps of one.
    void startRows(int rows);
    /// Row `row` of `rows` is being written: percentage, one step of the bar,
    /// and a repaint whenever the percentage changes or the animation is due.
    void showRow(int row, int rows);

private:
    void paintNow();

    std::unique_ptr<Ui::ProgressWindow> ui;
    QElapsedTimer m_sincePaint;
};
