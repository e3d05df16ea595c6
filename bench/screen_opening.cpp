/*
 * Times one opening of a modal list screen from within its event loop. measure() starts the clocks
 * and blocks in the open callback; meanwhile the application-wide event filter and the ticker fill
 * the shared result, until a tick finds the list complete and closes the screen, which lets
 * measure() return.
 */
#include "screen_opening.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>

#include "core/dataset.h"
#include "core/login_context.h"
#include "widgets/data_grid.h"

namespace {

constexpr int kTickMilliseconds = 5;

double seconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e9; }

} // namespace

ScreenOpeningWatch::ScreenOpeningWatch(std::function<void()> open, std::function<QPointer<QDialog>()> screen)
    : m_open(std::move(open)), m_screen(std::move(screen))
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kTickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &ScreenOpeningWatch::tick);
    qApp->installEventFilter(this);
}

ScreenOpening ScreenOpeningWatch::measure()
{
    m_result = {};
    m_sinceChoice.start();
    m_sinceTick.start();
    m_ticker.start();
    m_open();
    return m_result;
}

bool ScreenOpeningWatch::eventFilter(QObject *object, QEvent *event)
{
    // A negative firstRows means no painting with rows yet; the paint event goes to the viewport,
    // whose parent is the grid.
    if (m_result.firstRows < 0 && event->type() == QEvent::Paint) {
        auto *grid = qobject_cast<DataGrid *>(object->parent());
        if (grid && grid->viewport() == object && grid->model()->rowCount() > 0)
            m_result.firstRows = seconds(m_sinceChoice);
    }
    return false;
}

void ScreenOpeningWatch::tick()
{
    // A tick 30 ms after the previous one counts as 25 ms late.
    const double late = seconds(m_sinceTick) - kTickMilliseconds / 1000.0;
    m_result.longestStall = std::max(m_result.longestStall, late);
    m_sinceTick.start();
    const QPointer<QDialog> screen = m_screen();
    DataGrid *grid = screen ? screen->findChild<DataGrid *>() : nullptr;
    DataSet *list = grid ? grid->dataSet() : nullptr;
    // Requiring firstRows keeps a quickly read list from closing the screen before its rows are
    // painted.
    if (list && list->isActive() && !list->isReading() && m_result.firstRows >= 0) {
        m_result.whole = seconds(m_sinceChoice);
        m_ticker.stop();
        screen->close();
    }
}

ScreenBench::ScreenBench(const BenchDatabase &target)
{
    setToolkit(&boxes);
    openBenchConnection(module.connection(), target);
    LoginName = QStringLiteral("bench");
}

// Runs before the members are destroyed, while boxes still exists.
ScreenBench::~ScreenBench() { setToolkit(nullptr); }

void ScreenBench::requireNoMessage() const
{
    if (!boxes.boxes.isEmpty())
        qFatal("the screen showed a message: %s", qPrintable(boxes.texts().join(u'/')));
}
