#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "bench_support.h"
#include "core/data_module.h"
#include "recording/recording_toolkit.h"

class QDialog;

/// What one opening of a list screen took.
struct ScreenOpening {
    double firstRows = -1;   ///< menu choice to the first rows painted in its grid
    double longestStall = 0; ///< the longest time the event loop did not answer
    double whole = 0;        ///< menu choice to the last row of its list read
};

/// Watches the openings of one modal list screen, opened as the menu opens
/// it: the grid's first painting with rows, and the ticks of a timer that
/// fires every few milliseconds, how late each comes. The screen is closed
/// once its whole list is there.
class ScreenOpeningWatch : public QObject {
public:
    /// `open` opens the screen and returns when it is closed; `screen` is
    /// the screen while it is open.
    ScreenOpeningWatch(std::function<void()> open, std::function<QPointer<QDialog>()> screen);
    ScreenOpening measure();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void tick();

    std::function<void()> m_open;
    std::function<QPointer<QDialog>()> m_screen;
    QTimer m_ticker;
    QElapsedTimer m_sinceChoice;
    QElapsedTimer m_sinceTick;
    ScreenOpening m_result;
};

/// The program's screens on the benchmark's database, as after a login:
/// message boxes recorded instead of shown, the data module connected.
class ScreenBench {
public:
    explicit ScreenBench(const BenchDatabase &target);
    ~ScreenBench();

    Connection &connection() { return module.connection(); }
    /// Ends the benchmark when a screen showed a message on the way.
    void requireNoMessage() const;

    RecordingToolkit boxes;
    DataModule module;
};
