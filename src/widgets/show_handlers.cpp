/*
 * Runs a handler when a window shows, through an event filter owned by that window, and sends a
 * data set's read failures to the error box.
 */
#include "widgets/show_handlers.h"

#include <utility>

#include <QEvent>
#include <QWidget>

#include "core/dataset.h"
#include "core/toolkit.h"

namespace {

// Watches its parent window for the program's show events.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget &window, std::function<void()> handler, bool once)
        : QObject(&window), m_handler(std::move(handler)), m_once(once)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Spontaneous show events come from the window system and are passed over.
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous()) {
            // Removed before the handler runs, so a show event raised inside it cannot start it
            // again.
            if (m_once)
                watched->removeEventFilter(this);
            toolkit().guard(m_handler);
        }
        // False lets the window handle the event itself.
        return false;
    }

private:
    std::function<void()> m_handler;
    bool m_once;
};

} // namespace

void onEachShowing(QWidget &window, std::function<void()> handler)
{
    new ShowWatcher(window, std::move(handler), false);
}

void onFirstShowing(QWidget &window, std::function<void()> handler)
{
    new ShowWatcher(window, std::move(handler), true);
}

void showReadFailures(DataSet &set)
{
    QObject::connect(&set, &DataSet::readFailed, &set, [](const QString &text) { toolkit().errorBox(text); });
}
